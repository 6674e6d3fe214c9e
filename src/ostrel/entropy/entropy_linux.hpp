// Kernel entropy on Linux: getrandom(2), retried on EINTR and on partial reads,
// with a time-and-pid fallback word so a refusing kernel never surfaces as an error.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

#include "../core/constants.hpp"

namespace ostrel {

// Returns 0 on success, -1 on failure.
inline int get_entropy_bytes_linux(void* buf, std::size_t len) {
    auto* ptr = static_cast<unsigned char*>(buf);
    std::size_t remaining = len;
    while (remaining != 0) {
        const ssize_t got = ::getrandom(ptr, remaining, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        ptr += got;
        remaining -= static_cast<std::size_t>(got);
    }
    return 0;
}

inline std::uint64_t get_entropy_64_linux() {
    std::uint64_t value = 0;
    if (get_entropy_bytes_linux(&value, ENTROPY_BYTES_PER_CALL) != 0) {
        value = static_cast<std::uint64_t>(std::time(nullptr)) ^
                static_cast<std::uint64_t>(::getpid());
    }
    return value;
}

inline const char* get_platform_name_linux() { return "Linux/Android"; }

}  // namespace ostrel
