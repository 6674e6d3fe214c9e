// Which CPU this is (vendor, family, model), as the kernel choices read it, and the
// one rule they apply beyond "the first kernel the CPU supports": where a 512-bit
// instruction lowers the clock of the code that follows it, a kernel of narrower
// vectors comes first for fills too short to pay for that.
#pragma once

#include <cstddef>

namespace ostrel {

enum class CpuVendor { INTEL, AMD, OTHER };

struct CpuModel {
    CpuVendor vendor;
    unsigned family;  // with cpuid's extended family added, as Intel and AMD number them
    unsigned model;   // with the extended model bits
};

// This CPU, from cpuid (OTHER, 0, 0 where there is none).
CpuModel this_cpu();

// True on the CPUs where a 512-bit instruction, even a light one, takes a lower
// frequency licence for about 0.5-4.5 ms: whatever runs next on that core (NumPy's
// loops, the interpreter) runs slower. These are Intel's family 6 cores with AVX-512
// before Ice Lake: Skylake-SP/X, Cascade Lake and Cooper Lake (model 0x55) and Cannon
// Lake (0x66); glibc's string functions and the kernel's crypto code prefer 256-bit
// paths there too. Ice Lake and later, and AMD's Zen 4, pay no such licence: 512-bit
// kernels stay first. The Xeon Phi (0x57, 0x85) is built for 512-bit vectors and
// keeps them.
bool wide_vectors_slow_what_follows(const CpuModel& cpu);

// The fewest words a fill must make for a 512-bit kernel to pay for the slower clock
// it leaves behind. Measured on Skylake-SP (`make bench`, the clock after a call): a
// 512-bit call costs the code after it 0.3-0.9 ms, against 0.1 ms or less for a
// 256-bit one; the word hash's 512-bit kernel saves 11-19 ns a word, so it pays from
// some 30000 words, and 2^16 leaves a margin (counting the code after it, the 1024-word
// cache refill costs 3-5x as much with it, a fill of 10^6 1.6x less). Fills that do
// not know their size count as small.
constexpr std::size_t WIDE_VECTORS_PAY_FROM_WORDS = std::size_t{1} << 16;

// The index of the kernel to use for a fill of `words` words in a table in the order
// of preference: the first one that runs here (runs(kernel)), except that on a CPU of
// wide_vectors_slow_what_follows, for fewer than WIDE_VECTORS_PAY_FROM_WORDS words, a
// kernel of 512-bit vectors gives way to the first one after it that runs and has
// narrower vectors (vector_bits(kernel)); the last entry, portable, when none runs.
template <class Kernel, class Runs, class VectorBits>
std::size_t choose_kernel(const Kernel* table, std::size_t count, const CpuModel& cpu, std::size_t words, Runs runs,
                          VectorBits vector_bits) {
    const bool narrow_first = wide_vectors_slow_what_follows(cpu) && words < WIDE_VECTORS_PAY_FROM_WORDS;
    std::size_t first = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (!runs(table[i])) continue;
        if (first == count) first = i;
        if (!narrow_first || vector_bits(table[i]) < 512) return i;
    }
    return first == count ? count - 1 : first;
}

}  // namespace ostrel
