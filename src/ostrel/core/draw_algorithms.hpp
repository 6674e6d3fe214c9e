// Algorithms shared by the generator's methods and the free distribution
// functions, which differ only in where their normal deviates come from.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ostrel {
namespace detail {

constexpr double ONE_THIRD = 0.3333333333333333;
constexpr double TWO_PI = 6.283185307179586;

inline bool positive_finite(double x) { return x > 0 && x < HUGE_VAL; }

// A standard exponential variate from a unit draw u: -log(1 - u), by inversion.
inline double unit_exponential(double u) { return -std::log(1.0 - u); }

// Logarithms of variates are kept in long double: at subnormal shapes a factor
// u^(1/shape) has a logarithm near -1e310, beyond the double range, while the
// x86-64 long double reaches 1e4932.
typedef long double LogValue;

// log(exp(a) + exp(b)) without leaving the range.
inline LogValue log_sum_exp(LogValue a, LogValue b) {
    const LogValue hi = a > b ? a : b;
    const LogValue lo = a > b ? b : a;
    if (hi == -HUGE_VALL) return hi;
    return hi + std::log1p(std::exp(lo - hi));
}

// exp(a) / (exp(a) + exp(b)); an exact tie (even of two zero variates) is one half.
inline double share_of_logs(LogValue a, LogValue b) {
    if (a == b) return 0.5;
    return static_cast<double>(std::exp(a - log_sum_exp(a, b)));
}

// A gamma variate as the formula computes it, with the factors it was made of.
// For small shapes the value underflows to 0 and for huge ones it overflows,
// while its logarithm, rebuilt from the factors, stays exact; the laws built on
// gamma variates fall back on it only then.
struct GammaDraw {
    double value = 0.0;
    double d = 0.0;  // Marsaglia and Tsang: value = d * v * scale
    double v = 0.0;
    double scale = 1.0;
    bool johnk = false;  // below shape 1, further times x / (x + y)
    double u1 = 0.0;
    LogValue x_power = 0.0;  // x = u1^x_power
    double u2 = 0.0;
    LogValue y_power = 0.0;  // y = u2^y_power

