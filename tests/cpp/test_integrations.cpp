// Framework adapters: argument order and checks, clamps at a draw of exactly 1.0,
// wide integer ranges, truncated normals, JAX key mixing, Fisher-Yates indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "ostrel/integrations/integrations.hpp"
#include "test_access.hpp"

using namespace ostrel;
using namespace ostrel::integrations;
using TA = OstrelCoreTestAccess;

// The counter is reset once here and read again after the refused calls below, so one check at the
// end proves that none of them drew anything.
TEST(Adapters, IntegerDrawsAndChecks) {
    OstrelCore g;
    TorchGenerator torch("cpu", &g);
    TFGenerator tf(&g);
    CuPyGenerator cupy(&g);
    g.reset_stats();
    // The bounds are checked even when no values are asked for. Argument order differs by adapter:
    // torch takes low, high, count, while tf and cupy take the count first.
    expect_throw<std::invalid_argument>([&] { torch.randint(5, 5, 0); }, "low must be less than high");
    expect_throw<std::invalid_argument>([&] { tf.randint(0, 3, 3); }, "minval must be less than maxval");
    expect_throw<std::invalid_argument>([&] { cupy.randint(3, 7, 7); }, "low must be less than high");
    expect_throw<std::invalid_argument>([&] { cupy.randint(0, 7, 7); }, "low must be less than high");
    expect_throw<std::invalid_argument>([&] { tf.uniform(3, 2.0, 2.0); }, "minval must be less than maxval");
    expect_throw<std::invalid_argument>([&] { tf.normal(10, 0.0, 0.0); }, "stddev must be > 0");
    expect_throw<std::invalid_argument>([&] { tf.normal(0, 0.0, -1.0); }, "stddev must be > 0");
    expect_throw<std::invalid_argument>([&] { tf.truncated_normal(1, 0.0, 0.0); }, "stddev must be > 0");
    expect_throw<std::invalid_argument>([&] { cupy.randn(1, 0.0, -1.0, "float32"); }, "sigma must be > 0");
    // With a size of 0, cupy returns an empty result before it looks at sigma, whereas tf.normal
    // above refuses a bad stddev even at size 0.
    EXPECT_TRUE(cupy.randn(0, 0.0, -1.0, "float32").empty());
    EXPECT_EQ(g.get_stats().calls, 0U);
    // The upper bound is exclusive, so the range 0 to 1 holds only 0.
    for (auto v : torch.randint(0, 1, 20)) ASSERT_EQ(v, 0);
    for (auto v : tf.randint(400, -3, 3)) ASSERT_TRUE(v >= -3 && v <= 2);
    std::set<std::int64_t> seen;
    for (auto v : cupy.randint(1000, -2, 2)) seen.insert(v);
    EXPECT_EQ(seen, (std::set<std::int64_t>{-2, -1, 0, 1}));  // a value missed in 1000: p < 1e-120
}

TEST(Adapters, ClampAtOneAndWideRanges) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    OstrelCore g;
    TorchGenerator torch("cpu", &g);
    // Each value takes one unit draw. In the first call 1.0 scales to the excluded bound 3 and is
    // clamped to 2, while 0.0 gives -3. The second call takes the remaining 1.0 and 0.5.
    TA::set_cache(g, {1.0, 0.0, 1.0, 0.5});
    EXPECT_EQ(torch.randint(-3, 3, 2), (std::vector<std::int64_t>{2, -3}));
    EXPECT_EQ(torch.randint(lo, hi, 2), (std::vector<std::int64_t>{hi - 1, 0}));  // 0.5 of 2^64 - 1 rounds to 2^63
}

