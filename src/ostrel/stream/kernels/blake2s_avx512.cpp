// The keyed BLAKE2s stream on AVX-512: sixteen blocks a vector, the word hash's Ops.
#define OSTREL_KERNEL_NS blake2s_avx512
#include "../../hash/kernels/avx512_ops.hpp"

namespace ostrel {
namespace blake2s_avx512 {
bool supported() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"); }
}  // namespace blake2s_avx512
}  // namespace ostrel

#include "blake2s_impl.hpp"
