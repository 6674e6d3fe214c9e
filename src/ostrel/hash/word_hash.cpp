// Kernel table and run-time choice for the word hash.
#include "word_hash.hpp"

#include <cstring>

#include "../base/cpu.hpp"
#include "word_hash_kernels.hpp"

namespace ostrel {

namespace {
#define OSTREL_KERNEL(isa) \
    {#isa, &isa::supported, &isa::vector_bits, &isa::hash_words, &isa::fill_words, &isa::fill_units},
const HashKernel KERNELS[] = {OSTREL_KERNELS(OSTREL_KERNEL)};
#undef OSTREL_KERNEL

constexpr std::size_t KERNEL_COUNT = sizeof KERNELS / sizeof KERNELS[0];

const HashKernel* kernel_for_this_cpu(std::size_t words) {
    return &KERNELS[choose_kernel(
        KERNELS, KERNEL_COUNT, this_cpu(), words, [](const HashKernel& k) { return k.supported(); },
        [](const HashKernel& k) { return k.vector_bits(); })];
}
}  // namespace

// The double's bits from integer instructions alone: a floating-point conversion right
// after a 256-bit fill leaves Skylake-SP on a lower clock for the code after the fill
// (make bench, the clock after a call). The word's leading 53 bits, rounded to nearest
// (ties to even) by the 11 below them, with the exponent from its leading zeros; a
// rounding that carries into bit 53 raises the exponent by itself, and the largest
// words round to 1.0, as the floating-point sum does.
void units_of_words_in_place(double* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t word = 0, bits = 0;
        std::memcpy(&word, units + i, sizeof word);
        if (word != 0) {
            const auto zeros = static_cast<std::uint64_t>(__builtin_clzll(word));
            const std::uint64_t top = word << zeros;
            std::uint64_t significand = top >> 11;  // in [2^52, 2^53)
            significand += ((top & 0x7FF) + 0x3FF + (significand & 1)) >> 11;
            bits = ((1021 - zeros) << 52) + significand;
        }
        std::memcpy(units + i, &bits, sizeof bits);
    }
}

const HashKernel* hash_kernels(std::size_t* count) {
    *count = KERNEL_COUNT;
    return KERNELS;
}

const HashKernel& active_hash_kernel() {
    static const HashKernel* const active = kernel_for_this_cpu(0);
    return *active;
}

const HashKernel& hash_kernel_for(std::size_t words) {
    static const HashKernel* const bulk = kernel_for_this_cpu(WIDE_VECTORS_PAY_FROM_WORDS);
    return words >= WIDE_VECTORS_PAY_FROM_WORDS ? *bulk : active_hash_kernel();
}

}  // namespace ostrel
