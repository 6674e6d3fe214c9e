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

// One value as libm makes it: the libm kernel's loop, and the vector kernels' lanes
// outside their range.
inline double log_affine_one(double x, LogOf of, double loc, double scale) {
    return loc + scale * std::log(of == LogOf::odds ? x / (1.0 - x) : x);
}
inline double exp_affine_one(double x, ExpOf of, double add, double mul) {
    const double y = add + mul * x;
    return of == ExpOf::minus_one ? std::expm1(y) : std::exp(y);
}

// The kernels: AVX2 with FMA (four doubles a vector), 128-bit AVX with FMA (two),
// portable (two: SSE2 on every x86-64 CPU), or libm's functions a value (the
// reference the others are measured and tested against).
enum class Kernel { avx2, fma128, portable, libm };
bool runs(Kernel kernel);

// x[i] = loc + scale * ln(x[i]) (or of its odds) for i < n. On the vector kernels,
// lanes outside the positive normal doubles (0, subnormals, infinities, NaN) take libm's log.
void log_affine(Kernel kernel, double* x, std::size_t n, LogOf of, double loc, double scale);
// x[i] = exp(add + mul * x[i]), or that minus 1, for i < n. On the vector kernels,
// lanes beyond |add + mul * x| <= 708 (or NaN) take libm's exp or expm1.
void exp_affine(Kernel kernel, double* x, std::size_t n, ExpOf of, double add, double mul);

// The laws' kernel: AVX2 where it runs, but 128-bit AVX with FMA on the CPUs of
// wide_vectors_slow_what_follows (base/cpu.hpp). There, after 3 * 10^5 logarithms on
// AVX2 the code that follows ran at 2.2 GHz instead of 2.39 in most rounds; after the
// 128-bit kernel as often at full clock as after libm's or after no call at all. It
// takes 10-20% more time than AVX2 there and a quarter to a half less than libm.
// Portable without AVX2 and FMA.
Kernel kernel_for(bool avx2_runs, bool slows_what_follows);
Kernel kernel_for();  // on this CPU

}  // namespace law_math
}  // namespace ostrel
