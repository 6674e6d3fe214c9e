// Logarithms of whole runs of a law's values, a vector of them at a time: the
// laws whose cost is one libm call a value (logistic, Gumbel) spend most of it in
// the call. Within an ulp of libm's log (a table of checks in the C++ tests).
#pragma once

#include <cstddef>

namespace ostrel {
namespace law_math {

// What the logarithm is taken of: x itself, or the odds x / (1 - x) of x in (0, 1).
enum class LogOf { value, odds };

// x[i] = loc + scale * ln(x[i]) (or of its odds) for i < n. Lanes outside the
// positive normal doubles (0, subnormals, infinities, NaN) take libm's log.
void log_affine(double* x, std::size_t n, LogOf of, double loc, double scale);

// The kernels: AVX2 with FMA (four doubles a vector) where the CPU runs it, else
// portable (two a vector: SSE2 on every x86-64 CPU). log_affine takes the first
// that runs; the tests and the bench name each.
enum class Kernel { avx2, portable };
bool runs(Kernel kernel);
void log_affine(Kernel kernel, double* x, std::size_t n, LogOf of, double loc, double scale);

}  // namespace law_math
}  // namespace ostrel
