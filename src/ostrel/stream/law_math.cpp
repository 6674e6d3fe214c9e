// law_math's entry points and its choice of kernel.
#include "law_math.hpp"

#define OSTREL_KERNEL_NS law_math_portable
#define OSTREL_LAW_LANES 2
#include "law_kernels/law_math_impl.hpp"

namespace ostrel {

#if defined(__x86_64__)
#define OSTREL_LAW_MATH_AVX2 1
namespace law_math_avx2 {
bool supported();
void log_affine(double* x, std::size_t n, law_math::LogOf of, double loc, double scale);
}  // namespace law_math_avx2
#endif

namespace law_math {

bool runs(Kernel kernel) {
#ifdef OSTREL_LAW_MATH_AVX2
    if (kernel == Kernel::avx2) return law_math_avx2::supported();
#endif
    return kernel == Kernel::portable;
}

void log_affine(Kernel kernel, double* x, std::size_t n, LogOf of, double loc, double scale) {
#ifdef OSTREL_LAW_MATH_AVX2
    if (kernel == Kernel::avx2) return law_math_avx2::log_affine(x, n, of, loc, scale);
#endif
    law_math_portable::log_affine(x, n, of, loc, scale);
}

void log_affine(double* x, std::size_t n, LogOf of, double loc, double scale) {
    static const Kernel kernel = runs(Kernel::avx2) ? Kernel::avx2 : Kernel::portable;
    log_affine(kernel, x, n, of, loc, scale);
}

}  // namespace law_math
}  // namespace ostrel
