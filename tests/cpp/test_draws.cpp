// The generator's draws: exact values at fixed unit draws (clamps at 1.0, the
// Gaussian spare), draw counts, checks before drawing, and the corners
// (gamma below shape 1, poisson at both extremes, spans beyond int64).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel/core/ostrel_core.hpp"
#include "test_access.hpp"

using namespace ostrel;
using TA = OstrelCoreTestAccess;

namespace {
template <class F>
void expect_invalid(F f, const std::string& message) {
    expect_throw<std::invalid_argument>(f, message);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
}  // namespace

TEST(Randint, ClampsADrawOfExactlyOne) {
    OstrelCore g;
    TA::set_cache(g, {1.0, 0.0, 1.0, 0.999999, 1.0});
    EXPECT_EQ(g.randint(-3, 3), 3);
    EXPECT_EQ(g.randint(-3, 3), -3);
    EXPECT_EQ(g.randint(0, 255), 255);
    EXPECT_EQ(g.randint(0, 255), 255);
    const auto bytes = g.random_bytes(1);
    EXPECT_EQ(bytes[0], 255);
}

TEST(Randint, FullAndWideSpans) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    OstrelCore g;
    TA::set_cache(g, {0.0, 1.0, 0.5, 0.25, 1.0, 0.0, 0.5});
    EXPECT_EQ(g.randint(lo, hi), lo);
    EXPECT_EQ(g.randint(lo, hi), hi);
    EXPECT_EQ(g.randint(lo, hi), 0);       // the middle of the full range
    EXPECT_EQ(g.randint(lo, hi), lo / 2);  // a quarter of the way up
    EXPECT_EQ(g.randint(-1, hi), hi);      // span 2^63 + 1
    EXPECT_EQ(g.randint(-1, hi), -1);
    EXPECT_EQ(g.randint(lo, -1), lo + (std::int64_t{1} << 62));  // span 2^63
    // Random draws over the full range reach both halves and never leave it.
    int negative = 0;
    for (int i = 0; i < 200; ++i) negative += g.randint(lo, hi) < 0;
    EXPECT_GT(negative, 40);  // Binomial(200, 1/2) below 41: p < 1e-18
    EXPECT_LT(negative, 160);
}

TEST(Randint, ChecksAndCounts) {
    OstrelCore g;
    EXPECT_EQ(hits_of(g, [&] { EXPECT_EQ(g.randint(5, 5), 5); }), 1U);
    EXPECT_EQ(hits_of(g, [&] { expect_invalid([&] { g.randint(6, 5); }, "a must be <= b"); }), 0U);
    EXPECT_EQ(hits_of(g, [&] { EXPECT_TRUE(g.random_bytes(0).empty()); }), 0U);
    const auto s0 = g.get_stats();
    EXPECT_EQ(g.random_bytes(3).size(), 3U);
    EXPECT_EQ(g.get_stats().calls - s0.calls, 3U);
}

TEST(Uniform, ReversedAndEqualBounds) {
    OstrelCore g;
    for (int i = 0; i < 1000; ++i) {
        const double x = g.uniform(2.0, 1.0);
        ASSERT_TRUE(x >= 1.0 && x <= 2.0);
    }
    EXPECT_EQ(g.uniform(1.0, 1.0), 1.0);
}

TEST(Gauss, SpareIsSharedAndDrawsAlternate) {
    OstrelCore g;
    TA::set_cache(g, {0.5, 0.125, 0.5, 0.25});
    const double r = std::sqrt(-2.0 * std::log(0.5));
    const double theta = 6.283185307179586 * 0.125;
    EXPECT_DOUBLE_EQ(g.gauss(0, 1), r * std::cos(theta));
    EXPECT_TRUE(TA::has_spare(g));
    // The spare serves the next Gaussian user with its own mu and sigma.
    EXPECT_DOUBLE_EQ(g.gauss(10, 2), 10 + 2 * r * std::sin(theta));
    EXPECT_FALSE(TA::has_spare(g));
    EXPECT_EQ(TA::cache_pos(g), 2U);
    OstrelCore h;
    EXPECT_EQ(hits_of(h,
                      [&] {
                          h.gauss(0, 1);
                          h.gauss(0, 1);
                      }),
              2U);
    EXPECT_EQ(hits_of(h, [&] { h.gauss(0, 1); }), 2U);
    EXPECT_EQ(hits_of(h, [&] { expect_invalid([&] { h.gauss(0, 0); }, "sigma must be > 0"); }), 0U);
    expect_invalid([&] { h.gauss(0, -1); }, "sigma must be > 0");
    EXPECT_TRUE(TA::has_spare(h));  // a rejected call leaves the spare alone
    EXPECT_TRUE(std::isnan(h.gauss(0, NaN)));
}

TEST(Distributions, ExactValuesAtFixedDraws) {
    OstrelCore g;
    TA::set_cache(g, {0.0, 1.0, 0.5, 0.0, 0.5});
    EXPECT_EQ(g.exponential(1.0), 0.0);
    EXPECT_EQ(g.exponential(1.0), INF);
    EXPECT_EQ(g.laplace(3.0, 2.0), 3.0);
    EXPECT_EQ(g.pareto(2.0, 1.0), INF);
    EXPECT_EQ(g.logistic(1.5, 2.0), 1.5);
}

struct Rejection {
    const char* name;
    std::function<void(OstrelCore&)> call;
    const char* message;
};

class DistributionChecks : public ::testing::TestWithParam<Rejection> {};

