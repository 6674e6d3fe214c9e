// Kernel table and run-time choice for the many-word hash.
#include "word_hash.hpp"

#include "blake2s.hpp"
#include "word_hash_kernels.hpp"

namespace ostrel {

namespace {
bool always_supported() { return true; }

void hash_words_scalar(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) output[i] = blake2s_64(input[i]);
}

const WordHashKernel KERNELS[] = {
#if defined(OSTREL_HAVE_X86_KERNELS)
    {"avx512", &cpu_has_avx512f, &hash_words_avx512},
    {"avx2", &cpu_has_avx2, &hash_words_avx2},
#endif
    {"scalar", &always_supported, &hash_words_scalar},
};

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
