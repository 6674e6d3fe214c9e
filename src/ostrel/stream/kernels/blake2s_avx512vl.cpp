// The keyed BLAKE2s stream on AVX-512VL: 256-bit vectors with every rotation one
// vprord, two blocks a step (32 vector registers make room for both).
#define OSTREL_KERNEL_NS blake2s_avx512vl
#define OSTREL_AVX256_VPRORD 1
#define OSTREL_AVX256_BLOCKS 2
#include "../../hash/kernels/avx256_ops.hpp"

namespace ostrel {
namespace blake2s_avx512vl {
bool supported() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"); }
}  // namespace blake2s_avx512vl
}  // namespace ostrel

#include "blake2s_impl.hpp"
