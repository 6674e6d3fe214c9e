// The 256-bit vector operations of the word hash, for the AVX2 kernel and, with
// OSTREL_AVX256_VPRORD defined, for the AVX-512VL kernel that rotates with vprord
// at 256 bits. Included once per kernel file, inside its OSTREL_KERNEL_NS.
#include <immintrin.h>

#ifndef OSTREL_AVX256_BLOCKS
#define OSTREL_AVX256_BLOCKS 1
#endif

#include <cstddef>
#include <cstdint>

#include "../../base/constants.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {

struct Ops {
    using vec = __m256i;
    static constexpr std::size_t LANES = 8;
    static constexpr int BLOCKS = OSTREL_AVX256_BLOCKS;

    static vec set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static vec add(vec a, vec b) { return _mm256_add_epi32(a, b); }
    static vec bxor(vec a, vec b) { return _mm256_xor_si256(a, b); }
    template <int N>
    static vec rotr(vec a) {
#if defined(OSTREL_AVX256_VPRORD)
        return _mm256_ror_epi32(a, N);  // AVX-512VL: one instruction for every rotation
#else
        if constexpr (N == 16) {
            const vec r16 = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4,
                                             5, 10, 11, 8, 9, 14, 15, 12, 13);
            return _mm256_shuffle_epi8(a, r16);
        } else if constexpr (N == 8) {
            const vec r8 = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5, 6, 7,
                                            4, 9, 10, 11, 8, 13, 14, 15, 12);
            return _mm256_shuffle_epi8(a, r8);
        } else {
            return _mm256_or_si256(_mm256_srli_epi32(a, N), _mm256_slli_epi32(a, 32 - N));
        }
#endif
    }

    // Words 0-3 in w0 and 4-7 in w1 <-> eight low halves and eight high halves.
    static void split(__m256i w0, __m256i w1, vec& lo, vec& hi) {
        const __m256i gather = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256i a = _mm256_permutevar8x32_epi32(w0, gather);  // lo0-3 | hi0-3
        const __m256i b = _mm256_permutevar8x32_epi32(w1, gather);  // lo4-7 | hi4-7
        lo = _mm256_permute2x128_si256(a, b, 0x20);
        hi = _mm256_permute2x128_si256(a, b, 0x31);
    }
    static void load_words(const std::uint64_t* p, vec& lo, vec& hi) {
        split(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4)), lo, hi);
    }
    static void store_words(std::uint64_t* p, vec lo, vec hi) {
        const __m256i a = _mm256_unpacklo_epi32(lo, hi);  // words 0, 1 | 4, 5
        const __m256i b = _mm256_unpackhi_epi32(lo, hi);  // words 2, 3 | 6, 7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4), _mm256_permute2x128_si256(a, b, 0x31));
    }
    // Eight stream blocks: out[i] holds output word i of each lane's block; lane l's
    // eight words go to p + 4 * l (32 bytes a block). An 8 x 8 transpose in registers.
    static constexpr std::size_t block_of_lane(std::size_t lane) { return lane; }  // lanes in block order
    static void store_blocks(std::uint64_t* p, const vec* out) {
        __m256i t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_epi32(out[i], out[i + 1]);      // lanes 0, 1 | 4, 5 of words i, i+1
            t[i + 1] = _mm256_unpackhi_epi32(out[i], out[i + 1]);  // lanes 2, 3 | 6, 7
        }
        for (int h = 0; h < 8; h += 4) {                           // words 0-3, then 4-7
            u[h] = _mm256_unpacklo_epi64(t[h], t[h + 2]);          // lane 0 | 4
            u[h + 1] = _mm256_unpackhi_epi64(t[h], t[h + 2]);      // lane 1 | 5
            u[h + 2] = _mm256_unpacklo_epi64(t[h + 1], t[h + 3]);  // lane 2 | 6
            u[h + 3] = _mm256_unpackhi_epi64(t[h + 1], t[h + 3]);  // lane 3 | 7
        }
        auto* q = reinterpret_cast<__m256i*>(p);
        for (int l = 0; l < 4; ++l) {
            _mm256_storeu_si256(q + l, _mm256_permute2x128_si256(u[l], u[4 + l], 0x20));
            _mm256_storeu_si256(q + 4 + l, _mm256_permute2x128_si256(u[l], u[4 + l], 0x31));
        }
    }
    // No store_units: on Skylake-SP, floating-point instructions among a fill's 256-bit
    // ones, or soon after them (even 128-bit or scalar ones), leave the core on a lower
    // clock for the code after the fill; word_hash_impl.hpp converts the words after
    // the fill with integer instructions (units_of_words_in_place).
    static constexpr bool UNITS_IN_PORTABLE_CODE = true;
    // x * c mod 2^64 for a constant c, from three 32 x 32 -> 64-bit products.
    static __m256i mul64(__m256i x, std::uint64_t c) {
        const __m256i c_lo = _mm256_set1_epi64x(static_cast<long long>(c & 0xFFFFFFFFULL));
        const __m256i c_hi = _mm256_set1_epi64x(static_cast<long long>(c >> 32));
        const __m256i low = _mm256_mul_epu32(x, c_lo);
        const __m256i cross =
            _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), c_lo), _mm256_mul_epu32(x, c_hi));
        return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
    }
    static __m256i inputs4(std::uint64_t e, std::uint64_t t, std::uint64_t i) {
        const __m256i index =
            _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(i)), _mm256_setr_epi64x(0, 1, 2, 3));
        const __m256i mixed = mul64(
            _mm256_xor_si256(_mm256_set1_epi64x(static_cast<long long>(e)), mul64(index, GOLDEN_PRIME)), GOLDEN_PRIME);
        return _mm256_xor_si256(
            mixed, _mm256_xor_si256(_mm256_set1_epi64x(static_cast<long long>(t)), mul64(index, BATCH_TIME_MIX)));
    }
    static void inputs(std::uint64_t e, std::uint64_t t, std::uint64_t i, vec& lo, vec& hi) {
        split(inputs4(e, t, i), inputs4(e, t, i + 4), lo, hi);
    }
};

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
