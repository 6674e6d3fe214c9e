// Kernel table and run-time choice for the word hash.
#include "word_hash.hpp"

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

void units_of_words(const std::uint64_t* words, double* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // hi * 2^32 is exact, the sum rounds once, the scaling is exact.
        const auto hi = static_cast<std::uint32_t>(words[i] >> 32), lo = static_cast<std::uint32_t>(words[i]);
        units[i] = (static_cast<double>(hi) * 4294967296.0 + static_cast<double>(lo)) * 0x1p-64;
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
