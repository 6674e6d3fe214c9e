// law_math's vector logarithm on AVX2 with FMA: four doubles a vector, where the
// CPU's clock does not drop after dense 256-bit floating point (law_math.cpp).
#define OSTREL_KERNEL_NS law_math_avx2
#define OSTREL_LAW_LANES 4
#include "law_math_impl.hpp"

namespace ostrel {
namespace law_math_avx2 {
bool supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
}  // namespace law_math_avx2
}  // namespace ostrel
