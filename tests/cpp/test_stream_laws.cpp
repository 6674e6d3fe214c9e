// NumPy's laws in the stream's bulk draws: each law's values against its exact
// distribution (chi-square over bins of equal probability from the exact cdf, or over
// the exact pmf) at a parameter in every regime of its algorithm, on one thread and
// split over three; the special cases exactly; and the pieces of the rejection
// methods that the fit alone would see only faintly (the binomial squeeze, Stirling's
// tail).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/core/batch_fill.hpp"
#include "ostrel/stream/stream_draws.hpp"
#include "ostrel/stream/stream_laws.hpp"
#include "ostrel/stream/word_buffer.hpp"

namespace ostrel {
namespace {

using Law = StreamDraw::Law;
using Element = StreamDraw::Element;

// ---- exact distribution functions (continued fractions as in Numerical Recipes, 6.2 and 6.4) ----

constexpr double TINY = 1e-300;

// The regularized incomplete gamma functions P(a, x) and Q(a, x) = 1 - P(a, x), each
// computed where it does not cancel.
std::pair<double, double> gamma_pq(double a, double x) {
    if (x <= 0.0) return {0.0, 1.0};
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    if (x < a + 1.0) {
        double ap = a, term = 1.0 / a, sum = term;
        for (int n = 0; n < 100000 && std::fabs(term) > std::fabs(sum) * 1e-17; ++n) {
            ap += 1.0;
            term *= x / ap;
            sum += term;
        }
        const double p = sum * front;
        return {p, 1.0 - p};
    }
    double b = x + 1.0 - a, c = 1.0 / TINY, d = 1.0 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < TINY) d = TINY;
        c = b + an / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    const double q = front * h;
    return {1.0 - q, q};
}

double beta_fraction(double a, double b, double x) {
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0, d = 1.0 - qab * x / qap;
    if (std::fabs(d) < TINY) d = TINY;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m < 100000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < TINY) d = TINY;
        c = 1.0 + aa / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < TINY) d = TINY;
        c = 1.0 + aa / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    return h;
}

// The regularized incomplete beta function I_x(a, b).
double beta_cdf(double x, double a, double b) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
    return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

double gamma_cdf(double x, double shape) { return gamma_pq(shape, x).first; }

double student_t_cdf(double t, double df) {
    const double tail = 0.5 * beta_cdf(df / (df + t * t), 0.5 * df, 0.5);
    return t > 0.0 ? 1.0 - tail : tail;
}

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The inverse Gaussian of mean m and shape l: Phi(sqrt(l / x) (x / m - 1)) +
// exp(2 l / m) Phi(-sqrt(l / x) (x / m + 1)).
double wald_cdf(double x, double m, double l) {
    const double root = std::sqrt(l / x);
    return normal_cdf(root * (x / m - 1.0)) + std::exp(2.0 * l / m) * normal_cdf(-root * (x / m + 1.0));
}

// The von Mises law of mu and kappa on [-pi, pi]: a table of its distribution function,
// Simpson's rule on 2^20 intervals of exp(kappa (cos(x - mu) - 1)) (with cos - 1 as
// -2 sin^2 of half the angle), made at the first call.
std::function<double(double)> vonmises_cdf(double mu, double kappa) {
    constexpr int N = 1 << 20;
    const double h = 2.0 * M_PI / N;
    const auto density = [mu, kappa](double x) {
        const double half = std::sin(0.5 * (x - mu));
        return std::exp(-2.0 * kappa * half * half);
    };
    const auto simpson = [density](double a, double b) {
        return (b - a) / 6.0 * (density(a) + 4.0 * density(0.5 * (a + b)) + density(b));
    };
    auto table = std::make_shared<std::vector<double>>();
    return [=](double x) {
        if (table->empty()) {
            table->resize(N + 1, 0.0);
            for (int i = 0; i < N; ++i) (*table)[i + 1] = (*table)[i] + simpson(-M_PI + i * h, -M_PI + (i + 1) * h);
        }
        if (x <= -M_PI) return 0.0;
        if (x >= M_PI) return 1.0;
        const int i = std::min(N - 1, static_cast<int>((x + M_PI) / h));
        const double start = -M_PI + i * h;
        return ((*table)[i] + simpson(start, x)) / (*table)[N];
    };
}

// NumPy's law above kappa 1e6: a normal of mean mu and deviation sd, moved by 2 pi once
// from past pi (|mu| < pi, and the normal's mass below -pi negligible).
double wrapped_normal_cdf(double x, double mu, double sd) {
    const double below = normal_cdf((std::min(x, M_PI) - mu) / sd);
    return below + std::max(0.0, normal_cdf((x + 2.0 * M_PI - mu) / sd) - normal_cdf((M_PI - mu) / sd));
}

