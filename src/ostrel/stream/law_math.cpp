// law_math's entry points and its choice of kernel.
#include "law_math.hpp"

#include "../base/cpu.hpp"

#define OSTREL_KERNEL_NS law_math_portable
#define OSTREL_LAW_LANES 2
#include "law_kernels/law_math_impl.hpp"

namespace ostrel {

#if defined(__x86_64__)
#define OSTREL_LAW_MATH_AVX2 1
#define OSTREL_AVX2_OR_NULL(f) law_math_avx2::f
namespace law_math_avx2 {
bool supported();
void log_affine(double* x, std::size_t n, law_math::LogOf of, double loc, double scale);
void exp_affine(double* x, std::size_t n, law_math::ExpOf of, double add, double mul);
}  // namespace law_math_avx2
#else
#define OSTREL_AVX2_OR_NULL(f) nullptr
#endif

namespace law_math {

namespace {

void libm_log_affine(double* x, std::size_t n, LogOf of, double loc, double scale) {
    for (std::size_t i = 0; i < n; ++i) x[i] = log_affine_one(x[i], of, loc, scale);
}

void libm_exp_affine(double* x, std::size_t n, ExpOf of, double add, double mul) {
    for (std::size_t i = 0; i < n; ++i) x[i] = exp_affine_one(x[i], of, add, mul);
}

}  // namespace

bool runs(Kernel kernel) {
#ifdef OSTREL_LAW_MATH_AVX2
    if (kernel == Kernel::avx2) return law_math_avx2::supported();
#endif
    return kernel != Kernel::avx2;
}

namespace {

// The kernel's own function of the three.
template <class F>
F* of_kernel(Kernel kernel, F* libm, [[maybe_unused]] F* avx2, F* portable) {
    if (kernel == Kernel::libm) return libm;
#ifdef OSTREL_LAW_MATH_AVX2
    if (kernel == Kernel::avx2) return avx2;
#endif
    return portable;
}

}  // namespace

void log_affine(Kernel kernel, double* x, std::size_t n, LogOf of, double loc, double scale) {
    of_kernel(kernel, libm_log_affine, OSTREL_AVX2_OR_NULL(log_affine), law_math_portable::log_affine)(x, n, of, loc,
                                                                                                       scale);
}

void exp_affine(Kernel kernel, double* x, std::size_t n, ExpOf of, double add, double mul) {
    of_kernel(kernel, libm_exp_affine, OSTREL_AVX2_OR_NULL(exp_affine), law_math_portable::exp_affine)(x, n, of, add,
                                                                                                       mul);
}

Kernel kernel_for(std::size_t values, bool avx2_runs, bool slows_what_follows) {
    if (slows_what_follows && values < VECTORS_PAY_FROM_VALUES) return Kernel::libm;
    return avx2_runs ? Kernel::avx2 : Kernel::portable;
}

Kernel kernel_for(std::size_t values) {
    static const bool avx2 = runs(Kernel::avx2);
    static const bool slows = wide_vectors_slow_what_follows(this_cpu());
    return kernel_for(values, avx2, slows);
}

}  // namespace law_math
}  // namespace ostrel
