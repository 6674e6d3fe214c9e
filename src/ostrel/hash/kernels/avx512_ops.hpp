// The AVX-512 kernel's Ops (see word_hash_impl.hpp for what a kernel's Ops gives).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../../base/constants.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {

struct Ops {
    using vec = __m512i;
    static constexpr std::size_t LANES = 16;
    static constexpr int BLOCKS = 2;

    static vec set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    static vec add(vec a, vec b) { return _mm512_add_epi32(a, b); }
    static vec bxor(vec a, vec b) { return _mm512_xor_si512(a, b); }
    template <int N>
    static vec rotr(vec a) {
        // The zero-masked form: GCC 12 warns about the undefined pass-through of the plain one.
        return _mm512_maskz_ror_epi32(static_cast<__mmask16>(0xFFFF), a, N);
    }

    // Words 0-7 in w0 and 8-15 in w1 <-> the sixteen low halves and the sixteen high halves.
    static void split(__m512i w0, __m512i w1, vec& lo, vec& hi) {
        const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        lo = _mm512_permutex2var_epi32(w0, even, w1);
        hi = _mm512_permutex2var_epi32(w0, odd, w1);
    }
    static void load_words(const std::uint64_t* p, vec& lo, vec& hi) {
        split(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 8), lo, hi);
    }
    static void store_words(std::uint64_t* p, vec lo, vec hi) {
        const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        _mm512_storeu_si512(p, _mm512_permutex2var_epi32(lo, first, hi));
        _mm512_storeu_si512(p + 8, _mm512_permutex2var_epi32(lo, second, hi));
    }
    // Sixteen stream blocks: out[i] holds output word i of each lane's block. Lane L
    // holds block 4 (L mod 4) + L / 4 of the sixteen (block_of_lane), so that lanes l
    // and 4 + l, and 8 + l and 12 + l, are neighbours in memory (32 bytes a block):
    // the 8 x 8 transpose of each 128-bit quarter, then two blocks a full-width store.
    static constexpr std::size_t block_of_lane(std::size_t lane) { return 4 * (lane % 4) + lane / 4; }
    static void store_blocks(std::uint64_t* p, const vec* out) {
        __m512i t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm512_maskz_unpacklo_epi32(0xFFFF, out[i], out[i + 1]);
            t[i + 1] = _mm512_maskz_unpackhi_epi32(0xFFFF, out[i], out[i + 1]);
        }
        for (int h = 0; h < 8; h += 4) {  // u[h + l]: words h..h+3 of lanes l, 4 + l, 8 + l, 12 + l
            u[h] = _mm512_maskz_unpacklo_epi64(0xFF, t[h], t[h + 2]);
            u[h + 1] = _mm512_maskz_unpackhi_epi64(0xFF, t[h], t[h + 2]);
            u[h + 2] = _mm512_maskz_unpacklo_epi64(0xFF, t[h + 1], t[h + 3]);
            u[h + 3] = _mm512_maskz_unpackhi_epi64(0xFF, t[h + 1], t[h + 3]);
        }
        for (int l = 0; l < 4; ++l) {
            // Quarters 0, 1 of both halves -> lanes l and 4 + l; quarters 2, 3 -> lanes 8 + l and 12 + l.
            const __m512i low = _mm512_maskz_shuffle_i32x4(0xFFFF, u[l], u[4 + l], _MM_SHUFFLE(1, 0, 1, 0));
            const __m512i high = _mm512_maskz_shuffle_i32x4(0xFFFF, u[l], u[4 + l], _MM_SHUFFLE(3, 2, 3, 2));
            _mm512_storeu_si512(p + 16 * l, _mm512_maskz_shuffle_i32x4(0xFFFF, low, low, _MM_SHUFFLE(3, 1, 2, 0)));
            _mm512_storeu_si512(p + 16 * l + 8,
                                _mm512_maskz_shuffle_i32x4(0xFFFF, high, high, _MM_SHUFFLE(3, 1, 2, 0)));
        }
    }
    static __m512d units(__m256i lo, __m256i hi) {
        // hi * 2^32 + lo rounds once (the product is exact), then an exact scaling: word_to_unit.
        // The zero-masked forms, here and below, for the same GCC warning as rotr's.
        const __m512d h = _mm512_maskz_cvtepu32_pd(0xFF, hi);
        const __m512d l = _mm512_maskz_cvtepu32_pd(0xFF, lo);
        return _mm512_mul_pd(_mm512_fmadd_pd(h, _mm512_set1_pd(4294967296.0), l), _mm512_set1_pd(0x1p-64));
    }
    static void store_units(double* p, vec lo, vec hi) {
        _mm512_storeu_pd(
            p, units(_mm512_maskz_extracti64x4_epi64(0xFF, lo, 0), _mm512_maskz_extracti64x4_epi64(0xFF, hi, 0)));
        _mm512_storeu_pd(
            p + 8, units(_mm512_maskz_extracti64x4_epi64(0xFF, lo, 1), _mm512_maskz_extracti64x4_epi64(0xFF, hi, 1)));
    }
    // Lanes k = 0..7 of index i: i*c + k*c, one scalar product and one vector add
    // (the ports the kernel needs are spared two of the three vpmullq).
    static __m512i times(std::uint64_t i, std::uint64_t c) {
        const __m512i k = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
        const __m512i kc =
            _mm512_mullo_epi64(k, _mm512_set1_epi64(static_cast<long long>(c)));  // folded by the compiler
        return _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(i * c)), kc);
    }
    static __m512i inputs8(std::uint64_t e, std::uint64_t t, std::uint64_t i) {
        const __m512i golden = _mm512_set1_epi64(static_cast<long long>(GOLDEN_PRIME));
        const __m512i entropy = _mm512_xor_si512(_mm512_set1_epi64(static_cast<long long>(e)), times(i, GOLDEN_PRIME));
        const __m512i timestamp =
            _mm512_xor_si512(_mm512_set1_epi64(static_cast<long long>(t)), times(i, BATCH_TIME_MIX));
        return _mm512_xor_si512(_mm512_mullo_epi64(entropy, golden), timestamp);
    }
    static void inputs(std::uint64_t e, std::uint64_t t, std::uint64_t i, vec& lo, vec& hi) {
        split(inputs8(e, t, i), inputs8(e, t, i + 8), lo, hi);
    }
};

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