TEST(Adapters, TruncatedNormalRedrawsWithinTwoDeviations) {
    OstrelCore g;
    TFGenerator tf(&g);
    const auto v = tf.truncated_normal(10000, 5.0, 2.0);
    // The trackers start at the opposite ends of the allowed range, 5 - 2 * 2 = 1 and 5 + 2 * 2 =
    // 9, so accepted values can only pull them outwards.
    double lo = 9.0, hi = 1.0;
    for (double x : v) {
        ASSERT_TRUE(x >= 1.0 && x <= 9.0) << x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // Mass within 0.2 of an end is ~0.4%; missing it in 10000 draws: p < 1e-15.
    EXPECT_LT(lo, 1.2);
    EXPECT_GT(hi, 8.8);
}

TEST(Adapters, JaxKeysMixTheCounter) {
    OstrelCore g;
    JAXGenerator jax(&g);
    EXPECT_TRUE(jax.keys(0).empty());
    EXPECT_EQ(jax.get_counter(), 0U);
    // The call count is taken after the empty request, so the difference below belongs to the
    // three keys alone.
    const auto stats0 = g.get_stats().calls;
    const auto k = jax.keys(3);
    EXPECT_EQ(g.get_stats().calls - stats0, 3U);  // one fresh word per key
    EXPECT_EQ(jax.get_counter(), 3U);
    EXPECT_EQ(std::set<std::uint64_t>(k.begin(), k.end()).size(), 3U);
    jax.key();
    EXPECT_EQ(jax.get_counter(), 4U);
}

TEST(Adapters, JaxKeysGoOnFromASetCounter) {
    OstrelCore g;
    JAXGenerator jax(&g);
    jax.set_counter(41);
    jax.keys(2);
    EXPECT_EQ(jax.get_counter(), 43U);
    jax.set_counter(std::numeric_limits<std::uint64_t>::max());
    jax.key();
    EXPECT_EQ(jax.get_counter(), 0U);  // wraps modulo 2^64
}

TEST(Adapters, ShuffleIndicesIsAPermutationWithNMinusOneDraws) {
    OstrelCore g;
    PandasGenerator pd(&g);
    EXPECT_TRUE(pd.shuffle_indices(0).empty());
    EXPECT_EQ(hits_of(g, [&] { EXPECT_EQ(pd.shuffle_indices(1), std::vector<std::size_t>{0}); }), 0U);
    std::vector<std::size_t> p;
    EXPECT_EQ(hits_of(g, [&] { p = pd.shuffle_indices(10); }), 9U);
    // Once sorted, a permutation of ten indices must read 0 to 9, so a repeated or lost index
    // shows up as a mismatch.
    std::sort(p.begin(), p.end());
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(p[i], i);
    // A draw of 1.0 scales to one past the last allowed position. Clamped, every swap is of an
    // element with itself, and the order stays 0, 1, 2.
    TA::set_cache(g, {1.0, 1.0});
    EXPECT_EQ(pd.shuffle_indices(3), (std::vector<std::size_t>{0, 1, 2}));  // j clamped to i
}

TEST(Adapters, NamedDistributions) {
    OstrelCore g;
    PandasGenerator pd(&g);
    DaskGenerator dask(&g);
    for (double x : pd.series(200, "poisson", "")) ASSERT_TRUE(x >= 0 && x == static_cast<double>(static_cast<int>(x)));
    for (double x : pd.series(200, "exponential", "")) ASSERT_GE(x, 0.0);
    for (double x : pd.series(200, "Normal", "")) ASSERT_TRUE(x >= 0 && x <= 1);  // unknown: uniform
    // The Dask adapter has no exponential branch, so this name falls back to uniform values,
    // unlike the pandas call above.
    for (double x : dask.block_random(200, "exponential")) ASSERT_TRUE(x >= 0 && x <= 1);
    // Six normals cost twelve draws, two for each value. Serving every second value from the
    // Gaussian spare would need only six.
    EXPECT_EQ(hits_of(g, [&] { dask.block_random(6, "normal"); }), 12U);
    EXPECT_EQ(hits_of(g, [&] { pd.series(6, "uniform", "ignored"); }), 6U);
    EXPECT_TRUE(pd.series(0, "normal", "").empty());
}

TEST(Adapters, SeedingIsRefusedAndTheAdapterStillWorks) {
    OstrelCore g;
    TorchGenerator torch("", &g);
    EXPECT_EQ(torch.device(), "");
    torch.set_device("cuda:1");
    EXPECT_EQ(torch.device(), "cuda:1");
    // Seeding throws instead of being ignored, so a caller can't mistake the output for a
    // reproducible sequence.
    expect_throw<std::runtime_error>(
        [&] { torch.manual_seed(42); },
        "TorchGenerator uses true randomness and does not support seeding. Each call is independent and stateless.");
    EXPECT_EQ(torch.rand(3).size(), 3U);
}

TEST(Adapters, BaseOperationsAndBorrowing) {
    OstrelCore& mine = get_thread_local_instance();
    // A null generator makes the adapter borrow this thread's instance, which the hit count on
    // mine confirms.
    std::unique_ptr<BaseGenerator> base = std::make_unique<DaskGenerator>(nullptr);
    EXPECT_EQ(hits_of(mine, [&] { base->random(); }), 1U);
    EXPECT_EQ(base->true_seeds(4).size(), 4U);
    EXPECT_EQ(base->random_batch(5).size(), 5U);
    base.reset();  // destroying the adapter leaves the generator usable
    mine.random();
}
