// Laws whose formulas leave the double range at extreme shapes (they finish in
// log space, on the same draws), uniform draws across overflowing widths, and
// the interruption of long loops.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "ostrel/ai/ai.hpp"
#include "ostrel/arrays/arrays.hpp"
#include "ostrel/base/interrupt.hpp"
#include "ostrel/core/draw_algorithms.hpp"
#include "ostrel/distributions/distributions.hpp"
#include "ostrel/integrations/integrations.hpp"
#include "test_access.hpp"

using namespace ostrel;
using TA = OstrelCoreTestAccess;

namespace {

// Fixed unit draws spread over (0, 1): enough for every law below without a refill.
std::vector<double> fixed_draws() {
    std::vector<double> v(400);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::fmod(0.5 + 0.6180339887498949 * k, 1.0);
    return v;
}

// Runs f on a generator whose next draws are `draws` and no Gaussian spare, and
// reports how many draws it used.
template <class F>
std::size_t on_draws(OstrelCore& g, const std::vector<double>& draws, F f) {
    TA::set_cache(g, draws);
    TA::drop_spare(g);
    f();
    return TA::cache_pos(g);
}

struct Law {
    const char* name;
    // The law, and the same law written out from its component draws as the
    // plain formula (gamma and normal are unchanged, so they are the reference).
    std::function<std::vector<double>(OstrelCore&)> law;
    std::function<std::vector<double>(OstrelCore&)> formula;
};

namespace d = ostrel::distributions;

std::vector<Law> law_table(double a, double b) {
    return {
        {"beta", [=](OstrelCore& g) { return std::vector<double>{g.beta(a, b)}; },
         [=](OstrelCore& g) {
             const double x = g.gamma(a, 1.0);
             const double y = g.gamma(b, 1.0);
             return std::vector<double>{x / (x + y)};
         }},
        {"free beta", [=](OstrelCore& g) { return std::vector<double>{d::beta(g, a, b)}; },
         [=](OstrelCore& g) {
             const double x = d::gamma(g, a, 1.0);
             const double y = d::gamma(g, b, 1.0);
             return std::vector<double>{x / (x + y)};
         }},
        {"f", [=](OstrelCore& g) { return std::vector<double>{g.f_distribution(a, b)}; },
         [=](OstrelCore& g) {
             const double c1 = g.chi_square(a);
             const double c2 = g.chi_square(b);
             return std::vector<double>{(c1 / a) / (c2 / b)};
         }},
        {"free f", [=](OstrelCore& g) { return std::vector<double>{d::f_distribution(g, a, b)}; },
         [=](OstrelCore& g) {
             const double c1 = d::chi_square(g, a);
             const double c2 = d::chi_square(g, b);
             return std::vector<double>{(c1 / a) / (c2 / b)};
         }},
        {"t", [=](OstrelCore& g) { return std::vector<double>{g.student_t(a)}; },
         [=](OstrelCore& g) {
             const double z = g.gauss(0.0, 1.0);
             const double c = g.chi_square(a);
             return std::vector<double>{z / std::sqrt(c / a)};
         }},
        {"free t", [=](OstrelCore& g) { return std::vector<double>{d::student_t(g, a)}; },
         [=](OstrelCore& g) {
             const double z = d::normal(g, 0.0, 1.0);
             const double c = d::chi_square(g, a);
             return std::vector<double>{z / std::sqrt(c / a)};
         }},
        {"dirichlet", [=](OstrelCore& g) { return g.dirichlet({a, b, a}); },
         [=](OstrelCore& g) {
             std::vector<double> v{g.gamma(a, 1.0), g.gamma(b, 1.0), g.gamma(a, 1.0)};
             const double sum = v[0] + v[1] + v[2];
             for (double& x : v) x /= sum;
             return v;
         }},
        {"free dirichlet", [=](OstrelCore& g) { return d::dirichlet(g, {a, b, a}); },
         [=](OstrelCore& g) {
             std::vector<double> v{d::gamma(g, a, 1.0), d::gamma(g, b, 1.0), d::gamma(g, a, 1.0)};
             const double sum = v[0] + v[1] + v[2];
             for (double& x : v) x /= sum;
             return v;
         }},
    };
}

}  // namespace

