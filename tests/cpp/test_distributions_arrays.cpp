// Free distribution functions (messages, draw counts, differences from the
// generator's methods) and the array generators with their shape arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "ostrel/arrays/arrays.hpp"
#include "ostrel/distributions/distributions.hpp"
#include "test_access.hpp"

using namespace ostrel;
namespace d = ostrel::distributions;
namespace a = ostrel::arrays;
using TA = OstrelCoreTestAccess;

namespace {

// One rejected call: name becomes the test's suffix, and message is the exact text expected from
// the exception.
struct FreeRejection {
    const char* name;
    std::function<void(OstrelCore&)> call;
    const char* message;
};

class FreeChecks : public ::testing::TestWithParam<FreeRejection> {};
}  // namespace

// Construction counts calls of its own, so the counters are reset before the call. A count still
// at 0 after the throw shows that the arguments were checked before a value was drawn.
TEST_P(FreeChecks, RejectBeforeDrawing) {
    OstrelCore g;
    g.reset_stats();
    expect_throw<std::invalid_argument>([&] { GetParam().call(g); }, GetParam().message);
    EXPECT_EQ(g.get_stats().calls, 0U);
}

// The array rows ask for at least one element, because an empty request skips validation.
// chi_square reports the same text as gamma. A bad alpha inside a non-empty dirichlet list is
// tested elsewhere, since it is found after drawing has begun.
INSTANTIATE_TEST_SUITE_P(
    Functions, FreeChecks,
    ::testing::Values(
        FreeRejection{"normal", [](OstrelCore& g) { d::normal(g, 0, 0); }, "sigma must be > 0"},
        FreeRejection{"lognormal", [](OstrelCore& g) { d::lognormal(g, 0, -1); }, "sigma must be > 0"},
        FreeRejection{"exponential", [](OstrelCore& g) { d::exponential(g, 0); }, "rate must be > 0"},
        FreeRejection{"beta", [](OstrelCore& g) { d::beta(g, 0, 1); }, "alpha and beta must be > 0"},
        FreeRejection{"gamma", [](OstrelCore& g) { d::gamma(g, 1, 0); }, "shape and scale must be > 0"},
        FreeRejection{"chi_square", [](OstrelCore& g) { d::chi_square(g, 0); }, "shape and scale must be > 0"},
        FreeRejection{"student_t", [](OstrelCore& g) { d::student_t(g, 0); }, "degrees of freedom must be > 0"},
        FreeRejection{"f_distribution", [](OstrelCore& g) { d::f_distribution(g, 1, 0); },
                      "degrees of freedom must be > 0"},
        FreeRejection{"poisson", [](OstrelCore& g) { d::poisson(g, -1); }, "lambda must be > 0"},
        FreeRejection{"poisson_huge", [](OstrelCore& g) { d::poisson(g, 1e12); }, "lambda must be <= 1e9"},
        FreeRejection{"laplace", [](OstrelCore& g) { d::laplace(g, 0, 0); }, "scale must be > 0"},
        FreeRejection{"logistic", [](OstrelCore& g) { d::logistic(g, 0, 0); }, "scale must be > 0"},
        FreeRejection{"weibull", [](OstrelCore& g) { d::weibull(g, -1, 1); }, "shape and scale must be > 0"},
        FreeRejection{"pareto", [](OstrelCore& g) { d::pareto(g, 1, 0); }, "alpha and scale must be > 0"},
        FreeRejection{"dirichlet", [](OstrelCore& g) { d::dirichlet(g, {}); }, "alpha must not be empty"},
        FreeRejection{"randint_array", [](OstrelCore& g) { a::randint_array_1d(g, 3, 5, 1); }, "low must be <= high"},
        FreeRejection{"randint_array_2d", [](OstrelCore& g) { a::randint_array_2d(g, 1, 1, 5, 1); },
                      "low must be <= high"},
        FreeRejection{"randn_array", [](OstrelCore& g) { a::randn_array_1d(g, 1, 0, -1); }, "sigma must be > 0"}),
    [](const ::testing::TestParamInfo<FreeRejection>& info) { return std::string(info.param.name); });

