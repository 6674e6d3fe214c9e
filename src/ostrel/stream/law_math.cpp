// law_math's entry points and its choice of kernel.
#include "law_math.hpp"

#include "../base/cpu.hpp"

// Sends a run of doubles to the logarithm or exponential of the kernel the caller names: of_kernel
// gives a pair of function pointers, and one indirect call serves the whole run. The portable
// kernel is compiled here, by including the shared implementation under its own namespace; the
// AVX2 and FMA ones are only declared and come from the linker. kernel_for picks a kernel, and
// runs tells whether this CPU can take it.
#define OSTREL_KERNEL_NS law_math_portable
// Set before the include, which reads both macros: 2 lanes make vectors of 8 * 2 = 16 bytes.
#define OSTREL_LAW_LANES 2
#include "law_kernels/law_math_impl.hpp"

namespace ostrel {

#if defined(__x86_64__)
#define OSTREL_LAW_MATH_X86 1
// The signatures must match law_math_impl.hpp's definitions, or of_kernel's pointers find no
// function at link time.
#define OSTREL_DECLARE_KERNEL(ns)                                                            \
    namespace ns {                                                                           \
    void log_affine(double* x, std::size_t n, law_math::LogOf of, double loc, double scale); \
    void exp_affine(double* x, std::size_t n, law_math::ExpOf of, double add, double mul);   \
    }
OSTREL_DECLARE_KERNEL(law_math_avx2)
OSTREL_DECLARE_KERNEL(law_math_fma128)
#undef OSTREL_DECLARE_KERNEL
namespace law_math_avx2 {
bool supported();  // both kernels' CPUs: AVX2 and FMA, their flags
}  // namespace law_math_avx2
#endif

namespace law_math {

namespace {

void libm_log_affine(double* x, std::size_t n, LogOf of, double loc, double scale) {
    for (std::size_t i = 0; i < n; ++i) x[i] = log_affine_one(x[i], of, loc, scale);
}

void libm_exp_affine(double* x, std::size_t n, ExpOf of, double add, double mul) {
    for (std::size_t i = 0; i < n; ++i) x[i] = exp_affine_one(x[i], of, add, mul);
}

struct Functions {
    void (*log)(double*, std::size_t, LogOf, double, double);
    void (*exp)(double*, std::size_t, ExpOf, double, double);
};

// The kernel's own functions (portable for a kernel this build lacks).
Functions of_kernel(Kernel kernel) {
    switch (kernel) {
        case Kernel::libm:
            return {libm_log_affine, libm_exp_affine};
#ifdef OSTREL_LAW_MATH_X86
        case Kernel::avx2:
            return {law_math_avx2::log_affine, law_math_avx2::exp_affine};
        case Kernel::fma128:
            return {law_math_fma128::log_affine, law_math_fma128::exp_affine};
#endif
        default:
            return {law_math_portable::log_affine, law_math_portable::exp_affine};
    }
}

}  // namespace

bool runs(Kernel kernel) {
#ifdef OSTREL_LAW_MATH_X86
    if (kernel == Kernel::avx2 || kernel == Kernel::fma128) return law_math_avx2::supported();
#endif
    return kernel == Kernel::portable || kernel == Kernel::libm;
}

// Does not ask runs(kernel): the caller must have, as AVX2 instructions trap on a CPU that lacks
// them.
void log_affine(Kernel kernel, double* x, std::size_t n, LogOf of, double loc, double scale) {
    of_kernel(kernel).log(x, n, of, loc, scale);
}

void exp_affine(Kernel kernel, double* x, std::size_t n, ExpOf of, double add, double mul) {
    of_kernel(kernel).exp(x, n, of, add, mul);
}

Kernel kernel_for(bool avx2_runs, bool slows_what_follows) {
    if (!avx2_runs) return Kernel::portable;
    return slows_what_follows ? Kernel::fma128 : Kernel::avx2;
}

Kernel kernel_for() {
    // A local static is initialised once, even under concurrent first calls, so later calls get
    // the same kernel without examining the CPU again.
    static const Kernel kernel = kernel_for(runs(Kernel::avx2), wide_vectors_slow_what_follows(this_cpu()));
    return kernel;
}

}  // namespace law_math
}  // namespace ostrel
