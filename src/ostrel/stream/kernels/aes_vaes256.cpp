// AES-256-CTR on VAES at 256 bits: two counter blocks a register, eight registers in
// flight (AVX2 has sixteen; the round keys are read from the stack as operands).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define OSTREL_KERNEL_NS aes_vaes256

namespace ostrel {
namespace aes_vaes256 {

bool supported() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vaes") && __builtin_cpu_supports("aes");
}

struct Ops {
    using vec = __m256i;
    static constexpr std::size_t BLOCKS = 2;
    static constexpr int IN_FLIGHT = 8;
    static vec broadcast(__m128i k) { return _mm256_broadcastsi128_si256(k); }
    static vec enc(vec x, vec k) { return _mm256_aesenc_epi128(x, k); }
    static vec enc_last(vec x, vec k) { return _mm256_aesenclast_epi128(x, k); }
    static vec bxor(vec a, vec b) { return _mm256_xor_si256(a, b); }
    static vec add64(vec a, vec b) { return _mm256_add_epi64(a, b); }
    static vec counters(std::uint64_t tau, std::uint64_t j) {
        const auto t = static_cast<long long>(tau);
        return _mm256_set_epi64x(static_cast<long long>(j + 1), t, static_cast<long long>(j), t);
    }
    static vec step(std::uint64_t n) {
        const auto s = static_cast<long long>(n);
        return _mm256_set_epi64x(s, 0, s, 0);
    }
    static vec big_endian(vec v) {
        return _mm256_shuffle_epi8(v, _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                                       3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    }
    static void store(std::uint8_t* p, vec x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
};

}  // namespace aes_vaes256
}  // namespace ostrel

#include "aes_impl.hpp"
