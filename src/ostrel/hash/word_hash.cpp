// Kernel table and run-time choice for the word hash.
#include "word_hash.hpp"

#include "word_hash_kernels.hpp"

namespace ostrel {

namespace {
#define OSTREL_KERNEL(isa) {#isa, &isa::supported, &isa::hash_words, &isa::fill_words, &isa::fill_units},
const HashKernel KERNELS[] = {OSTREL_KERNELS(OSTREL_KERNEL)};
#undef OSTREL_KERNEL

const HashKernel* choose_kernel() {
    for (const auto& k : KERNELS)
        if (k.supported()) return &k;
    return &KERNELS[sizeof KERNELS / sizeof KERNELS[0] - 1];
}
}  // namespace

const HashKernel* hash_kernels(std::size_t* count) {
    *count = sizeof KERNELS / sizeof KERNELS[0];
    return KERNELS;
}

const HashKernel& active_hash_kernel() {
    static const HashKernel* const active = choose_kernel();
    return *active;
}

}  // namespace ostrel
