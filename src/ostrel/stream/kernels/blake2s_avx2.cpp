// The keyed BLAKE2s stream on AVX2: eight blocks a vector, two vectors a step (two
// spill some of the 16 registers, yet measure ~10% faster than one).
#define OSTREL_KERNEL_NS blake2s_avx2
#define OSTREL_AVX256_BLOCKS 2
#include "../../hash/kernels/avx256_ops.hpp"

namespace ostrel {
namespace blake2s_avx2 {
bool supported() { return __builtin_cpu_supports("avx2"); }
}  // namespace blake2s_avx2
}  // namespace ostrel

#include "blake2s_impl.hpp"
