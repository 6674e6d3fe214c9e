// AVX2 kernel of the word hash: eight words per pass.
#include <immintrin.h>

#include "word_hash_kernels.hpp"
#include "word_hash_impl.hpp"

namespace ostrel {

namespace {
// Supplies the eight-lane AVX2 operations that the shared template needs, and exports that
// template's instantiation with a CPU check beside it. The check has to pass before the hash runs,
// because AVX2 instructions fault on a CPU without them.
struct Avx2 {
    using vec = __m256i;
    static constexpr std::size_t lanes = 8;
    static vec zero() { return _mm256_setzero_si256(); }
    static vec set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static vec add(vec a, vec b) { return _mm256_add_epi32(a, b); }
    static vec bxor(vec a, vec b) { return _mm256_xor_si256(a, b); }
    // An aligned load: p must be a multiple of 32, as must the pointer given to store.
    static vec load(const std::uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const vec*>(p)); }
    static void store(std::uint32_t* p, vec v) { _mm256_store_si256(reinterpret_cast<vec*>(p), v); }
    template <int N>
    static vec rotr(vec a) {
        // Byte-multiple rotations are one shuffle; the others need two shifts.
        if constexpr (N == 16) {
            // The shuffle works within each 128-bit half, so the pattern is written twice. Taking
            // bytes 2, 3, 0, 1 turns 0x11223344 into 0x33441122.
            const vec r16 = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                             2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
            return _mm256_shuffle_epi8(a, r16);
        } else if constexpr (N == 8) {
            const vec r8 = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12,
                                            1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
            return _mm256_shuffle_epi8(a, r8);
        } else {
            // N must lie in 1 to 31.
            return _mm256_or_si256(_mm256_srli_epi32(a, N), _mm256_slli_epi32(a, 32 - N));
        }
    }
};
}  // namespace

bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

void hash_words_avx2(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    word_hash::hash_words<Avx2>(input, output, count);
}

}  // namespace ostrel