// The cached pair fixes both uniforms: sqrt(-2 ln 0.5) is about 1.1774 and cos(pi / 4) about
// 0.7071, so the deviate is about 0.8326 and the result about 2.665.
TEST(FreeFunctions, NormalIsTheCosineBranchWithoutSpare) {
    OstrelCore g;
    TA::set_cache(g, {0.5, 0.125});
    const double expect = 1.0 + 2.0 * std::sqrt(-2.0 * std::log(0.5)) * std::cos(6.283185307179586 * 0.125);
    EXPECT_DOUBLE_EQ(d::normal(g, 1.0, 2.0), expect);
    EXPECT_FALSE(TA::has_spare(g));
    // Two calls in a row cost two uniforms apiece. If the sine partner were kept, the second call
    // would need none.
    EXPECT_EQ(hits_of(g, [&] { d::normal(g, 0, 1); }), 2U);
    EXPECT_EQ(hits_of(g, [&] { d::normal(g, 0, 1); }), 2U);
}

TEST(FreeFunctions, DrawCountsAndCorners) {
    OstrelCore g;
    EXPECT_EQ(hits_of(g, [&] { EXPECT_GE(d::poisson(g, 10.0), 0); }), 2U);
    // Below a lambda of 10 the number of uniforms may vary, so the test sets a lower bound, where
    // the branch from 10 upwards takes exactly two.
    EXPECT_GE(hits_of(g, [&] { EXPECT_GE(d::poisson(g, 9.99), 0); }), 1U);
    // 1e-17 passes the check for > 0 yet returns 0 without using a uniform; exp(-1e-17) is exactly
    // 1.0 as a double.
    EXPECT_EQ(hits_of(g, [&] { EXPECT_EQ(d::poisson(g, 1e-17), 0); }), 0U);
    EXPECT_GE(hits_of(g, [&] { d::gamma(g, 0.5, 2.0); }), 5U);  // two uniforms, then a normal and a uniform
    EXPECT_EQ(d::uniform(g, 3, 3), 3.0);
    // Reversed bounds are accepted, not refused, and the value still lands between them.
    for (int i = 0; i < 100; ++i) {
        const double x = d::uniform(g, 5, 2);
        ASSERT_TRUE(x >= 2 && x <= 5);
    }
    const auto one = d::dirichlet(g, {2.0});
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0], 1.0);
    // The alphas are checked while drawing, so the first one has already used uniforms when the 0
    // is refused. A caller that catches this exception has a generator that has moved on.
    EXPECT_GT(hits_of(g,
                      [&] {
                          expect_throw<std::invalid_argument>([&] { d::dirichlet(g, {1, 0, 2}); },
                                                              "all alpha values must be > 0");
                      }),
              0U);
    // Rounding of the normal branch: +0.5 then truncation, floored at 0.
    TA::set_cache(g, {1.0, 0.0});  // a deviate of exactly 0: lambda itself
    // A first uniform of 1.0 makes the logarithm 0, so the deviate vanishes and 10 + 0.5 truncates
    // to 10.
    EXPECT_EQ(d::poisson(g, 10.0), 10);
}

// An empty shape counts as 0 elements, not as the 1 of a scalar.
TEST(Shapes, TotalElements) {
    EXPECT_EQ(a::total_elements({}), 0U);
    EXPECT_EQ(a::total_elements({2, 0, 5}), 0U);
    EXPECT_EQ(a::total_elements({2, 3, 4}), 24U);
    // 2^32 * 2^32 wraps to 0 in 64 bits, so without an overflow check this huge shape would pass
    // for an empty one.
    expect_throw<std::length_error>([] { a::total_elements({1ULL << 32, 1ULL << 32}); },
                                    "cannot create std::vector larger than max_size()");
    // The first two extents overflow by themselves, so the result must not depend on meeting the
    // zero before the overflow.
    EXPECT_EQ(a::total_elements({1ULL << 32, 1ULL << 32, 0}), 0U);  // a zero extent wins
}

