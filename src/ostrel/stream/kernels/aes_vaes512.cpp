// AES-256-CTR on VAES at 512 bits: four counter blocks a register, eight registers in
// flight, and the round keys held in registers (AVX-512 has thirty-two).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define OSTREL_KERNEL_NS aes_vaes512

namespace ostrel {
namespace aes_vaes512 {

bool supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("vaes") && __builtin_cpu_supports("aes");
}

struct Ops {
    using vec = __m512i;
    static constexpr std::size_t BLOCKS = 4;
    static constexpr int IN_FLIGHT = 8;
    // The masked form: the plain one starts from an undefined vector that GCC warns of.
    static vec broadcast(__m128i k) { return _mm512_maskz_broadcast_i32x4(0xFFFF, k); }
    static vec enc(vec x, vec k) { return _mm512_aesenc_epi128(x, k); }
    static vec enc_last(vec x, vec k) { return _mm512_aesenclast_epi128(x, k); }
    static vec bxor(vec a, vec b) { return _mm512_xor_si512(a, b); }
    static vec add64(vec a, vec b) { return _mm512_add_epi64(a, b); }
    static vec counters(std::uint64_t tau, std::uint64_t j) {
        const auto t = static_cast<long long>(tau);
        return _mm512_set_epi64(static_cast<long long>(j + 3), t, static_cast<long long>(j + 2), t,
                                static_cast<long long>(j + 1), t, static_cast<long long>(j), t);
    }
    static vec step(std::uint64_t n) {
        const auto s = static_cast<long long>(n);
        return _mm512_set_epi64(s, 0, s, 0, s, 0, s, 0);
    }
    static vec big_endian(vec v) {
        const __m128i lane = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
        return _mm512_shuffle_epi8(v, broadcast(lane));
    }
    static void store(std::uint8_t* p, vec x) { _mm512_storeu_si512(p, x); }
};

}  // namespace aes_vaes512
}  // namespace ostrel

#include "aes_impl.hpp"
