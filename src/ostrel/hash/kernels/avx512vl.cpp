// The AVX-512VL word-hash kernel: the AVX2 kernel's 256-bit vectors with every
// rotation one vprord, for CPUs with AVX-512 where 512-bit vectors are unwanted.
#define OSTREL_KERNEL_NS avx512vl
#define OSTREL_AVX256_VPRORD 1
#define OSTREL_AVX256_BLOCKS 2  // AVX-512VL has 32 vector registers: room for two blocks
#include "avx256_ops.hpp"

namespace ostrel {
namespace avx512vl {
bool supported() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"); }
}  // namespace avx512vl
}  // namespace ostrel

#include "word_hash_impl.hpp"