// flatten_index is row-major: {1, 1} in {2, 3} gives 1 * 3 + 1 = 4. unravel_index lets the first
// index run fastest: 4 % 2 = 0 and 4 / 2 = 2 give {0, 2}. The two are not inverses, although they
// agree at corners such as {1, 2} and 5.
TEST(Shapes, IndexConversionsUseOppositeOrders) {
    EXPECT_EQ(a::flatten_index({2, 3}, {1, 2}), 5U);
    EXPECT_EQ(a::flatten_index({2, 3}, {1, 1}), 4U);
    EXPECT_EQ(a::flatten_index({}, {}), 0U);
    expect_throw<std::out_of_range>([] { a::flatten_index({2, 3}, {2, 0}); }, "index out of bounds");
    expect_throw<std::invalid_argument>([] { a::flatten_index({2, 3}, {1}); },
                                        "indices dimension must match shape dimension");
    EXPECT_EQ(a::unravel_index({2, 3}, 5), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(a::unravel_index({2, 3}, 4), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(a::unravel_index({2, 3}, 3), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(a::unravel_index({7}, 6), (std::vector<std::size_t>{6}));
    expect_throw<std::out_of_range>([] { a::unravel_index({2, 3}, 6); }, "linear index out of bounds");
    // An empty shape has no elements, so even index 0 is out of range here, while flatten_index
    // returns 0 for it.
    expect_throw<std::out_of_range>([] { a::unravel_index({}, 0); }, "linear index out of bounds");
}

// The element count is looked at before the parameters, so low > high or a negative sigma passes
// unnoticed when nothing is asked for.
TEST(Arrays, EmptyRequestsSkipValidationAndDraws) {
    OstrelCore g;
    g.reset_stats();
    EXPECT_TRUE(a::random_array_nd(g, {}).empty());
    EXPECT_TRUE(a::randint_array_1d(g, 0, 5, 1).empty());
    EXPECT_TRUE(a::randn_array_1d(g, 0, 0, -1).empty());
    // Three rows of no columns give an empty outer vector, not three empty rows.
    EXPECT_TRUE(a::random_array_2d(g, 3, 0).empty());
    EXPECT_TRUE(a::random_array_2d(g, 0, 3).empty());
    EXPECT_TRUE(a::randint_array_2d(g, 0, 3, 9, 1).empty());
    EXPECT_EQ(g.get_stats().calls, 0U);
}

// Normals take two cached uniforms per value and integers one. random_array_1d goes through the
// bulk path instead: n calls and no cache hits.
TEST(Arrays, DrawCountsAndRanges) {
    OstrelCore g;
    const std::size_t n = 300;
    EXPECT_EQ(hits_of(g, [&] { a::randn_array_1d(g, n, 0, 1); }), 2 * n);
    EXPECT_EQ(hits_of(g, [&] { a::randint_array_1d(g, n, -2, 2); }), n);
    g.reset_stats();
    const auto u = a::random_array_1d(g, n);
    EXPECT_EQ(g.get_stats().cache_hits, 0U);
    EXPECT_EQ(g.get_stats().calls, n);
    for (double x : u) ASSERT_TRUE(x >= 0 && x <= 1);
    for (auto v : a::randint_array_1d(g, n, -2, 2)) ASSERT_TRUE(v >= -2 && v <= 2);
    for (auto v : a::randint_array_1d(g, 50, 7, 7)) ASSERT_EQ(v, 7);
    const auto m = a::randn_array_2d(g, 3, 4, 0, 1);
    ASSERT_EQ(m.size(), 3U);
    for (const auto& row : m) ASSERT_EQ(row.size(), 4U);
    // The n-dimensional form returns one flat vector of 2 * 3 * 4 = 24 values, unlike the nested
    // rows of the 2d form.
    EXPECT_EQ(a::randint_array_nd(g, {2, 3, 4}, 0, 1).size(), 24U);
}

TEST(Arrays, IntegerClampAndWideSpans) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    OstrelCore g;
    // The first two values serve the narrow range and the last two the full one. From -2 to 2
    // there are 5 integers: 1.0 would scale to offset 5 and is held at 4, giving 2, while 0.0
    // gives -2.
    TA::set_cache(g, {1.0, 0.0, 1.0, 0.5});
    const auto v = a::randint_array_1d(g, 2, -2, 2);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], -2);
    // The full range holds 2^64 integers, a count that wraps to 0 in 64 bits. A draw of 1.0 must
    // reach the last offset, 2^64 - 1, and 0.5 gives offset 2^63, which added to the minimum is 0.
    // Such offsets do not fit a signed 64-bit integer.
    const auto w = a::randint_array_1d(g, 2, lo, hi);
    EXPECT_EQ(w[0], hi);
    EXPECT_EQ(w[1], 0);
}
