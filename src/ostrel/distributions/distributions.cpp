// Free distribution functions: the same formulas as the generator's methods, but
// Gaussian values come from `normal` (no spare) and some messages differ.
#include "distributions.hpp"

#include <cmath>
#include <stdexcept>

#include "../core/draw_algorithms.hpp"

namespace ostrel {
namespace distributions {

double normal(OstrelCore& rng, double mu, double sigma) {
    if (sigma <= 0) throw std::invalid_argument("sigma must be > 0");
    const double u1 = rng.random();
    const double u2 = rng.random();
    return mu + sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(detail::TWO_PI * u2);
}

double exponential(OstrelCore& rng, double rate) { return rng.exponential(rate); }

namespace {
// A gamma variate of the free functions: normals without a spare.
detail::GammaDraw gamma_draw(OstrelCore& rng, double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument("shape and scale must be > 0");
    auto uniform = [&rng] { return rng.random(); };
    auto standard = [&rng] { return normal(rng, 0.0, 1.0); };
    return detail::gamma_draw(shape, scale, uniform, standard);
}

// chi_square's draw, checked as chi_square is: by gamma.
detail::GammaDraw chi_square_draw(OstrelCore& rng, double df) { return gamma_draw(rng, df * 0.5, 2.0); }
}  // namespace

double gamma(OstrelCore& rng, double shape, double scale) { return gamma_draw(rng, shape, scale).value; }

double beta(OstrelCore& rng, double alpha, double beta) {
    if (alpha <= 0 || beta <= 0) throw std::invalid_argument("alpha and beta must be > 0");
    const detail::GammaDraw x = gamma_draw(rng, alpha, 1.0);
    const detail::GammaDraw y = gamma_draw(rng, beta, 1.0);
    return detail::beta_of(x, y);
}

int poisson(OstrelCore& rng, double lambda) {
    if (lambda <= 0) throw std::invalid_argument("lambda must be > 0");
    if (lambda > POISSON_MAX_LAMBDA) throw std::invalid_argument("lambda must be <= 1e9");
    if (lambda < 10) {
        auto uniform = [&rng] { return rng.random(); };
        return detail::poisson_small(lambda, uniform);
    }
    // Rounds by adding one half and truncating.
    return detail::poisson_count(std::trunc(normal(rng, lambda, std::sqrt(lambda)) + 0.5));
}

double laplace(OstrelCore& rng, double loc, double scale) { return rng.laplace(loc, scale); }

double logistic(OstrelCore& rng, double loc, double scale) { return rng.logistic(loc, scale); }

double weibull(OstrelCore& rng, double shape, double scale) { return rng.weibull(shape, scale); }

double pareto(OstrelCore& rng, double alpha, double scale) { return rng.pareto(alpha, scale); }

double student_t(OstrelCore& rng, double df) {
    if (df <= 0) throw std::invalid_argument("degrees of freedom must be > 0");
    const double z = normal(rng, 0.0, 1.0);
    const detail::GammaDraw c = chi_square_draw(rng, df);
    return detail::t_of(z, c, df);
}

double f_distribution(OstrelCore& rng, double df1, double df2) {
    if (df1 <= 0 || df2 <= 0) throw std::invalid_argument("degrees of freedom must be > 0");
    const detail::GammaDraw c1 = chi_square_draw(rng, df1);
    const detail::GammaDraw c2 = chi_square_draw(rng, df2);
    return detail::f_of(c1, df1, c2, df2);
}

std::vector<double> dirichlet(OstrelCore& rng, const std::vector<double>& alpha) {
    if (alpha.empty()) throw std::invalid_argument("alpha must not be empty");
    std::vector<detail::GammaDraw> draws;
    draws.reserve(alpha.size());
    for (const double a : alpha) {
        if (a <= 0) throw std::invalid_argument("all alpha values must be > 0");
        draws.push_back(gamma_draw(rng, a, 1.0));
    }
    return detail::dirichlet_of(draws);
}

}  // namespace distributions
}  // namespace ostrel
