// A probe of the core's clock for the benchmarks: a chain of dependent 64-bit adds
// runs one add a cycle on every x86-64 core, so adds per nanosecond is the clock in
// GHz at that moment. Timed right after a call, it shows whether the call left the
// core on a lower frequency (512-bit instructions do on Skylake-SP, for milliseconds).
#pragma once

#include <time.h>

#include <cstdint>

namespace ostrel {

// Nanoseconds that `adds` dependent adds take (rounded up to a multiple of 64).
inline std::uint64_t add_chain_ns(std::uint64_t adds) {
    std::uint64_t loops = (adds + 63) / 64, x = 0;
    timespec start{}, stop{};
    clock_gettime(CLOCK_MONOTONIC, &start);
#if defined(__x86_64__)
    // 64 adds a step, each waiting for the one before; the loop counter's own chain
    // runs beside them on another port.
    __asm__ __volatile__("1:\n\t.rept 64\n\taddq $1, %0\n\t.endr\n\tdecq %1\n\tjnz 1b" : "+r"(x), "+r"(loops)::"cc");
#else
    for (; loops != 0; --loops) {
        for (int i = 0; i < 64; ++i) {
            __asm__ __volatile__("" : "+r"(x));
            x += 1;
        }
    }
#endif
    clock_gettime(CLOCK_MONOTONIC, &stop);
    return static_cast<std::uint64_t>(stop.tv_sec - start.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(stop.tv_nsec) - static_cast<std::uint64_t>(start.tv_nsec);
}

}  // namespace ostrel
