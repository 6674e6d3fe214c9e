// AIRandom, GradientNoise and LatentSampler: checks in their order, draw counts,
// the step rule and its underflow, permutations, and exact values at fixed draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

#include "ostrel/ai/ai.hpp"
#include "test_access.hpp"

using namespace ostrel;
using namespace ostrel::ai;
using TA = OstrelCoreTestAccess;

namespace {
// Exercises the noise, mask, batch and latent-vector helpers on a generator whose statistics and
// cache the tests can read. Exact costs are measured as cache hits around a call, and checks that
// must come before drawing are shown by a call count that stays at zero after reset_stats. Where a
// result must be exact, the cache is first loaded with chosen draws. The schedule tests follow one
// GradientNoise object through successive steps, so their expectations depend on the order of the
// calls.
const char* DIST = "distribution must be 'normal' or 'uniform'";
}  // namespace

TEST(AIRandom, ChecksInOrderAndWithoutDraws) {
    OstrelCore g;
    AIRandom ai(&g);
    // Clears the counters so that the zero at the end covers every call made in between.
    g.reset_stats();
    expect_throw<std::invalid_argument>([&] { ai.gradient_noise(5, 0.0); }, "scale must be > 0");
    expect_throw<std::invalid_argument>([&] { ai.exploration_noise(3, -1.0); }, "scale must be > 0");
    expect_throw<std::invalid_argument>([&] { ai.gradient_noise_2d(2, 2, 0.0); }, "sigma must be > 0");
    // Both arguments are bad here; the message shows that the dimension is checked before the
    // distribution name.
    expect_throw<std::invalid_argument>([&] { ai.latent_vector(0, "bad"); }, "dimension must be > 0");
    expect_throw<std::invalid_argument>([&] { ai.latent_vector(4, "Normal"); }, DIST);
    expect_throw<std::invalid_argument>([&] { ai.dropout_mask(10, 1.5); }, "keep_prob must be between 0 and 1");
    expect_throw<std::invalid_argument>([&] { ai.dropout_mask(10, -0.1); }, "keep_prob must be between 0 and 1");
    expect_throw<std::invalid_argument>([&] { ai.mini_batch(5, 6); }, "batch_size cannot exceed dataset_size");
    EXPECT_TRUE(ai.gradient_noise(0, 1.0).empty());
    // An empty shape returns before sigma is looked at, so a negative sigma passes here while the
    // 2 by 2 call above throws.
    EXPECT_TRUE(ai.gradient_noise_2d(0, 5, -1.0).empty());
    EXPECT_TRUE(ai.gradient_noise_2d(5, 0, -1.0).empty());
    EXPECT_TRUE(ai.latent_batch(0, 0, "bad").empty());
    // With no batches asked for, a batch of 5 from a dataset of 3 is not an error.
    EXPECT_TRUE(ai.mini_batches(3, 5, 0).empty());
    EXPECT_TRUE(ai.mini_batch(5, 0).empty());
    EXPECT_TRUE(ai.mini_batch(0, 0).empty());
    EXPECT_EQ(g.get_stats().calls, 0U);
}