// The point the chi-square law of `df` degrees of freedom exceeds with probability `p`.
double chi_square_critical(double df, double p) {
    double lo = 0.0, hi = df + 100.0 * std::sqrt(df) + 200.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (gamma_pq(0.5 * df, 0.5 * mid).second > p ? lo : hi) = mid;
    }
    return hi;
}

// Each fit fails by chance with probability below 1e-9: its statistic is compared with
// the chi-square law's 1e-10 point, and with at least 10^3 values expected in every bin
// the multinomial's tail there is within a small factor of the chi-square law's.
constexpr double FIT_TAIL = 1e-10;
constexpr std::size_t FIT_VALUES = 1000000;

double chi_square_statistic(const std::vector<double>& observed, const std::vector<double>& expected) {
    double statistic = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double d = observed[i] - expected[i];
        statistic += d * d / expected[i];
    }
    return statistic;
}

TEST(StreamLawsFit, TheExactDistributionFunctionsMatchTheirClosedForms) {
    for (const double x : {0.01, 0.3, 1.0, 2.0, 7.5, 30.0}) {
        EXPECT_NEAR(gamma_cdf(x, 1.0), -std::expm1(-x), 1e-14) << x;
        EXPECT_NEAR(gamma_cdf(x, 0.5), std::erf(std::sqrt(x)), 1e-14) << x;
        EXPECT_NEAR(gamma_cdf(x, 2.0), 1.0 - (1.0 + x) * std::exp(-x), 1e-14) << x;
    }
    for (const double x : {0.001, 0.2, 0.5, 0.77, 0.999}) {
        EXPECT_NEAR(beta_cdf(x, 0.3, 1.0), std::pow(x, 0.3), 1e-14) << x;
        EXPECT_NEAR(beta_cdf(x, 1.0, 4.5), 1.0 - std::pow(1.0 - x, 4.5), 1e-14) << x;
        EXPECT_NEAR(beta_cdf(x, 2.0, 3.0), x * x * (6.0 - 8.0 * x + 3.0 * x * x), 1e-14) << x;
    }
    EXPECT_NEAR(student_t_cdf(2.0, 1.0), 0.5 + std::atan(2.0) / M_PI, 1e-14);
    EXPECT_NEAR(student_t_cdf(-0.7, 2.0), 0.5 + -0.7 / (2.0 * std::sqrt(2.0 + 0.49)), 1e-14);
    // Two degrees of freedom: the exponential of mean 2; one: the square of a normal.
    EXPECT_NEAR(chi_square_critical(2.0, FIT_TAIL), -2.0 * std::log(FIT_TAIL), 1e-9);
    EXPECT_NEAR(chi_square_critical(1.0, 1e-9), std::pow(6.1094102, 2), 1e-4);
}

// ---- continuous laws: bins of equal probability ----

struct ContinuousCase {
    const char* name;
    StreamDraw draw;
    std::function<double(double)> cdf;
    double lo, hi;  // below and above every quantile the bins need
};

StreamDraw law(Law law, double a = 0.0, double b = 1.0, double c = 0.0, Element element = Element::f64) {
    StreamDraw d;
    d.law = law;
    d.element = element;
    d.a = a;
    d.b = b;
    d.c = c;
    d.standard = false;
    return d;
}

// x with cdf(x) = p: bisection, geometric on a positive bracket.
double quantile(const ContinuousCase& c, double p) {
    double lo = c.lo, hi = c.hi;
    for (int i = 0; i < 400; ++i) {
        const double mid = lo > 0.0 ? std::exp(0.5 * (std::log(lo) + std::log(hi))) : 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (c.cdf(mid) < p ? lo : hi) = mid;
    }
    return hi;
}

constexpr int BINS = 100;

// The fit of `values` to the law of `c` over BINS bins of equal probability: the
// chi-square statistic and its critical value.
std::pair<double, double> continuous_fit(const ContinuousCase& c, const std::vector<double>& values) {
    std::vector<double> cuts;
    for (int j = 1; j < BINS; ++j) cuts.push_back(quantile(c, static_cast<double>(j) / BINS));
    std::vector<double> observed(BINS, 0.0);
    for (const double x : values) observed[std::upper_bound(cuts.begin(), cuts.end(), x) - cuts.begin()] += 1.0;
    const std::vector<double> expected(BINS, static_cast<double>(values.size()) / BINS);
    return {chi_square_statistic(observed, expected), chi_square_critical(BINS - 1, FIT_TAIL)};
}

std::vector<double> draw_values(const StreamDraw& d, std::size_t n) {
    std::vector<double> values(n);
    if (d.element == Element::f32) {
        std::vector<float> floats(n + 1, -7.0f);
        draw_fresh_stream(d, floats.data(), n, false);
        EXPECT_EQ(floats[n], -7.0f);  // nothing past the end
        std::copy_n(floats.begin(), n, values.begin());
    } else {
        values.push_back(-7.0);
        draw_fresh_stream(d, values.data(), n, false);
        EXPECT_EQ(values[n], -7.0);
        values.pop_back();
    }
    return values;
}

