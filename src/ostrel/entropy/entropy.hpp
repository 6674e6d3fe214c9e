// Platform selection for the entropy word; Linux is the only platform built.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include "entropy_linux.hpp"
#else
#error "ostrel: no entropy source for this platform"
#endif

namespace ostrel {

inline std::uint64_t entropy_get_64() { return get_entropy_64_linux(); }

inline const char* entropy_get_platform_name() { return get_platform_name_linux(); }

// len bytes of kernel entropy for a stream key, by the kernel's routes only:
// std::system_error when both refuse.
inline void entropy_get_key(unsigned char* buf, std::size_t len) { get_entropy_key_linux(buf, len); }

// Installs the host's hook, called once when a word first falls back to time and process id.
inline void set_entropy_fallback_hook(EntropyFallbackHook hook) { g_entropy_fallback_hook = hook; }

// The worst route the entropy words of this process have taken so far.
inline const char* entropy_route_name() {
    switch (g_entropy_route.load(std::memory_order_relaxed)) {
        case ENTROPY_GETRANDOM:
            return "getrandom";
        case ENTROPY_URANDOM:
            return "/dev/urandom";
        default:
            return "time and process id";
    }
}

}  // namespace ostrel
