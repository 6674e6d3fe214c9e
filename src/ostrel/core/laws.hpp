// The distribution laws, each written once against a draw source, and the table
// that turns them into generator methods, free functions and Python functions.
//
// A source is the only thing that differs between the ways of calling a law:
// - the generator's methods draw normals with its kept Gaussian spare, round
//   poisson's normal approximation with std::round and speak of "lam" and "df";
// - the free functions draw normals without a spare, round by adding one half
//   and truncating, and speak of "lambda" and "degrees of freedom".
// A source has uniform(), normal(mu, sigma) (checking sigma), round_count(x)
// and a static `messages`.
#pragma once

#include <cmath>
#include <stdexcept>
#include <vector>

#include "draw_algorithms.hpp"

namespace ostrel {
namespace laws {

struct Messages {
    const char* lam;      // poisson: mean not positive
    const char* lam_max;  // poisson: mean beyond the normal approximation's range
    const char* chi_df;   // chi_square's own check (null: gamma's check serves)
    const char* t_df;     // student_t
    const char* f_df;     // f_distribution
};

// Largest mean the normal approximation of poisson accepts: mean plus any
// deviation the Box-Muller transform can produce stays well inside an int.
constexpr double POISSON_MAX_LAMBDA = 1e9;

constexpr const char* GAMMA_MESSAGE = "shape and scale must be > 0";

template <class S>
detail::GammaDraw unchecked_gamma_draw(S& s, double shape, double scale, detail::LogValue exact_shape) {
    auto uniform = [&s] { return s.uniform(); };
    auto normal = [&s] { return s.normal(0.0, 1.0); };
    return detail::gamma_draw(shape, scale, uniform, normal, exact_shape);
}

template <class S>
detail::GammaDraw gamma_draw(S& s, double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument(GAMMA_MESSAGE);
    return unchecked_gamma_draw(s, shape, scale, shape);
}

// Chi-square(df) as Gamma(df / 2, 2), for a df its law has already checked: any
// df > 0 draws, even one whose half underflows to 0 (the exact half is kept for
// the log space).
template <class S>
detail::GammaDraw chi_square_variate(S& s, double df) {
    return unchecked_gamma_draw(s, df * 0.5, 2.0, 0.5L * df);
}

// The generator's own chi_square has no message of its own: gamma's check serves.
template <class S>
detail::GammaDraw chi_square_draw(S& s, double df) {
    if (df <= 0) throw std::invalid_argument(S::messages.chi_df != nullptr ? S::messages.chi_df : GAMMA_MESSAGE);
    return chi_square_variate(s, df);
}

template <class S>
double exponential(S& s, double rate) {
    if (rate <= 0) throw std::invalid_argument("rate must be > 0");
    return detail::unit_exponential(s.uniform()) / rate;
}

template <class S>
double beta(S& s, double alpha, double beta) {
    if (alpha <= 0 || beta <= 0) throw std::invalid_argument("alpha and beta must be > 0");
    const detail::GammaDraw x = gamma_draw(s, alpha, 1.0);
    const detail::GammaDraw y = gamma_draw(s, beta, 1.0);
    return detail::beta_of(x, y);
}

template <class S>
double gamma(S& s, double shape, double scale) {
    return gamma_draw(s, shape, scale).value;
}

template <class S>
int poisson(S& s, double lam) {
    if (lam <= 0) throw std::invalid_argument(S::messages.lam);
    if (lam > POISSON_MAX_LAMBDA) throw std::invalid_argument(S::messages.lam_max);
    if (lam < 10) {
        auto uniform = [&s] { return s.uniform(); };
        return detail::poisson_small(lam, uniform);
    }
    return detail::poisson_count(S::round_count(s.normal(lam, std::sqrt(lam))));
}

template <class S>
double laplace(S& s, double loc, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    const double v = s.uniform() - 0.5;
    const double sign = v > 0 ? 1.0 : -1.0;
    return loc - scale * sign * std::log(1.0 - 2.0 * std::fabs(v));
}

template <class S>
double logistic(S& s, double loc, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    const double u = s.uniform();
    return loc + scale * std::log(u / (1.0 - u));
}

template <class S>
double lognormal(S& s, double mu, double sigma) {
    return std::exp(s.normal(mu, sigma));
}

template <class S>
double weibull(S& s, double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument("shape and scale must be > 0");
    return scale * std::pow(detail::unit_exponential(s.uniform()), 1.0 / shape);
}

template <class S>
double pareto(S& s, double alpha, double scale) {
    if (alpha <= 0 || scale <= 0) throw std::invalid_argument("alpha and scale must be > 0");
    return scale / std::pow(s.uniform(), 1.0 / alpha);
}

template <class S>
double chi_square(S& s, double df) {
    return chi_square_draw(s, df).value;
}

template <class S>
double student_t(S& s, double df) {
    if (df <= 0) throw std::invalid_argument(S::messages.t_df);
    const double z = s.normal(0.0, 1.0);
    const detail::GammaDraw c = chi_square_variate(s, df);
    return detail::t_of(z, c, df);
}

template <class S>
double f_distribution(S& s, double df1, double df2) {
    if (df1 <= 0 || df2 <= 0) throw std::invalid_argument(S::messages.f_df);
    const detail::GammaDraw c1 = chi_square_variate(s, df1);
    const detail::GammaDraw c2 = chi_square_variate(s, df2);
    return detail::f_of(c1, df1, c2, df2);
}

// Each element is checked just before its own draw.
template <class S>
std::vector<double> dirichlet(S& s, const std::vector<double>& alpha) {
    if (alpha.empty()) throw std::invalid_argument("alpha must not be empty");
    std::vector<detail::GammaDraw> draws;
    draws.reserve(alpha.size());
    for (const double a : alpha) {
        if (a <= 0) throw std::invalid_argument("all alpha values must be > 0");
        draws.push_back(gamma_draw(s, a, 1.0));
    }
    return detail::dirichlet_of(draws);
}

}  // namespace laws
}  // namespace ostrel