TEST(ExtremeShapes, OrdinaryShapesKeepThePlainFormulaBitForBit) {
    const auto draws = fixed_draws();
    for (const auto& [a, b] : std::vector<std::pair<double, double>>{{2.5, 0.7}, {0.3, 4.0}, {1.0, 1.0}, {30.0, 3.0}}) {
        for (const Law& law : law_table(a, b)) {
            OstrelCore g;
            std::vector<double> got, want;
            const std::size_t used = on_draws(g, draws, [&] { got = law.law(g); });
            const std::size_t used_by_formula = on_draws(g, draws, [&] { want = law.formula(g); });
            EXPECT_EQ(got, want) << law.name << " " << a << " " << b;
            EXPECT_EQ(used, used_by_formula) << law.name;
        }
    }
}

TEST(ExtremeShapes, TinyAndHugeShapesStayInRangeOnTheSameDraws) {
    const auto draws = fixed_draws();
    for (const auto& [a, b] :
         std::vector<std::pair<double, double>>{{1e-3, 1e-3},
                                                {1e-3, 2.0},
                                                {1e-300, 1e-300},
                                                {1e308, 1e308},
                                                {1e308, 1.0},
                                                // subnormal shapes, and the smallest, whose half underflows to 0
                                                {1e-310, 1e-310},
                                                {5e-324, 5e-324},
                                                {5e-324, 1.0},
                                                {1.0, 5e-324}}) {
        for (const Law& law : law_table(a, b)) {
            OstrelCore g;
            std::vector<double> got;
            const std::size_t used = on_draws(g, draws, [&] { got = law.law(g); });
            const std::size_t used_by_formula = on_draws(g, draws, [&] { law.formula(g); });
            EXPECT_EQ(used, used_by_formula) << law.name;
            const std::string name = law.name;
            for (const double x : got) EXPECT_FALSE(std::isnan(x)) << name << " " << a << " " << b;
            if (name.find("beta") != std::string::npos) {
                EXPECT_TRUE(got[0] >= 0.0 && got[0] <= 1.0) << name;
            }
            if (name.find("dirichlet") != std::string::npos) {
                EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), 1.0, 1e-12) << name << " " << a;
                for (const double x : got) EXPECT_TRUE(x >= 0.0 && x <= 1.0) << name;
            }
        }
    }
}

TEST(ExtremeShapes, LogSpaceKeepsTheRatioOfUnderflowedVariates) {
    // Below shape 1 the variate carries a factor u1^(1/shape): with shape 1e-3,
    // u1 = 0.3 and 0.2 give 0.3^1000 and 0.2^1000, both far below the double
    // range. Their ratio, (3/2)^1000 ~ e^405, is what beta must reflect.
    detail::GammaDraw x;
    x.d = 2.0 / 3.0;
    x.v = 1.0;
    x.johnk = true;
    x.u1 = 0.3;
    x.x_power = 1000.0;
    x.u2 = 0.5;
    x.y_power = 1.0;
    detail::GammaDraw y = x;
    y.u1 = 0.2;
    x.value = y.value = 0.0;  // what the plain formula computed
    const double b = detail::beta_of(y, x);
    EXPECT_GT(b, 0.0);
    EXPECT_NEAR(std::log(b), 1000.0 * std::log(2.0 / 3.0), 1e-6);  // the G1 and y factors cancel
    EXPECT_EQ(detail::beta_of(x, y), 1.0);
    const auto dir = detail::dirichlet_of({x, y});
    EXPECT_EQ(dir[0], 1.0);
    EXPECT_NEAR(std::log(dir[1]), 1000.0 * std::log(2.0 / 3.0), 1e-6);
    // F of two such variates: finite and at the true ratio.
    const double f = detail::f_of(x, 1.0, y, 1.0);
    EXPECT_NEAR(std::log(f), 1000.0 * std::log(1.5), 1e-6);
    // t where c / df underflows: finite (about -e^597), with the sign of z.
    const double t = detail::t_of(-0.5, x, 1e-3);
    EXPECT_LT(t, 0.0);
    EXPECT_NEAR(std::log(-t), std::log(0.5) - 0.5 * (x.log() - std::log(1e-3)), 1e-9);
    EXPECT_GT(std::log(-t), 590.0);
    // ... and infinite where the true value is beyond the double range (e^801).
    EXPECT_EQ(detail::t_of(0.5, y, 1e-3), INFINITY);
}

