// Algorithms shared by the generator's methods and the free distribution
// functions, which differ only in where their normal deviates come from.
#pragma once

#include <climits>
#include <cmath>

namespace ostrel {
namespace detail {

constexpr double ONE_THIRD = 0.3333333333333333;
constexpr double TWO_PI = 6.283185307179586;

// Gamma(shape, scale) from unit draws `uniform()` and standard normals `normal()`.
// Below shape 1: Johnk's x/(x+y) is Beta(shape, 1 - shape), and times a Gamma(1)
// variate it is Gamma(shape). Otherwise Marsaglia and Tsang's squeeze method.
template <class Uniform, class Normal>
double gamma_variate(double shape, double scale, Uniform& uniform, Normal& normal) {
    if (shape < 1) {
        double x = 0.0;
        double y = 0.0;
        do {
            const double u1 = uniform();
            const double u2 = uniform();
            x = std::pow(u1, 1.0 / shape);
            y = std::pow(u2, 1.0 / (1.0 - shape));
        } while (x + y > 1.0);
        return gamma_variate(1.0, 1.0, uniform, normal) * (x / (x + y)) * scale;
    }
    const double d = shape - ONE_THIRD;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        const double z = normal();
        double v = 1.0 + c * z;
        if (v <= 0) continue;
        v = v * v * v;
        const double u = uniform();
        if (u < 1.0 - 0.0331 * (z * z) * (z * z)) return d * v * scale;
        const double log_u = std::log(u);  // before log v
        if (log_u < 0.5 * z * z + d * (1.0 - v + std::log(v))) return d * v * scale;
    }
}

// Knuth's multiplication method for a small mean. A mean so small that exp(-lam)
// is 1.0 makes no draw and counts 0 rather than -1.
template <class Uniform>
int poisson_small(double lam, Uniform& uniform) {
    const double L = std::exp(-lam);
    int k = 0;
    double p = 1.0;
    while (p > L) {
        p *= uniform();
        ++k;
    }
    return k == 0 ? 0 : k - 1;
}

// A rounded normal approximation as a count: floored at 0, and saturated at the
// int range, which only an infinite deviate (a unit draw of exactly 0) can reach.
inline int poisson_count(double whole) {
    if (!(whole > 0)) return 0;
    if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(whole);
}

}  // namespace detail
}  // namespace ostrel
