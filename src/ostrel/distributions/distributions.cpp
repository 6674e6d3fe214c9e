// Free distribution functions: the same formulas as the generator's methods, but
// Gaussian values come from `normal` (no spare) and some messages differ.
#include "distributions.hpp"

#include <climits>
#include <cmath>
#include <stdexcept>

namespace ostrel {
namespace distributions {

namespace {
constexpr double TWO_PI = 6.283185307179586;
constexpr double ONE_THIRD = 0.3333333333333333;
}  // namespace

double normal(OstrelCore& rng, double mu, double sigma) {
    if (sigma <= 0) throw std::invalid_argument("sigma must be > 0");
    const double u1 = rng.random();
    const double u2 = rng.random();
    return mu + sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(TWO_PI * u2);
}

double exponential(OstrelCore& rng, double rate) {
    if (rate <= 0) throw std::invalid_argument("rate must be > 0");
    return -std::log(1.0 - rng.random()) / rate;
}

double gamma(OstrelCore& rng, double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument("shape and scale must be > 0");
    if (shape < 1) {
        double x = 0.0;
        double y = 0.0;
        do {
            const double u = rng.random();
            const double v = rng.random();
            x = std::pow(u, 1.0 / shape);
            y = std::pow(v, 1.0 / (1.0 - shape));
        } while (x + y > 1.0);
        // x/(x+y) is Beta(shape, 1 - shape); times a Gamma(1) variate it is Gamma(shape).
        return gamma(rng, 1.0, 1.0) * (x / (x + y)) * scale;
    }
    const double d = shape - ONE_THIRD;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        const double z = normal(rng, 0.0, 1.0);
        double v = 1.0 + c * z;
        if (v <= 0) continue;
        v = v * v * v;
        const double u = rng.random();
        if (u < 1.0 - 0.0331 * (z * z) * (z * z)) return d * v * scale;
        const double log_u = std::log(u);
        if (log_u < 0.5 * z * z + d * (1.0 - v + std::log(v))) return d * v * scale;
    }
}

double beta(OstrelCore& rng, double alpha, double beta) {
    if (alpha <= 0 || beta <= 0) throw std::invalid_argument("alpha and beta must be > 0");
    const double x = gamma(rng, alpha, 1.0);
    const double y = gamma(rng, beta, 1.0);
    return x / (x + y);
}

int poisson(OstrelCore& rng, double lambda) {
    if (lambda <= 0) throw std::invalid_argument("lambda must be > 0");
    if (lambda > POISSON_MAX_LAMBDA) throw std::invalid_argument("lambda must be <= 1e9");
    if (lambda < 10) {
        const double L = std::exp(-lambda);
        int k = 0;
        double p = 1.0;
        while (p > L) {
            p *= rng.random();
            ++k;
        }
        // A lambda so small that exp(-lambda) is 1.0 makes no draw: the count is 0.
        return k == 0 ? 0 : k - 1;
    }
    const double x = normal(rng, lambda, std::sqrt(lambda)) + 0.5;
    if (!(x >= 0)) return 0;
    // Only an infinite deviate (a unit draw of exactly 0) can get here.
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(x);
}

double laplace(OstrelCore& rng, double loc, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    const double t = rng.random() - 0.5;
    const double s = t > 0 ? 1.0 : -1.0;
    return loc - s * scale * std::log(1.0 - 2.0 * std::fabs(t));
}

double logistic(OstrelCore& rng, double loc, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    const double u = rng.random();
    return loc + scale * std::log(u / (1.0 - u));
}

double weibull(OstrelCore& rng, double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument("shape and scale must be > 0");
    return scale * std::pow(-std::log(1.0 - rng.random()), 1.0 / shape);
}

double pareto(OstrelCore& rng, double alpha, double scale) {
    if (alpha <= 0 || scale <= 0) throw std::invalid_argument("alpha and scale must be > 0");
    return scale / std::pow(rng.random(), 1.0 / alpha);
}

double student_t(OstrelCore& rng, double df) {
    if (df <= 0) throw std::invalid_argument("degrees of freedom must be > 0");
    const double z = normal(rng, 0.0, 1.0);
    const double c = chi_square(rng, df);
    return z / std::sqrt(c / df);
}

double f_distribution(OstrelCore& rng, double df1, double df2) {
    if (df1 <= 0 || df2 <= 0) throw std::invalid_argument("degrees of freedom must be > 0");
    const double c1 = chi_square(rng, df1);
    const double c2 = chi_square(rng, df2);
    return (c1 / df1) / (c2 / df2);
}

std::vector<double> dirichlet(OstrelCore& rng, const std::vector<double>& alpha) {
    if (alpha.empty()) throw std::invalid_argument("alpha must not be empty");
    std::vector<double> result;
    result.reserve(alpha.size());
    double sum = 0.0;
    for (const double a : alpha) {
        if (a <= 0) throw std::invalid_argument("all alpha values must be > 0");
        const double g = gamma(rng, a, 1.0);
        result.push_back(g);
        sum += g;
    }
    for (double& x : result) x /= sum;
    return result;
}

}  // namespace distributions
}  // namespace ostrel
