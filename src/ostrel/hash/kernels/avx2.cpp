// The AVX2 word-hash kernel: eight words per vector. Rotations by 16 and 8 bits
// are byte shuffles; 64-bit products for the batch inputs are built from 32-bit
// ones (AVX2 has no 64-bit multiply).
#define OSTREL_KERNEL_NS avx2
#define OSTREL_AVX256_BLOCKS 2  // two blocks spill some of the 16 registers, yet measure ~10% faster than one
#include "avx256_ops.hpp"

namespace ostrel {
namespace avx2 {
bool supported() { return __builtin_cpu_supports("avx2"); }
}  // namespace avx2
}  // namespace ostrel

#include "word_hash_impl.hpp"