// Every law, in registration order, one row each:
//   X(result, name, C++ parameters, their names, module keywords, free keywords)
// The generator gets a method and ostrel::distributions a free function (taking
// the generator first) for each row. The keyword lists are the Python names and
// defaults of the module function and of the free function (after `rng`),
// spelled with OSTREL_KW, which only the binding layer defines; an empty list
// leaves the parameters positional. Generator methods are always positional.
#define OSTREL_LAWS(X)                                                                                            \
    X(double, exponential, (double rate), (rate), (OSTREL_KW(rate) = 1.0), (OSTREL_KW(rate) = 1.0))               \
    X(double, beta, (double alpha, double beta), (alpha, beta), (), (OSTREL_KW(alpha), OSTREL_KW(beta)))          \
    X(double, gamma, (double shape, double scale), (shape, scale), (OSTREL_KW(shape), OSTREL_KW(scale) = 1.0),    \
      (OSTREL_KW(shape), OSTREL_KW(scale) = 1.0))                                                                 \
    X(int, poisson, (double lam), (lam), (OSTREL_KW(lam) = 1.0), (OSTREL_KW(lambda) = 1.0))                       \
    X(double, laplace, (double loc, double scale), (loc, scale), (OSTREL_KW(loc) = 0.0, OSTREL_KW(scale) = 1.0),  \
      (OSTREL_KW(loc) = 0.0, OSTREL_KW(scale) = 1.0))                                                             \
    X(double, logistic, (double loc, double scale), (loc, scale), (OSTREL_KW(loc) = 0.0, OSTREL_KW(scale) = 1.0), \
      (OSTREL_KW(loc) = 0.0, OSTREL_KW(scale) = 1.0))                                                             \
    X(double, lognormal, (double mu, double sigma), (mu, sigma), (OSTREL_KW(mu) = 0.0, OSTREL_KW(sigma) = 1.0),   \
      (OSTREL_KW(mu) = 0.0, OSTREL_KW(sigma) = 1.0))                                                              \
    X(double, weibull, (double shape, double scale), (shape, scale), (OSTREL_KW(shape), OSTREL_KW(scale) = 1.0),  \
      (OSTREL_KW(shape), OSTREL_KW(scale) = 1.0))                                                                 \
    X(double, pareto, (double alpha, double scale), (alpha, scale), (OSTREL_KW(alpha), OSTREL_KW(scale) = 1.0),   \
      (OSTREL_KW(alpha), OSTREL_KW(scale) = 1.0))                                                                 \
    X(double, chi_square, (double df), (df), (OSTREL_KW(df)), (OSTREL_KW(df)))                                    \
    X(double, student_t, (double df), (df), (OSTREL_KW(df)), (OSTREL_KW(df)))                                     \
    X(double, f_distribution, (double df1, double df2), (df1, df2), (), (OSTREL_KW(df1), OSTREL_KW(df2)))         \
    X(std::vector<double>, dirichlet, (const std::vector<double>& alpha), (alpha), (), (OSTREL_KW(alpha)))

// Removes the parentheses around a parameter or argument list of the table.
#define OSTREL_UNPAREN(...) __VA_ARGS__
