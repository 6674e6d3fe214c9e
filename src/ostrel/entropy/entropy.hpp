// Platform selection for the entropy word; Linux is the only platform built.
#pragma once

#include <cstdint>

#if defined(__linux__)
#include "entropy_linux.hpp"
#else
#error "ostrel: no entropy source for this platform"
#endif

namespace ostrel {

inline std::uint64_t entropy_get_64() { return get_entropy_64_linux(); }

inline const char* entropy_get_platform_name() { return get_platform_name_linux(); }

}  // namespace ostrel
