// stream_unit (../stream.hpp) as a kernel computes it: where the instruction set
// converts 64-bit integers (AVX-512DQ), by that conversion, which the compiler
// vectorises in fewer instructions than the bit operations. Included by each stream
// kernel's template, in its namespace ostrel::OSTREL_KERNEL_NS, with its flags.
#pragma once

#include <cstdint>

#include "../stream.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {

inline __attribute__((always_inline)) double unit_of(std::uint64_t word) {
#ifdef __AVX512DQ__
    return static_cast<double>(static_cast<std::int64_t>(word >> 11)) * 0x1p-53;
#else
    return stream_unit(word);
#endif
}

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