TEST(Uniform, OverflowingWidthStaysWithinFiniteBounds) {
    const double lo = -1.7e308, hi = 1.7e308;
    EXPECT_EQ(detail::scale_unit(lo, hi, 0.0), lo);
    EXPECT_EQ(detail::scale_unit(lo, hi, 1.0), hi);
    EXPECT_EQ(detail::scale_unit(lo, hi, 0.5), 0.0);
    // Finite widths and infinite bounds keep the plain formula.
    EXPECT_EQ(detail::scale_unit(-1.0, 3.0, 0.3), (3.0 - -1.0) * 0.3 + -1.0);
    EXPECT_TRUE(std::isnan(detail::scale_unit(-INFINITY, 1.0, 0.5)));
    OstrelCore g;
    integrations::TFGenerator tf(&g);
    integrations::JAXGenerator jax(&g);
    for (int i = 0; i < 200; ++i) {
        for (const double x : {g.uniform(lo, hi), distributions::uniform(g, lo, hi), tf.uniform(1, lo, hi)[0],
                               jax.uniform(1, lo, hi)[0]})
            ASSERT_TRUE(x >= lo && x <= hi) << x;
    }
}

namespace {
struct Stop {};

// A host check that stops a loop at its first poll and counts the polls.
int g_polls = 0;
void stop_at_poll() {
    ++g_polls;
    throw Stop{};
}

class Interrupt : public ::testing::Test {
protected:
    void SetUp() override {
        g_polls = 0;
        set_interrupt_check(&stop_at_poll);
    }
    void TearDown() override { set_interrupt_check(nullptr); }
};
}  // namespace

TEST_F(Interrupt, LongLoopsPollAndLeaveTheGeneratorUsable) {
    const std::size_t n = 4 * INTERRUPT_STRIDE;
    OstrelCore g;
    ai::AIRandom air(&g);
    ai::LatentSampler latent(4, "normal", &g);
    integrations::TorchGenerator torch("cpu", &g);
    integrations::TFGenerator tf(&g);
    integrations::PandasGenerator pandas(&g);
    std::vector<double> doubles(n);
    std::vector<std::uint64_t> words(n);
    std::vector<std::int64_t> ints(n);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"random_batch", [&] { g.random_batch(doubles.data(), n); }},
        {"random_uint64_batch", [&] { g.random_uint64_batch(words.data(), n); }},
        {"random_bytes", [&] { g.random_bytes(n); }},
        {"fill_normal_without_spare",
         [&] { distributions::fill_normal_without_spare(g, doubles.data(), n, 0.0, 1.0); }},
        {"fill_inclusive_low_high", [&] { arrays::fill_inclusive_low_high(g, ints.data(), n, 0, 9); }},
        {"random_array_2d", [&] { arrays::random_array_2d(g, n, 1); }},
        {"randn_array_2d", [&] { arrays::randn_array_2d(g, n, 1, 0.0, 1.0); }},
        {"gradient_noise", [&] { air.gradient_noise(n, 1.0); }},
        {"dropout_mask_2d", [&] { air.dropout_mask_2d(n, 1, 0.5); }},
        {"mini_batch", [&] { air.mini_batch(n, n); }},
        {"latent sample", [&] { latent.sample(n); }},
        {"interpolate", [&] { latent.interpolate({0, 0, 0, 0}, {1, 1, 1, 1}, n); }},
        {"torch randn", [&] { torch.randn(n); }},
        {"torch randint", [&] { torch.randint(0, 9, n); }},
        {"tf truncated_normal", [&] { tf.truncated_normal(n, 0.0, 1.0); }},
        {"pandas shuffle_indices", [&] { pandas.shuffle_indices(n); }},
    };
    for (const auto& [name, call] : calls) {
        g_polls = 0;
        EXPECT_THROW(call(), Stop) << name;
        EXPECT_EQ(g_polls, 1) << name;
        set_interrupt_check(nullptr);
        EXPECT_GE(g.random(), 0.0);
        set_interrupt_check(&stop_at_poll);
    }
}

TEST_F(Interrupt, ShortCallsAndCacheRefillsNeverPoll) {
    OstrelCore g;
    g.set_batch_size(MAX_BATCH_SIZE);  // a refill of 2^20 words
    for (std::size_t i = 0; i < MAX_BATCH_SIZE + 1; ++i) g.random();
    std::vector<double> out(INTERRUPT_STRIDE);
    g.random_batch(out.data(), out.size());
    EXPECT_EQ(g_polls, 0);
    EXPECT_EQ(g.get_stats().cache_misses, 3U);  // the first fill, set_batch_size and one refill
}
