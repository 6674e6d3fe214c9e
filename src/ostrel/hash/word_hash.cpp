// Kernel table and run-time choice for the word hash.
#include "word_hash.hpp"

#include "word_hash_kernels.hpp"

namespace ostrel {

namespace {
#define OSTREL_KERNEL(isa) {#isa, &isa::supported, &isa::hash_words, &isa::fill, &isa::stream_fill}
const WordHashKernel KERNELS[] = {
#if defined(OSTREL_HAVE_X86_KERNELS)
    OSTREL_KERNEL(avx512),
    OSTREL_KERNEL(avx512vl),
    OSTREL_KERNEL(avx2),
#endif
    OSTREL_KERNEL(scalar),
};
#undef OSTREL_KERNEL

const WordHashKernel* choose_kernel() {
    for (const auto& k : KERNELS)
        if (k.supported()) return &k;
    return &KERNELS[sizeof KERNELS / sizeof KERNELS[0] - 1];
}
}  // namespace

const WordHashKernel* word_hash_kernels(std::size_t* count) {
    *count = sizeof KERNELS / sizeof KERNELS[0];
    return KERNELS;
}

const WordHashKernel& active_word_hash_kernel() {
    static const WordHashKernel* const active = choose_kernel();
    return *active;
}

}  // namespace ostrel