// Pairs of consecutive values that occur again elsewhere: thousands when two stretches
// of output share words; by chance, for doubles of more than 40 random bits each, a
// pair recurs with probability below 10^12 * 2^-80 < 1e-12.
std::size_t repeated_pairs(const std::vector<double>& values) {
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) pairs.emplace_back(values[i], values[i + 1]);
    std::sort(pairs.begin(), pairs.end());
    return static_cast<std::size_t>(pairs.end() - std::unique(pairs.begin(), pairs.end()));
}

class ContinuousLaws : public ::testing::TestWithParam<std::tuple<ContinuousCase, std::size_t>> {
protected:
    void SetUp() override { set_threads(std::get<1>(GetParam())); }
    void TearDown() override { set_threads(1); }
};

TEST_P(ContinuousLaws, ValuesFollowTheLaw) {
    const ContinuousCase& c = std::get<0>(GetParam());
    const std::vector<double> values = draw_values(c.draw, FIT_VALUES);
    const auto [statistic, critical] = continuous_fit(c, values);
    EXPECT_LT(statistic, critical) << c.name;
    if (std::get<1>(GetParam()) > 1 && c.draw.element == Element::f64) {
        EXPECT_EQ(repeated_pairs(values), 0u) << c.name;
    }
}

const double INF = HUGE_VAL;

