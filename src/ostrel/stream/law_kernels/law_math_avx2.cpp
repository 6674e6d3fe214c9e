// law_math's vector logarithm on AVX2 with FMA: four doubles a vector. 256-bit
// arithmetic keeps the clock of the code after it (512-bit would not on Skylake-SP).
#define OSTREL_KERNEL_NS law_math_avx2
#define OSTREL_LAW_LANES 4
#include "law_math_impl.hpp"

namespace ostrel {
namespace law_math_avx2 {
bool supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
}  // namespace law_math_avx2
}  // namespace ostrel