    LogValue log() const {
        LogValue l = std::log(static_cast<LogValue>(d)) + std::log(static_cast<LogValue>(v)) +
                     std::log(static_cast<LogValue>(scale));
        if (johnk) {
            const LogValue log_x = std::log(static_cast<LogValue>(u1)) * x_power;
            const LogValue log_y = std::log(static_cast<LogValue>(u2)) * y_power;
            l += log_x - log_sum_exp(log_x, log_y);
        }
        return l;
    }
};

// Gamma(shape, scale) from unit draws `uniform()` and standard normals `normal()`.
// Below shape 1: Johnk's x/(x+y) is Beta(shape, 1 - shape), and times a Gamma(1)
// variate it is Gamma(shape). Otherwise Marsaglia and Tsang's squeeze method.
// `exact_shape` is the shape the logarithm is rebuilt with: the same as `shape`,
// except for a shape that underflowed to 0 on its way here (half of a chi-square's
// smallest df), whose variate is 0 but whose logarithm is still finite.
template <class Uniform, class Normal>
GammaDraw gamma_draw(double shape, double scale, Uniform& uniform, Normal& normal, LogValue exact_shape) {
    if (shape < 1) {
        GammaDraw g;
        const double x_power = 1.0 / shape;
        const double y_power = 1.0 / (1.0 - shape);
        g.x_power = 1.0L / exact_shape;
        g.y_power = 1.0L / (1.0L - exact_shape);
        double x = 0.0;
        double y = 0.0;
        do {
            g.u1 = uniform();
            g.u2 = uniform();
            x = std::pow(g.u1, x_power);
            y = std::pow(g.u2, y_power);
        } while (x + y > 1.0);
        const GammaDraw unit = gamma_draw(1.0, 1.0, uniform, normal, 1.0L);
        g.d = unit.d;
        g.v = unit.v;
        g.scale = scale;
        g.johnk = true;
        g.value = unit.value * (x / (x + y)) * scale;
        return g;
    }
    GammaDraw g;
    g.d = shape - ONE_THIRD;
    g.scale = scale;
    const double c = 1.0 / std::sqrt(9.0 * g.d);
    for (;;) {
        const double z = normal();
        double v = 1.0 + c * z;
        if (v <= 0) continue;
        v = v * v * v;
        const double u = uniform();
        bool accept = u < 1.0 - 0.0331 * (z * z) * (z * z);
        if (!accept) {
            const double log_u = std::log(u);  // before log v
            accept = log_u < 0.5 * z * z + g.d * (1.0 - v + std::log(v));
        }
        if (accept) {
            g.v = v;
            g.value = g.d * v * scale;
            return g;
        }
    }
}

template <class Uniform, class Normal>
double gamma_variate(double shape, double scale, Uniform& uniform, Normal& normal) {
    return gamma_draw(shape, scale, uniform, normal, shape).value;
}

// Beta from two gamma variates: x / (x + y), or the same ratio in log space where
// a variate underflowed to 0 or the sum overflowed.
inline double beta_of(const GammaDraw& x, const GammaDraw& y) {
    const double sum = x.value + y.value;
    if (positive_finite(x.value) && positive_finite(y.value) && sum < HUGE_VAL) return x.value / sum;
    return share_of_logs(x.log(), y.log());
}

// F from two chi-square variates: (c1 / df1) / (c2 / df2), in log space where an
// intermediate left the double range (the result is then infinite only where
// the true value is).
inline double f_of(const GammaDraw& c1, double df1, const GammaDraw& c2, double df2) {
    const double q1 = c1.value / df1;
    const double q2 = c2.value / df2;
    const double f = q1 / q2;
    if (positive_finite(q1) && positive_finite(q2) && positive_finite(f)) return f;
    const LogValue log_q1 = c1.log() - std::log(static_cast<LogValue>(df1));
    const LogValue log_q2 = c2.log() - std::log(static_cast<LogValue>(df2));
    return static_cast<double>(std::exp(log_q1 - log_q2));
}

// Student's t from a standard normal z and a chi-square variate: z / sqrt(c / df),
// in log space where c / df underflowed or overflowed.
inline double t_of(double z, const GammaDraw& c, double df) {
    const double q = c.value / df;
    if (positive_finite(q)) return z / std::sqrt(q);
    const LogValue log_q = c.log() - std::log(static_cast<LogValue>(df));
    const LogValue magnitude = std::exp(std::log(static_cast<LogValue>(std::fabs(z))) - 0.5L * log_q);
    return std::copysign(static_cast<double>(magnitude), z);
}

// Dirichlet from its gamma variates: each over their sum, or the same fractions
// in log space where a variate underflowed to 0 or the sum overflowed; the
// result then still sums to 1.
inline std::vector<double> dirichlet_of(const std::vector<GammaDraw>& g) {
    std::vector<double> out(g.size());
    double sum = 0.0;
    bool in_range = true;
    for (std::size_t i = 0; i < g.size(); ++i) {
        out[i] = g[i].value;
        sum += out[i];
        in_range = in_range && positive_finite(out[i]);
    }
    if (in_range && sum < HUGE_VAL) {
        for (double& s : out) s /= sum;
        return out;
    }
    std::vector<LogValue> logs(g.size());
    LogValue top = -HUGE_VALL;
    for (std::size_t i = 0; i < g.size(); ++i) {
        logs[i] = g[i].log();
        if (logs[i] > top) top = logs[i];
    }
    double total = 0.0;
    for (std::size_t i = 0; i < g.size(); ++i) {
        // The largest share is 1 before normalising, even where every logarithm is -inf.
        out[i] = logs[i] == top ? 1.0 : static_cast<double>(std::exp(logs[i] - top));
        total += out[i];
    }
    for (double& s : out) s /= total;
    return out;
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

// low + (high - low) * r, or, where the width overflows between finite bounds,
// the weighted form (1 - r) * low + r * high, which stays within [low, high].
inline double scale_unit(double low, double high, double r) {
    const double width = high - low;
    if (std::isinf(width) && std::isfinite(low) && std::isfinite(high)) return (1.0 - r) * low + r * high;
    return width * r + low;
}

}  // namespace detail
}  // namespace ostrel
