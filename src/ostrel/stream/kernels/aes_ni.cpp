// AES-256-CTR on AES-NI: one counter block a 128-bit register, eight in flight (the
// AES units' latency is four to seven cycles, and up to two issue a cycle).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define OSTREL_KERNEL_NS aes_ni

namespace ostrel {
namespace aes_ni {

bool supported() { return __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3"); }

struct Ops {
    using vec = __m128i;
    static constexpr std::size_t BLOCKS = 1;
    static constexpr int IN_FLIGHT = 8;
    static vec broadcast(__m128i k) { return k; }
    static vec enc(vec x, vec k) { return _mm_aesenc_si128(x, k); }
    static vec enc_last(vec x, vec k) { return _mm_aesenclast_si128(x, k); }
    static vec bxor(vec a, vec b) { return _mm_xor_si128(a, b); }
    static vec add64(vec a, vec b) { return _mm_add_epi64(a, b); }
    static vec counters(std::uint64_t tau, std::uint64_t j) {
        return _mm_set_epi64x(static_cast<long long>(j), static_cast<long long>(tau));
    }
    static vec step(std::uint64_t n) { return _mm_set_epi64x(static_cast<long long>(n), 0); }
    static vec big_endian(vec v) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    }
    static void store(std::uint8_t* p, vec x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
};

}  // namespace aes_ni
}  // namespace ostrel

#include "aes_impl.hpp"