TEST(AIRandom, ValuesAndDrawCounts) {
    OstrelCore g;
    AIRandom ai(&g);
    EXPECT_EQ(hits_of(g, [&] { ai.augmentation_params(); }), 6U);
    // One draw for each index picked, not one for each element of the dataset.
    EXPECT_EQ(hits_of(g, [&] { ai.mini_batch(10, 4); }), 4U);
    // Each normal value costs two draws, so 3 values cost 6. Sharing the pair between neighbouring
    // values would cost 4 and fail here.
    EXPECT_EQ(hits_of(g, [&] { ai.gradient_noise(3, 1.0); }), 6U);
    EXPECT_EQ(hits_of(g, [&] { ai.dropout_mask(7, 0.5); }), 7U);
    for (double x : ai.latent_vector(100, "uniform")) ASSERT_TRUE(x >= -1.0 && x <= 1.0);
    for (auto b : ai.dropout_mask(10, 0.0)) ASSERT_EQ(b, 0);
    for (auto b : ai.dropout_mask(10, 1.0)) ASSERT_EQ(b, 1);
    // The 2-D mask accepts probabilities outside [0, 1], which the 1-D mask rejects: 1.5 keeps
    // everything and -1.0 keeps nothing.
    for (const auto& row : ai.dropout_mask_2d(2, 3, 1.5)) EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 1, 1}));
    for (const auto& row : ai.dropout_mask_2d(2, 3, -1.0)) EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 0}));
    const auto batches = ai.mini_batches(10, 3, 4);
    ASSERT_EQ(batches.size(), 4U);
    for (const auto& b : batches) {
        // A set of 3 distinct indices means no repeats within a batch; different batches may share
        // indices.
        ASSERT_EQ(std::set<std::size_t>(b.begin(), b.end()).size(), 3U);
        for (auto i : b) ASSERT_LT(i, 10U);
    }
    // A batch as large as the dataset must be a permutation of it, so sorting gives back 0 to 4.
    auto perm = ai.mini_batch(5, 5);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ai.mini_batch(1, 1), (std::vector<std::size_t>{0}));
}

TEST(AIRandom, ExactValuesAtFixedDraws) {
    OstrelCore g;
    AIRandom ai(&g);
    // One draw per field, in the order checked below: 0.5 puts rotation at its midpoint, 1.0 puts
    // scale at its top, and 0.0 puts brightness at its bottom.
    TA::set_cache(g, {0.5, 1.0, 0.0, 0.5, 0.75, 0.5});
    const auto p = ai.augmentation_params();
    EXPECT_EQ(p.rotation, 0.0);
    // The factor is the double that 1.2 - 0.8 yields, slightly below 0.4. The comparison is exact,
    // so writing 0.4 could change the last bit.
    EXPECT_EQ(p.scale, 0.8 + 0.3999999999999999 * 1.0);
    EXPECT_EQ(p.brightness, 0.7);
    EXPECT_EQ(p.contrast, 0.8 + 0.3999999999999999 * 0.5);
    EXPECT_TRUE(p.flip_horizontal);
    EXPECT_FALSE(p.flip_vertical);  // strictly above one half
    // Draws of exactly 1.0 keep every swap index in range.
    TA::set_cache(g, {1.0, 1.0, 1.0});
    // The expected order is that of swapping each position in turn with the last one: 0 1 2
    // becomes 2 1 0, then 2 0 1, and the final swap changes nothing.
    EXPECT_EQ(ai.mini_batch(3, 3), (std::vector<std::size_t>{2, 0, 1}));
}

TEST(AIRandom, NullBorrowsTheThreadsGenerator) {
    OstrelCore& mine = get_thread_local_instance();
    AIRandom ai(nullptr);
    // The draws are counted on this thread's own generator, which proves that the null pointer led
    // to that instance.
    EXPECT_EQ(hits_of(mine, [&] { ai.dropout_mask(5, 0.5); }), 5U);
}

TEST(GradientNoise, ConstructorChecks) {
    OstrelCore g;
    expect_throw<std::invalid_argument>([&] { GradientNoise(0.0, 0.5, &g); }, "initial_scale must be > 0");
    // With both arguments out of range, the scale is the one reported.
    expect_throw<std::invalid_argument>([&] { GradientNoise(0.0, 2.0, &g); }, "initial_scale must be > 0");
    expect_throw<std::invalid_argument>([&] { GradientNoise(1.0, 0.0, &g); }, "decay must be between 0 and 1");
    expect_throw<std::invalid_argument>([&] { GradientNoise(1.0, 1.5, &g); }, "decay must be between 0 and 1");
    // A decay of exactly 1 is allowed and keeps the scale constant however many steps are taken.
    GradientNoise constant(1.0, 1.0, &g);
    for (int i = 0; i < 10; ++i) constant.add_noise({1.0});
    EXPECT_EQ(constant.get_current_scale(), 1.0);
}