TEST_P(DistributionChecks, RejectBeforeDrawing) {
    OstrelCore g;
    g.gauss(0, 1);  // leave a spare so a Gaussian user could consume without drawing
    const auto before = g.get_stats();
    expect_invalid([&] { GetParam().call(g); }, GetParam().message);
    const auto after = g.get_stats();
    EXPECT_EQ(after.calls, before.calls);
    EXPECT_TRUE(TA::has_spare(g));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, DistributionChecks,
    ::testing::Values(Rejection{"exponential", [](OstrelCore& g) { g.exponential(0); }, "rate must be > 0"},
                      Rejection{"lognormal", [](OstrelCore& g) { g.lognormal(0, -1); }, "sigma must be > 0"},
                      Rejection{"laplace", [](OstrelCore& g) { g.laplace(0, 0); }, "scale must be > 0"},
                      Rejection{"logistic", [](OstrelCore& g) { g.logistic(0, -2); }, "scale must be > 0"},
                      Rejection{"weibull", [](OstrelCore& g) { g.weibull(0, 1); }, "shape and scale must be > 0"},
                      Rejection{"weibull_scale", [](OstrelCore& g) { g.weibull(1, 0); }, "shape and scale must be > 0"},
                      Rejection{"pareto", [](OstrelCore& g) { g.pareto(1, -1); }, "alpha and scale must be > 0"},
                      Rejection{"gamma", [](OstrelCore& g) { g.gamma(-1, 1); }, "shape and scale must be > 0"},
                      Rejection{"beta", [](OstrelCore& g) { g.beta(1, 0); }, "alpha and beta must be > 0"},
                      Rejection{"chi_square", [](OstrelCore& g) { g.chi_square(0); }, "df must be > 0"},
                      Rejection{"student_t", [](OstrelCore& g) { g.student_t(-1); }, "df must be > 0"},
                      Rejection{"f_distribution", [](OstrelCore& g) { g.f_distribution(1, 0); },
                                "df1 and df2 must be > 0"},
                      Rejection{"poisson", [](OstrelCore& g) { g.poisson(0); }, "lam must be > 0"},
                      Rejection{"poisson_huge", [](OstrelCore& g) { g.poisson(2e9); }, "lam must be <= 1e9"},
                      Rejection{"poisson_inf", [](OstrelCore& g) { g.poisson(INF); }, "lam must be <= 1e9"},
                      Rejection{"dirichlet", [](OstrelCore& g) { g.dirichlet({}); }, "alpha must not be empty"}),
    [](const ::testing::TestParamInfo<Rejection>& info) { return std::string(info.param.name); });

TEST(Distributions, NanParametersPassTheChecks) {
    OstrelCore g;
    EXPECT_TRUE(std::isnan(g.exponential(NaN)));
    EXPECT_EQ(g.poisson(NaN), 0);  // takes the approximation branch, floored at 0
}

TEST(Dirichlet, ChecksElementsWhileDrawing) {
    OstrelCore g;
    const auto v = g.dirichlet({1.0, 1.0, 1.0});
    ASSERT_EQ(v.size(), 3U);
    double sum = 0;
    for (double x : v) {
        EXPECT_GT(x, 0.0);
        sum += x;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // The first element's gamma draws are spent before the second is refused.
    EXPECT_GT(hits_of(g, [&] { expect_invalid([&] { g.dirichlet({1.0, 0.0}); }, "all alpha values must be > 0"); }),
              0U);
}

TEST(Poisson, BranchesAndExtremes) {
    OstrelCore g;
    // lam of 10 takes the normal approximation: one fresh Gaussian pair.
    g.clear_cache();
    EXPECT_EQ(hits_of(g, [&] { EXPECT_GE(g.poisson(10.0), 0); }), 2U);
    EXPECT_GE(hits_of(g, [&] { EXPECT_GE(g.poisson(9.99), 0); }), 1U);
    // exp(-lam) == 1.0: no draw, and the count is 0 rather than -1.
    EXPECT_EQ(hits_of(g, [&] { EXPECT_EQ(g.poisson(1e-17), 0); }), 0U);
    EXPECT_EQ(g.poisson(5e-324), 0);
    // The largest accepted lam stays within an int.
    for (int i = 0; i < 100; ++i) {
        const int k = g.poisson(1e9);
        ASSERT_GT(k, 900000000);
        ASSERT_LT(k, 1100000000);
    }
    // A unit draw of 0 gives an infinite deviate; the count saturates instead of overflowing.
    OstrelCore h;
    TA::set_cache(h, {0.0, 0.0});
    EXPECT_EQ(h.poisson(1e9), std::numeric_limits<int>::max());
}

TEST(Gamma, ShapeBelowOneUsesAGammaOneFactor) {
    // u1 = u2 = 0.25 with shape 0.5: x = 0.0625, y = 0.0625, accepted; the Gamma(1)
    // factor is then drawn by the squeeze path from the next draws.
    OstrelCore g;
    TA::set_cache(g, {0.25, 0.25, 0.5, 0.25, 0.0});
    const double out = g.gamma(0.5, 2.0);
    // Gamma(1, 1) from z = r cos(theta) with u = 0 accepted at once.
    const double z = std::sqrt(-2.0 * std::log(0.5)) * std::cos(6.283185307179586 * 0.25);
    const double d = 1.0 - 0.3333333333333333;
    const double c = 1.0 / std::sqrt(9.0 * d);
    const double v = std::pow(1.0 + c * z, 3);
    EXPECT_DOUBLE_EQ(out, d * v * 0.5 * 2.0);
}
