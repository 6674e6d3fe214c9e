// law_math's vector logarithm on 128-bit AVX with FMA: two doubles a vector, for the
// CPUs where dense 256-bit floating point lowers the clock of the code after it
// (Skylake-SP and its kin); measured there, this kernel leaves the clock as libm's
// functions do. The build's -mprefer-vector-width=128 keeps the compiler's own loops
// to 128 bits too (a ctest reads the object for wider registers). Built with the AVX2
// kernel's flags, it runs where that one does.
#define OSTREL_KERNEL_NS law_math_fma128
#define OSTREL_LAW_LANES 2
#include "law_math_impl.hpp"