TEST(GradientNoise, StepRule) {
    OstrelCore g;
    GradientNoise gn(0.01, 0.99, &g);
    EXPECT_EQ(gn.get_current_scale(), 0.01);
    gn.add_noise({1.0, 2.0});
    // The scale is 0.01 * 0.99 after one step and 0.01 * 0.99 * 0.99 = 0.009801 after two; the
    // comparison allows for rounding in the last places.
    EXPECT_DOUBLE_EQ(gn.get_current_scale(), 0.0099);
    EXPECT_TRUE(gn.add_noise({}).empty());  // empty input still advances
    EXPECT_DOUBLE_EQ(gn.get_current_scale(), 0.009801);
    EXPECT_EQ(gn.get_step(), 2U);
    EXPECT_TRUE(gn.add_noise_2d({}).empty());
    EXPECT_EQ(gn.get_step(), 2U);  // no rows: unchanged
    // Three rows without columns still count as one step for the whole matrix, unlike a matrix
    // without rows.
    EXPECT_EQ(gn.add_noise_2d({{}, {}, {}}).size(), 3U);
    EXPECT_EQ(gn.get_step(), 3U);
    expect_throw<std::invalid_argument>([&] { gn.add_noise_2d({{1.0, 2.0}, {3.0}}); },
                                        "all rows must have the same length");
    // The ragged matrix was refused without advancing the schedule.
    EXPECT_EQ(gn.get_step(), 3U);
    EXPECT_EQ(hits_of(g, [&] { gn.add_noise_2d({{1.0, 2.0}, {3.0, 4.0}}); }), 8U);
    gn.reset();
    EXPECT_EQ(gn.get_step(), 0U);
    EXPECT_EQ(gn.get_current_scale(), 0.01);
}

TEST(GradientNoise, SetStepPutsTheSchedule) {
    OstrelCore g;
    GradientNoise gn(1.0, 0.5, &g);
    EXPECT_EQ(gn.get_initial_scale(), 1.0);
    EXPECT_EQ(gn.get_decay(), 0.5);
    gn.set_step(3);
    EXPECT_EQ(gn.get_step(), 3U);
    // 0.5 cubed is 0.125. Powers of two are exact in a double, so plain equality holds.
    EXPECT_EQ(gn.get_current_scale(), 0.125);
    gn.add_noise({0.0});
    EXPECT_EQ(gn.get_step(), 4U);
    EXPECT_EQ(gn.get_current_scale(), 0.0625);
    // The smallest positive double is 2^-1074. 2^-1075 lies halfway between it and 0 and rounds to
    // the even neighbour, 0.
    gn.set_step(1075);  // decayed to 0: gradients pass unchanged, without a draw
    g.reset_stats();
    EXPECT_EQ(gn.add_noise({0.5}), std::vector<double>{0.5});
    EXPECT_EQ(g.get_stats().calls, 0U);
}

TEST(GradientNoise, ScaleDecayedToZeroPassesGradientsUnchanged) {
    OstrelCore g;
    GradientNoise gn(1.0, 0.5, &g);
    // The calls use steps 0 to 1074, the last with scale 2^-1074, which is still above zero; the
    // scale reaches 0 only once the step stands at 1075.
    for (int i = 0; i < 1075; ++i) ASSERT_EQ(gn.add_noise({0.0}).size(), 1U) << i;
    EXPECT_EQ(gn.get_current_scale(), 0.0);
    g.reset_stats();
    // The noise is exactly 0 from here on: no draw, the step still advances.
    EXPECT_EQ(gn.add_noise({0.5, -2.0}), (std::vector<double>{0.5, -2.0}));
    EXPECT_EQ(gn.add_noise_2d({{1.0, 2.0}, {3.0, 4.0}}), (std::vector<std::vector<double>>{{1.0, 2.0}, {3.0, 4.0}}));
    // 1075 steps from the loop, plus one for the vector and one for the whole matrix.
    EXPECT_EQ(gn.get_step(), 1077U);
    EXPECT_EQ(g.get_stats().calls, 0U);
    EXPECT_TRUE(gn.add_noise({}).empty());
    EXPECT_EQ(gn.get_step(), 1078U);
    gn.reset();
    EXPECT_NE(gn.add_noise({0.0})[0], 0.0);  // a draw of exactly 0 noise has probability ~0
    EXPECT_GT(g.get_stats().calls, 0U);
}

