// AVX-512F kernel of the word hash: sixteen words per pass.
#include <immintrin.h>

#include "word_hash_kernels.hpp"
#include "word_hash_impl.hpp"

namespace ostrel {

namespace {
struct Avx512 {
    using vec = __m512i;
    static constexpr std::size_t lanes = 16;
    static vec zero() { return _mm512_setzero_si512(); }
    static vec set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    static vec add(vec a, vec b) { return _mm512_add_epi32(a, b); }
    static vec bxor(vec a, vec b) { return _mm512_xor_si512(a, b); }
    static vec load(const std::uint32_t* p) { return _mm512_load_si512(p); }
    static void store(std::uint32_t* p, vec v) { _mm512_store_si512(p, v); }
    template <int N>
    // The zero-masked form: GCC 12 warns about the undefined pass-through of the plain one.
    static vec rotr(vec a) { return _mm512_maskz_ror_epi32(static_cast<__mmask16>(0xFFFF), a, N); }
};
}  // namespace

bool cpu_has_avx512f() { return __builtin_cpu_supports("avx512f"); }

void hash_words_avx512(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    word_hash::hash_words<Avx512>(input, output, count);
}

}  // namespace ostrel
