// Free distribution functions: each validates its parameters, then draws one
// value (dirichlet: one vector) from a caller's generator. The rest of the library
// draws through these; `normal` uses two uniforms per value and keeps no spare.
#pragma once

#include <cmath>
#include <vector>

#include "../core/draw_algorithms.hpp"
#include "../core/ostrel_core.hpp"

namespace ostrel {
namespace distributions {

double normal(OstrelCore& rng, double mu, double sigma);

inline double uniform(OstrelCore& rng, double low, double high) {
    return detail::scale_unit(low, high, rng.random());
}

double exponential(OstrelCore& rng, double rate);
double beta(OstrelCore& rng, double alpha, double beta);
double gamma(OstrelCore& rng, double shape, double scale);
int poisson(OstrelCore& rng, double lambda);
double laplace(OstrelCore& rng, double loc, double scale);
double logistic(OstrelCore& rng, double loc, double scale);

inline double lognormal(OstrelCore& rng, double mu, double sigma) {
    return std::exp(normal(rng, mu, sigma));
}

double weibull(OstrelCore& rng, double shape, double scale);
double pareto(OstrelCore& rng, double alpha, double scale);

// No check of its own: df <= 0 fails inside gamma.
inline double chi_square(OstrelCore& rng, double df) { return gamma(rng, df * 0.5, 2.0); }

double student_t(OstrelCore& rng, double df);
double f_distribution(OstrelCore& rng, double df1, double df2);
std::vector<double> dirichlet(OstrelCore& rng, const std::vector<double>& alpha);

}  // namespace distributions
}  // namespace ostrel
