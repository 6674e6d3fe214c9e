// Logarithms and exponentials of whole runs of a law's values, a vector of them at a
// time: the laws whose cost is one libm call a value (logistic, Gumbel, Pareto,
// power, lognormal, Weibull) spend most of it in the call. Within an ulp of libm's
// (a table of checks in the C++ tests).
#pragma once

#include <cmath>
#include <cstddef>

namespace ostrel {
namespace law_math {

// What the logarithm is taken of: x itself, or the odds x / (1 - x) of x in (0, 1).
enum class LogOf { value, odds };
// The exponential itself, or it minus 1 (to expm1's precision near 0).
enum class ExpOf { plain, minus_one };

// One value as libm makes it: the libm kernel's loop, and the laws' own where they
// take libm (their short calls on the CPUs of kernel_for below), inline a value.
inline double log_affine_one(double x, LogOf of, double loc, double scale) {
    return loc + scale * std::log(of == LogOf::odds ? x / (1.0 - x) : x);
}
inline double exp_affine_one(double x, ExpOf of, double add, double mul) {
    const double y = add + mul * x;
    return of == ExpOf::minus_one ? std::expm1(y) : std::exp(y);
}

// The kernels: AVX2 with FMA (four doubles a vector) where the CPU runs it, else
// portable (two a vector: SSE2 on every x86-64 CPU), or libm's functions a value.
enum class Kernel { avx2, portable, libm };
bool runs(Kernel kernel);

// x[i] = loc + scale * ln(x[i]) (or of its odds) for i < n. On the vector kernels,
// lanes outside the positive normal doubles (0, subnormals, infinities, NaN) take libm's log.
void log_affine(Kernel kernel, double* x, std::size_t n, LogOf of, double loc, double scale);
// x[i] = exp(add + mul * x[i]), or that minus 1, for i < n. On the vector kernels,
// lanes beyond |add + mul * x| <= 708 (or NaN) take libm's exp or expm1.
void exp_affine(Kernel kernel, double* x, std::size_t n, ExpOf of, double add, double mul);

// The fewest values of a call for the vector kernels to pay for what they leave
// behind on the CPUs of wide_vectors_slow_what_follows (base/cpu.hpp): there their
// dense 256-bit (and on Skylake-SP even 128-bit) floating point lowers the clock of
// the code after the call, 2.39 to 1.79 GHz measured, for up to a millisecond (some
// 0.3-0.9 ms of that code's time). The AVX2 kernel saves 4-12 ns a value (lognormal
// least), so it pays from some 10^5 values; 2^18 leaves a margin.
constexpr std::size_t VECTORS_PAY_FROM_VALUES = std::size_t{1} << 18;

// The kernel for a call of `values` values: AVX2 where it runs, else portable; libm
// instead for fewer than VECTORS_PAY_FROM_VALUES where the CPU slows what follows.
Kernel kernel_for(std::size_t values, bool avx2_runs, bool slows_what_follows);
Kernel kernel_for(std::size_t values);  // on this CPU

}  // namespace law_math
}  // namespace ostrel