TEST(LatentSampler, ChecksAndPaths) {
    OstrelCore g;
    // The dimension is checked before the name, as in latent_vector.
    expect_throw<std::invalid_argument>([&] { LatentSampler(0, "bad", &g); }, "latent_dim must be > 0");
    // Names are matched exactly: a capital letter or a trailing space is refused.
    expect_throw<std::invalid_argument>([&] { LatentSampler(3, "Uniform", &g); }, DIST);
    expect_throw<std::invalid_argument>([&] { LatentSampler(3, "normal ", &g); }, DIST);
    LatentSampler ls(3, "uniform", &g);
    EXPECT_EQ(ls.get_latent_dim(), 3U);
    EXPECT_EQ(ls.get_distribution(), "uniform");
    EXPECT_TRUE(ls.sample(0).empty());
    for (const auto& v : ls.sample(50)) {
        ASSERT_EQ(v.size(), 3U);
        for (double x : v) ASSERT_TRUE(x >= -1 && x <= 1);
    }
    const std::vector<double> z1{1.0, -2.0, 3.0};
    const std::vector<double> z2{-1.0, 4.0, 0.5};
    g.reset_stats();
    const auto two = ls.interpolate(z1, z2, 2);
    // Two steps are the two endpoints, equal to the inputs bit for bit.
    EXPECT_EQ(two, (std::vector<std::vector<double>>{z1, z2}));
    const auto mid = ls.interpolate(z1, z2, 3)[1];
    for (int j = 0; j < 3; ++j) EXPECT_EQ(mid[j], 0.5 * z1[j] + 0.5 * z2[j]);
    const auto four = ls.interpolate(z1, z2, 4);
    // With 4 steps the second point lies at t = 1/3. The expectation repeats (1 - t) * a + t * b
    // in that form because another arrangement could round differently.
    EXPECT_EQ(four[1][0], (1 - 0.3333333333333333) * 1.0 + 0.3333333333333333 * -1.0);
    EXPECT_EQ(g.get_stats().calls, 0U);
    expect_throw<std::invalid_argument>([&] { ls.interpolate(z1, z2, 1); }, "steps must be at least 2");
    // Both the length of the first vector and the step count are wrong; the length is reported.
    expect_throw<std::invalid_argument>([&] { ls.interpolate({1.0}, z2, 0); },
                                        "vector dimensions must match latent_dim");
}

// Counts of rows no vector can hold fail with the vector constructor's length
// error, as every other bulk path does, before anything is drawn.
TEST(AIRandom, ImpossibleRowCountsFailWithTheVectorLengthError) {
    OstrelCore g;
    ai::AIRandom r(&g);
    ai::LatentSampler s(2, "normal", &g);
    // 2^62 rows, each itself a vector, exceed what a vector of vectors can hold, so the length
    // error comes before any attempt to allocate.
    const std::size_t huge = std::size_t{1} << 62;
    const std::vector<std::function<void()>> calls = {
        [&] { r.latent_batch(huge, 1, "normal"); },
        [&] { r.mini_batches(10, 1, huge); },
        [&] { s.sample(huge); },
        [&] { s.interpolate({0.0, 0.0}, {1.0, 1.0}, huge); },
    };
    for (const auto& call : calls) {
        g.reset_stats();
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::length_error& e) {
            // The text is that of libstdc++'s vector constructor; another standard library words
            // it differently.
            EXPECT_STREQ(e.what(), "cannot create std::vector larger than max_size()");
        }
        EXPECT_EQ(g.get_stats().calls, 0U);
    }
}