const ContinuousCase CONTINUOUS[] = {
    {"normal", law(Law::normal, 1.0, 2.0), [](double x) { return normal_cdf((x - 1.0) / 2.0); }, -100, 100},
    {"exponential", law(Law::exponential, 0.0, 3.0), [](double x) { return -std::expm1(-x / 3.0); }, 1e-300, 1e3},
    // Shape below 1 (boosted), 1 (the exponential), above 1, far above, and float32.
    {"gamma_0_05", law(Law::gamma, 0.05), [](double x) { return gamma_cdf(x, 0.05); }, 1e-300, 1e3},
    {"gamma_0_3", law(Law::gamma, 0.3, 2.0), [](double x) { return gamma_cdf(x / 2.0, 0.3); }, 1e-300, 1e3},
    {"gamma_1", law(Law::gamma, 1.0, 0.5), [](double x) { return gamma_cdf(x / 0.5, 1.0); }, 1e-300, 1e3},
    {"gamma_2_5", law(Law::gamma, 2.5, 3.0), [](double x) { return gamma_cdf(x / 3.0, 2.5); }, 1e-300, 1e3},
    {"gamma_400", law(Law::gamma, 400.0), [](double x) { return gamma_cdf(x, 400.0); }, 1e-300, 1e4},
    {"standard_gamma_2_float32", law(Law::gamma, 2.0, 1.0, 0.0, Element::f32),
     [](double x) { return gamma_cdf(x, 2.0); }, 1e-300, 1e3},
    {"standard_gamma_0_5_float32", law(Law::gamma, 0.5, 1.0, 0.0, Element::f32),
     [](double x) { return gamma_cdf(x, 0.5); }, 1e-300, 1e3},
    {"chisquare_1", law(Law::chisquare, 1.0), [](double x) { return gamma_cdf(x / 2.0, 0.5); }, 1e-300, 1e3},
    {"chisquare_7", law(Law::chisquare, 7.0), [](double x) { return gamma_cdf(x / 2.0, 3.5); }, 1e-300, 1e3},
    // Johnk's method (both at most 1), two gammas (one or both above 1).
    {"beta_0_5_0_5", law(Law::beta, 0.5, 0.5), [](double x) { return beta_cdf(x, 0.5, 0.5); }, 0, 1},
    {"beta_0_2_0_9", law(Law::beta, 0.2, 0.9), [](double x) { return beta_cdf(x, 0.2, 0.9); }, 1e-300, 1},
    {"beta_1_1", law(Law::beta, 1.0, 1.0), [](double x) { return x; }, 0, 1},
    {"beta_2_3", law(Law::beta, 2.0, 3.0), [](double x) { return beta_cdf(x, 2.0, 3.0); }, 0, 1},
    {"beta_0_4_6", law(Law::beta, 0.4, 6.0), [](double x) { return beta_cdf(x, 0.4, 6.0); }, 1e-300, 1},
    {"standard_t_1", law(Law::standard_t, 1.0), [](double x) { return student_t_cdf(x, 1.0); }, -1e9, 1e9},
    {"standard_t_5", law(Law::standard_t, 5.0), [](double x) { return student_t_cdf(x, 5.0); }, -1e4, 1e4},
    {"standard_t_1_5", law(Law::standard_t, 1.5), [](double x) { return student_t_cdf(x, 1.5); }, -1e9, 1e9},
    {"f_3_7", law(Law::f, 3.0, 7.0), [](double x) { return beta_cdf(3.0 * x / (3.0 * x + 7.0), 1.5, 3.5); }, 1e-300,
     1e9},
    {"f_0_8_20", law(Law::f, 0.8, 20.0), [](double x) { return beta_cdf(0.8 * x / (0.8 * x + 20.0), 0.4, 10.0); },
     1e-300, 1e9},
    {"lognormal", law(Law::lognormal, 0.5, 0.8), [](double x) { return normal_cdf((std::log(x) - 0.5) / 0.8); }, 1e-300,
     1e6},
    {"logistic", law(Law::logistic, 1.0, 2.0), [](double x) { return 1.0 / (1.0 + std::exp(-(x - 1.0) / 2.0)); }, -1e3,
     1e3},
    {"laplace", law(Law::laplace, -1.0, 0.5),
     [](double x) { return x < -1.0 ? 0.5 * std::exp((x + 1.0) / 0.5) : 1.0 - 0.5 * std::exp(-(x + 1.0) / 0.5); }, -1e3,
     1e3},
    {"gumbel", law(Law::gumbel, 2.0, 3.0), [](double x) { return std::exp(-std::exp(-(x - 2.0) / 3.0)); }, -1e3, 1e3},
    {"weibull_0_7", law(Law::weibull, 0.7), [](double x) { return -std::expm1(-std::pow(x, 0.7)); }, 1e-300, 1e6},
    {"weibull_3", law(Law::weibull, 3.0), [](double x) { return -std::expm1(-std::pow(x, 3.0)); }, 1e-300, 1e3},
    {"pareto", law(Law::pareto, 2.5), [](double x) { return 1.0 - std::pow(1.0 + x, -2.5); }, 1e-300, 1e9},
    {"power_0_4", law(Law::power, 0.4), [](double x) { return std::pow(x, 0.4); }, 1e-300, 1},
    {"power_3", law(Law::power, 3.0), [](double x) { return x * x * x; }, 1e-300, 1},
    {"rayleigh", law(Law::rayleigh, 0.0, 2.0), [](double x) { return -std::expm1(-x * x / 8.0); }, 1e-300, 1e3},
    {"standard_cauchy", law(Law::standard_cauchy), [](double x) { return 0.5 + std::atan(x) / M_PI; }, -1e9, 1e9},
    // Wald: the square of the normal mostly below 2 scale / mean (t < 1), mostly above, and
    // far above, where the smaller root is all but every value.
    {"wald_1_10", law(Law::wald, 1.0, 10.0), [](double x) { return wald_cdf(x, 1.0, 10.0); }, 1e-300, 1e3},
    {"wald_2_3", law(Law::wald, 2.0, 3.0), [](double x) { return wald_cdf(x, 2.0, 3.0); }, 1e-300, 1e4},
    {"wald_3_1e_6", law(Law::wald, 3.0, 1e-6), [](double x) { return wald_cdf(x, 3.0, 1e-6); }, 1e-300, 1e9},
    // Von Mises: uniform below kappa 1e-8; Best and Fisher's rejection from the bottom of
    // its range to the top, mu wrapping the angles past pi for kappa 4; NumPy's normal
    // above 1e6, once with its wrap past pi.
    {"vonmises_1e_9", law(Law::vonmises, 2.0, 1e-9), [](double x) { return (x + M_PI) / (2.0 * M_PI); }, -M_PI, M_PI},
    {"vonmises_1e_5", law(Law::vonmises, 2.0, 1e-5), vonmises_cdf(2.0, 1e-5), -M_PI, M_PI},
    {"vonmises_0_5", law(Law::vonmises, -1.0, 0.5), vonmises_cdf(-1.0, 0.5), -M_PI, M_PI},
    {"vonmises_4", law(Law::vonmises, 3.0, 4.0), vonmises_cdf(3.0, 4.0), -M_PI, M_PI},
    {"vonmises_1000", law(Law::vonmises, 1.5, 1e3), vonmises_cdf(1.5, 1e3), -M_PI, M_PI},
    {"vonmises_1e6", law(Law::vonmises, -3.14, 1e6), vonmises_cdf(-3.14, 1e6), -M_PI, M_PI},
    {"vonmises_4e6", law(Law::vonmises, 0.5, 4e6), [](double x) { return normal_cdf((x - 0.5) * 2000.0); }, -M_PI,
     M_PI},
    {"vonmises_4e6_wrapped", law(Law::vonmises, M_PI - 1e-3, 4e6),
     [](double x) { return wrapped_normal_cdf(x, M_PI - 1e-3, 5e-4); }, -M_PI, M_PI},
    {"triangular", law(Law::triangular, -1.0, 0.5, 3.0),
     [](double x) { return x < 0.5 ? (x + 1.0) * (x + 1.0) / 6.0 : 1.0 - (3.0 - x) * (3.0 - x) / 10.0; }, -1, 3},
    {"triangular_mode_left", law(Law::triangular, 0.0, 0.0, 2.0), [](double x) { return 1.0 - (2 - x) * (2 - x) / 4; },
     0, 2},
    {"triangular_mode_right", law(Law::triangular, 0.0, 2.0, 2.0), [](double x) { return x * x / 4; }, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(StreamLaws, ContinuousLaws,
                         ::testing::Combine(::testing::ValuesIn(CONTINUOUS), ::testing::Values(1, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_threads_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---- counts: the exact pmf ----

struct CountCase {
    const char* name;
    StreamDraw draw;
    std::function<double(std::int64_t)> log_pmf;
    std::int64_t first;  // the least value of the support
};

StreamDraw count_law(Law law, double a, double b = 1.0, std::int64_t trials = 0) {
    StreamDraw d = ::ostrel::law(law, a, b);
    d.element = Element::u64;
    d.trials = trials;
    return d;
}

double log_poisson(double lam, std::int64_t k) {
    return static_cast<double>(k) * std::log(lam) - lam - std::lgamma(static_cast<double>(k) + 1.0);
}

double log_binomial(std::int64_t n, double p, std::int64_t k) {
    const double nd = static_cast<double>(n), kd = static_cast<double>(k);
    return std::lgamma(nd + 1.0) - std::lgamma(kd + 1.0) - std::lgamma(nd - kd + 1.0) + kd * std::log(p) +
           (nd - kd) * std::log1p(-p);
}

double log_negative_binomial(double n, double p, std::int64_t k) {
    const double kd = static_cast<double>(k);
    return std::lgamma(kd + n) - std::lgamma(n) - std::lgamma(kd + 1.0) + n * std::log(p) + kd * std::log1p(-p);
}

double log_logseries(double p, std::int64_t k) {
    const double kd = static_cast<double>(k);
    return kd * std::log(p) - std::log(kd) - std::log(-std::log1p(-p));
}

// Riemann's zeta(a) for a > 1: the sum to 99 and the Euler-Maclaurin tail from 100 (its
// first term left out below 1e-15).
double zeta(double a) {
    double sum = 0.0;
    for (int k = 1; k < 100; ++k) sum += std::pow(k, -a);
    const double n = 100.0;
    return sum + std::pow(n, 1.0 - a) / (a - 1.0) + 0.5 * std::pow(n, -a) + a / 12.0 * std::pow(n, -a - 1.0) -
           a * (a + 1.0) * (a + 2.0) / 720.0 * std::pow(n, -a - 3.0);
}

// Values merged, in order, into bins of probability 1/200 at least; the last bin is
// the whole upper tail. Each bin then expects 5000 of the 10^6 values at least.
constexpr double COUNT_BIN = 1.0 / 200.0;

class CountLaws : public ::testing::TestWithParam<std::tuple<CountCase, std::size_t>> {
protected:
    void SetUp() override { set_threads(std::get<1>(GetParam())); }
    void TearDown() override { set_threads(1); }
};

TEST_P(CountLaws, ValuesFollowTheLaw) {
    const CountCase& c = std::get<0>(GetParam());
    std::vector<std::int64_t> values(FIT_VALUES + 1, -7);
    draw_fresh_stream(c.draw, values.data(), FIT_VALUES, false);
    EXPECT_EQ(values[FIT_VALUES], -7);
    values.pop_back();

    std::vector<std::int64_t> starts;  // bin i holds values starts[i] .. starts[i + 1] - 1
    std::vector<double> probability;
    double bin = 0.0, total = 0.0;
    starts.push_back(c.first);
    for (std::int64_t k = c.first; 1.0 - total > COUNT_BIN; ++k) {
        const double p = std::exp(c.log_pmf(k));
        bin += p;
        total += p;
        if (bin >= COUNT_BIN && 1.0 - total > COUNT_BIN) {
            probability.push_back(bin);
            starts.push_back(k + 1);
            bin = 0.0;
        }
    }
    probability.push_back(1.0 - (total - bin));  // the last bin: the rest of the law
    ASSERT_GE(probability.size(), 2u) << c.name;

    std::vector<double> observed(probability.size(), 0.0);
    for (const std::int64_t v : values) {
        ASSERT_GE(v, c.first) << c.name;
        observed[std::upper_bound(starts.begin(), starts.end(), v) - starts.begin() - 1] += 1.0;
    }
    std::vector<double> expected;
    for (const double p : probability) expected.push_back(p * static_cast<double>(values.size()));
    const double critical = chi_square_critical(static_cast<double>(probability.size() - 1), FIT_TAIL);
    EXPECT_LT(chi_square_statistic(observed, expected), critical)
        << c.name << " over " << probability.size() << " bins";
}

const CountCase COUNTS[] = {
    // Poisson by the table (up to a mean just below 10) and by PTRS (from 10).
    {"poisson_0_5", count_law(Law::poisson, 0.5), [](std::int64_t k) { return log_poisson(0.5, k); }, 0},
    {"poisson_4", count_law(Law::poisson, 4.0), [](std::int64_t k) { return log_poisson(4.0, k); }, 0},
    {"poisson_9_99", count_law(Law::poisson, 9.99), [](std::int64_t k) { return log_poisson(9.99, k); }, 0},
    {"poisson_10", count_law(Law::poisson, 10.0), [](std::int64_t k) { return log_poisson(10.0, k); }, 0},
    {"poisson_37_5", count_law(Law::poisson, 37.5), [](std::int64_t k) { return log_poisson(37.5, k); }, 0},
    {"poisson_20000", count_law(Law::poisson, 2e4), [](std::int64_t k) { return log_poisson(2e4, k); }, 0},
    // Binomial by the table (n min(p, 1 - p) below 10) and by BTRD, each also for p > 1/2.
    {"binomial_10_0_3", count_law(Law::binomial, 0.3, 1.0, 10), [](std::int64_t k) { return log_binomial(10, 0.3, k); },
     0},
    {"binomial_1_0_5", count_law(Law::binomial, 0.5, 1.0, 1), [](std::int64_t k) { return log_binomial(1, 0.5, k); },
     0},
    {"binomial_100000_0_00009", count_law(Law::binomial, 9e-5, 1.0, 100000),
     [](std::int64_t k) { return log_binomial(100000, 9e-5, k); }, 0},
    {"binomial_12_0_8", count_law(Law::binomial, 0.8, 1.0, 12), [](std::int64_t k) { return log_binomial(12, 0.8, k); },
     0},
    {"binomial_20_0_5", count_law(Law::binomial, 0.5, 1.0, 20), [](std::int64_t k) { return log_binomial(20, 0.5, k); },
     0},
    {"binomial_100_0_3", count_law(Law::binomial, 0.3, 1.0, 100),
     [](std::int64_t k) { return log_binomial(100, 0.3, k); }, 0},
    {"binomial_200000_0_4", count_law(Law::binomial, 0.4, 1.0, 200000),
     [](std::int64_t k) { return log_binomial(200000, 0.4, k); }, 0},
    {"binomial_300_0_9", count_law(Law::binomial, 0.9, 1.0, 300),
     [](std::int64_t k) { return log_binomial(300, 0.9, k); }, 0},
    {"geometric_0_3", count_law(Law::geometric, 0.3),
     [](std::int64_t k) { return static_cast<double>(k - 1) * std::log1p(-0.3) + std::log(0.3); }, 1},
    {"geometric_0_01", count_law(Law::geometric, 0.01),
     [](std::int64_t k) { return static_cast<double>(k - 1) * std::log1p(-0.01) + std::log(0.01); }, 1},
    {"geometric_0_9", count_law(Law::geometric, 0.9),
     [](std::int64_t k) { return static_cast<double>(k - 1) * std::log1p(-0.9) + std::log(0.9); }, 1},
    // Means of the poisson below 10 (multiplication) and above (PTRS) in one law.
    {"negative_binomial_5_0_5", count_law(Law::negative_binomial, 5.0, 0.5),
     [](std::int64_t k) { return log_negative_binomial(5.0, 0.5, k); }, 0},
    {"negative_binomial_3_5_0_1", count_law(Law::negative_binomial, 3.5, 0.1),
     [](std::int64_t k) { return log_negative_binomial(3.5, 0.1, k); }, 0},
    {"negative_binomial_0_5_0_3", count_law(Law::negative_binomial, 0.5, 0.3),
     [](std::int64_t k) { return log_negative_binomial(0.5, 0.3, k); }, 0},
    // Zipf by the ziggurat's exponential (its mass past 2^63 below 1e-9 of the law).
    {"zipf_2", count_law(Law::zipf, 2.0),
     [](std::int64_t k) { return -2.0 * std::log(static_cast<double>(k)) - std::log(zeta(2.0)); }, 1},
    {"zipf_1_5", count_law(Law::zipf, 1.5),
     [](std::int64_t k) { return -1.5 * std::log(static_cast<double>(k)) - std::log(zeta(1.5)); }, 1},
    // The logarithmic series: mostly 1 at once (p 0.05), and values of ln q near 0 (p 0.9999).
    {"logseries_0_05", count_law(Law::logseries, 0.05), [](std::int64_t k) { return log_logseries(0.05, k); }, 1},
    {"logseries_0_5", count_law(Law::logseries, 0.5), [](std::int64_t k) { return log_logseries(0.5, k); }, 1},
    {"logseries_0_9999", count_law(Law::logseries, 0.9999), [](std::int64_t k) { return log_logseries(0.9999, k); }, 1},
};

INSTANTIATE_TEST_SUITE_P(StreamLaws, CountLaws,
                         ::testing::Combine(::testing::ValuesIn(COUNTS), ::testing::Values(1, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_threads_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---- special cases ----

struct SpecialCase {
    const char* name;
    StreamDraw draw;
    double value;  // every value, exactly (a count as a double)
};

const SpecialCase SPECIAL[] = {
    {"gamma_shape_0", law(Law::gamma, 0.0, 2.0), 0.0},
    {"standard_gamma_shape_0_float32", law(Law::gamma, 0.0, 1.0, 0.0, Element::f32), 0.0},
    {"gamma_scale_0", law(Law::gamma, 3.0, 0.0), 0.0},
    {"weibull_a_0", law(Law::weibull, 0.0), 0.0},
    {"lognormal_sigma_0", law(Law::lognormal, 0.5, 0.0), std::exp(0.5)},
    {"logistic_scale_0", law(Law::logistic, -2.5, 0.0), -2.5},
    {"laplace_scale_0", law(Law::laplace, 4.0, 0.0), 4.0},
    {"gumbel_scale_0", law(Law::gumbel, 1.5, 0.0), 1.5},
    {"rayleigh_scale_0", law(Law::rayleigh, 0.0, 0.0), 0.0},
    {"poisson_lam_0", count_law(Law::poisson, 0.0), 0.0},
    {"binomial_n_0", count_law(Law::binomial, 0.4, 1.0, 0), 0.0},
    {"binomial_p_0", count_law(Law::binomial, 0.0, 1.0, 1000), 0.0},
    {"binomial_p_1", count_law(Law::binomial, 1.0, 1.0, (std::int64_t{1} << 40) + 3), 1099511627779.0},
    {"geometric_p_1", count_law(Law::geometric, 1.0), 1.0},
    {"negative_binomial_p_1", count_law(Law::negative_binomial, 2.5, 1.0), 0.0},
    {"zipf_a_1e300", count_law(Law::zipf, 1e300), 1.0},
    {"logseries_p_0", count_law(Law::logseries, 0.0), 1.0},
};

class SpecialCases : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialCases, GiveNumpysValue) {
    const SpecialCase& c = GetParam();
    constexpr std::size_t n = 5000;
    if (c.draw.element == Element::u64) {
        std::vector<std::int64_t> values(n, -7);
        draw_fresh_stream(c.draw, values.data(), n, false);
        for (const std::int64_t v : values) ASSERT_EQ(static_cast<double>(v), c.value);
    } else {
        for (const double v : draw_values(c.draw, n)) ASSERT_EQ(v, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(StreamLaws, SpecialCases, ::testing::ValuesIn(SPECIAL),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamLaws, TinyPAndHugeMeansGiveTheLargestCount) {
    // Geometric of p 1e-300 needs about 1e300 trials: past int64, the largest one.
    std::vector<std::int64_t> values(1000);
    draw_fresh_stream(count_law(Law::geometric, 1e-300), values.data(), values.size(), false);
    for (const std::int64_t v : values) ASSERT_EQ(v, INT64_MAX);
}

// Zipf of an a near 1 puts most of its law past 2^63, where NumPy draws again: its values
// are those below, drawn within their words by fresh fills and from a word buffer one call
// a value. Their law is then about k^-1 on 1 .. 2^63 - 1: P(X <= 2^32) = (32 ln 2 + gamma) /
// (63 ln 2 + gamma) but for less than 1e-5, and a count of them further than 6.5 standard
// deviations from its mean has probability below 1e-10.
TEST(StreamLaws, ZipfOfAnANearOneDrawsBelow2To63) {
    for (const double a : {1.0 + 0x1p-52, 1.0000001}) {
        constexpr std::size_t n = 100000;
        std::vector<std::int64_t> values(n);
        draw_fresh_stream(count_law(Law::zipf, a), values.data(), n / 2, false);
        WordBuffer words;
        for (std::size_t i = n / 2; i < n; ++i) draw_buffered(count_law(Law::zipf, a), &values[i], 1, words);
        std::size_t low = 0;
        for (const std::int64_t v : values) {
            ASSERT_GE(v, 1) << a;
            low += v <= (std::int64_t{1} << 32);
        }
        const double euler = 0.5772156649015329;
        const double p = (32.0 * M_LN2 + euler) / (63.0 * M_LN2 + euler);
        EXPECT_LT(std::fabs(static_cast<double>(low) - n * p), 6.5 * std::sqrt(n * p * (1.0 - p))) << a;
    }
}

TEST(StreamLaws, CountsFillOnlyInt64AndContinuousLawsOnlyFloats) {
    double doubles[4];
    std::int64_t counts[4];
    EXPECT_THROW(draw_fresh_stream(law(Law::poisson, 3.0), doubles, 4, false), std::logic_error);
    EXPECT_THROW(draw_fresh_stream(law(Law::gamma, 3.0, 1.0, 0.0, Element::u64), counts, 4, false), std::logic_error);
}

// ---- the pieces of the rejection methods ----

// Words of a plain counter mix, the same sequence for each of two consumers.
struct MixedWords {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
};

// A few values walk up the distribution function where many invert a table: on the
// same words both give the same value, and take the same further words (a unit double
// past the table's end drawn again), for poisson and binomial means of every size
// below the tables' limit and for a binomial cut short by n.
TEST(StreamLaws, AWalkAndATableInvertAlike) {
    struct Case {
        double p0;
        std::function<double(double)> ratio;
        double last;
    };
    std::vector<Case> cases;
    for (const double lam : {1e-300, 0.01, 0.5, 3.0, 9.99}) {
        cases.push_back({std::exp(-lam), [lam](double k) { return lam / (k + 1.0); }, HUGE_VAL});
    }
    for (const auto& [n, q] : std::vector<std::pair<double, double>>{{1, 0.5}, {3, 0.4}, {50, 0.1}, {1000, 0.009}}) {
        const double odds = q / (1.0 - q);
        cases.push_back(
            {std::exp(n * std::log1p(-q)), [n = n, odds](double k) { return (n - k) / (k + 1.0) * odds; }, n});
    }
    for (const Case& c : cases) {
        const detail::InversionTable table(c.p0, c.ratio, c.last);
        MixedWords by_table{7}, by_walk{7};
        for (int i = 0; i < 20000; ++i) {
            const std::int64_t expected = table(by_table.next(), by_table);
            ASSERT_EQ(detail::walk_inversion(c.p0, c.ratio, c.last, by_walk.next(), by_walk), expected)
                << c.p0 << " " << i;
        }
        EXPECT_EQ(by_walk.state, by_table.state) << c.p0;
    }
}

TEST(StreamLaws, StirlingTailIsLnFactorialLessStirlingsFormula) {
    for (const int k : {0, 1, 2, 9, 15, 16, 17, 25, 100, 1000, 100000}) {
        const long double z = k + 1.0L;
        const long double exact = std::lgamma(z) - ((k + 0.5L) * std::log(z) - z + 0.5L * std::log(2.0L * M_PIl));
        EXPECT_NEAR(detail::stirling_tail(k), static_cast<double>(exact), 1e-13) << k;
    }
}

TEST(StreamLaws, LogFactorialIsLgammaOnBothSidesOfItsTable) {
    for (const double k : {0.0, 1.0, 5.0, 170.0, 1023.0, 1024.0, 1025.0, 5000.0, 1e6, 1e12}) {
        const double exact = static_cast<double>(std::lgamma(static_cast<long double>(k) + 1.0L));
        EXPECT_NEAR(detail::log_factorial(k), exact, 4e-16 * std::max(1.0, exact)) << k;
    }
}

// BTRD's squeeze brackets ln(pmf(k) / pmf(m)) by t -+ rho wherever it is used (more
// than 15 from the mode m): a wrong bound would keep or drop values without the test.
TEST(StreamLaws, BinomialSqueezeBracketsTheLogRatio) {
    for (const auto& [n, p] : std::vector<std::pair<std::int64_t, double>>{
             {20, 0.5}, {40, 0.25}, {100, 0.3}, {1000, 0.02}, {100000, 0.4}, {10000000, 0.001}}) {
        const detail::BtrdLaw btrd(static_cast<double>(n), p);
        const double m = btrd.mode(), sd = std::sqrt(n * p * (1 - p));
        const double lo = std::max(0.0, m - 12 * sd), hi = std::min(static_cast<double>(n), m + 12 * sd);
        for (double k = std::ceil(lo); k <= hi; k += 1.0) {
            const double km = std::fabs(k - m);
            if (km <= 15.0) continue;
            const double log_ratio =
                log_binomial(n, p, static_cast<std::int64_t>(k)) - log_binomial(n, p, static_cast<std::int64_t>(m));
            ASSERT_LE(std::fabs(log_ratio - btrd.squeeze_center(km)), btrd.squeeze_radius(km))
                << "n " << n << " p " << p << " k " << k;
        }
    }
}

}  // namespace
}  // namespace ostrel
