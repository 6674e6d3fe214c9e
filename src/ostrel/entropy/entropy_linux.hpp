// Kernel entropy on Linux: getrandom(2), retried on EINTR and on partial reads.
// A kernel that refuses getrandom (a seccomp filter in some containers does) is
// read through /dev/urandom instead. Only when both fail does the entropy word of
// the published formula fall back to time and process id: the process records that
// it did and tells the host the first time, so the package can say so rather than
// pass the word off as unpredictable. A stream key never falls back: it is refused.
#pragma once

#include <fcntl.h>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>

#include "../base/constants.hpp"

namespace ostrel {

// The routes an entropy word can take, from the best to the worst.
enum EntropyRoute : int { ENTROPY_GETRANDOM = 0, ENTROPY_URANDOM = 1, ENTROPY_TIME_PID = 2 };

// The worst route any entropy read of this process has taken (one record for the
// whole process: the library is one shared object however many modules load it).
extern std::atomic<int> g_entropy_route;

// Called once, the first time a word falls back to time and process id (null: none).
using EntropyFallbackHook = void (*)();
extern EntropyFallbackHook g_entropy_fallback_hook;

// Records `route`; true the first time the record reaches it.
inline bool note_entropy_route(int route) {
    int seen = g_entropy_route.load(std::memory_order_relaxed);
    while (seen < route) {
        if (g_entropy_route.compare_exchange_weak(seen, route, std::memory_order_relaxed)) return true;
    }
    return false;
}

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

// The same bytes through the device file. Returns 0 on success, -1 on failure.
inline int get_entropy_bytes_urandom(void* buf, std::size_t len) {
    int fd;
    do {
        fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    auto* ptr = static_cast<unsigned char*>(buf);
    std::size_t remaining = len;
    while (remaining != 0) {
        const ssize_t got = ::read(fd, ptr, remaining);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        ptr += got;
        remaining -= static_cast<std::size_t>(got);
    }
    ::close(fd);
    return remaining == 0 ? 0 : -1;
}

// len bytes from the kernel, getrandom or else /dev/urandom (the route recorded);
// false when both failed, with errno from the last attempt.
inline bool get_kernel_entropy_linux(void* buf, std::size_t len) {
    if (get_entropy_bytes_linux(buf, len) == 0) return true;
    if (get_entropy_bytes_urandom(buf, len) == 0) {
        note_entropy_route(ENTROPY_URANDOM);
        return true;
    }
    return false;
}

// len bytes from the kernel, else the time-and-pid word followed by zeros (as weak
// as the word itself); the route taken is recorded, and the host told of the first fallback.
inline void get_entropy_linux(void* buf, std::size_t len) {
    if (get_kernel_entropy_linux(buf, len)) return;
    const std::uint64_t word = static_cast<std::uint64_t>(std::time(nullptr)) ^ static_cast<std::uint64_t>(::getpid());
    std::memset(buf, 0, len);
    std::memcpy(buf, &word, len < sizeof word ? len : sizeof word);
    if (note_entropy_route(ENTROPY_TIME_PID) && g_entropy_fallback_hook != nullptr) g_entropy_fallback_hook();
}

// What a refused stream key says (std::system_error adds the errno's text).
constexpr const char* STREAM_KEY_REFUSED =
    "no kernel entropy for a stream key (getrandom and /dev/urandom both failed)";

// len bytes of key material from the kernel, or std::system_error: a key is refused
// rather than made predictable, as os.urandom refuses.
inline void get_entropy_key_linux(void* buf, std::size_t len) {
    if (get_kernel_entropy_linux(buf, len)) return;
    const int error = errno != 0 ? errno : EIO;
    std::memset(buf, 0, len);
    throw std::system_error(error, std::generic_category(), STREAM_KEY_REFUSED);
}

// One entropy word: its 8 bytes read straight into the word in memory.
inline std::uint64_t get_entropy_64_linux() {
    std::uint64_t value = 0;
    get_entropy_linux(&value, ENTROPY_BYTES_PER_CALL);
    return value;
}

inline const char* get_platform_name_linux() { return "Linux/Android"; }

}  // namespace ostrel
