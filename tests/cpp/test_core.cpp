// The generator: pipeline steps, batch formula, word-to-double edges, counting
// rules, batch sizes, per-thread instances and the entropy source.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/core/ostrel_core.hpp"
#include "ostrel/entropy/entropy.hpp"
#include "ostrel/hash/blake2s.hpp"
#include "test_access.hpp"

using namespace ostrel;
using TA = OstrelCoreTestAccess;

// The mix is a plain multiplication modulo 2^64, so 0 stays 0 and 1 returns the constant itself.
// The hash of 0 is pinned to a fixed word, so a change in how the input is laid out or the digest
// cut down to 64 bits fails here.
TEST(Pipeline, GoldenMix) {
    OstrelCore g;
    EXPECT_EQ(TA::golden_mix(g, 1), 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(TA::golden_mix(g, 0), 0U);
    EXPECT_EQ(TA::golden_mix(g, 2), 0x9E3779B97F4A7C15ULL * 2);  // wraps modulo 2^64
    EXPECT_EQ(TA::blake2s_hash(g, 0), 0x19026D5AD1DECAA7ULL);
}

// The index i enters twice, multiplied by a different constant for the entropy and for the
// timestamp, and both products vanish at i = 0. That is why word 0 equals the single-word formula.
TEST(Pipeline, BatchWordsFollowTheFormula) {
    const std::uint64_t e = 0x0123456789ABCDEFULL;
    const std::uint64_t t = 987654321012345ULL;
    std::vector<std::uint64_t> words(300);
    generate_words(e, t, 0, words.data(), words.size());
    for (std::uint64_t i = 0; i < words.size(); ++i) {
        const std::uint64_t entropy = e ^ (i * GOLDEN_PRIME);
        const std::uint64_t timestamp = t ^ (i * 0xBF58476D1CE4E5B9ULL);
        ASSERT_EQ(words[i], blake2s_64((entropy * GOLDEN_PRIME) ^ timestamp)) << i;
    }
    // Word 0 is what generate_one makes from the same two readings.
    EXPECT_EQ(words[0], blake2s_64((e * GOLDEN_PRIME) ^ t));
    // A run started at an offset continues the same sequence.
    std::vector<std::uint64_t> tail(100);
    // The third argument is the index of the first word, so this run covers words 200 to 299. A
    // counter that began again at 0 would repeat words[0] here.
    generate_words(e, t, 200, tail.data(), tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) ASSERT_EQ(tail[i], words[200 + i]);
}

// Doubles just below 2^64 lie 2048 apart. 2^64 - 1024 is halfway and goes to the even neighbour,
// 2^64, which gives 1.0, while 2^64 - 1025 falls to 2^64 - 2048. The unit interval is therefore
// closed at 1, and code that scales a draw must allow for it.
TEST(Pipeline, WordToDoubleEdges) {
    EXPECT_EQ(word_to_unit(0), 0.0);
    EXPECT_LT(word_to_unit(0xFFFFFFFFFFFFFBFFULL), 1.0);  // 2^64 - 1025
    EXPECT_EQ(word_to_unit(0xFFFFFFFFFFFFFC00ULL), 1.0);  // 2^64 - 1024 rounds up
    EXPECT_EQ(word_to_unit(0xFFFFFFFFFFFFFFFFULL), 1.0);
    EXPECT_EQ(word_to_unit(1ULL << 63), 0.5);
    // Every word converts to the nearest double, ties to even, as a direct conversion does.
    std::uint64_t x = 12345;
    // The words come from a fixed-seed recurrence, so a failure repeats on the next run.
    for (int i = 0; i < 100000; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::uint64_t tie = (x & ~std::uint64_t{0x7FF}) | 0x400;  // halfway between two doubles
        // Setting bit 63 puts the word where doubles are 2048 apart, so a remainder of 0x400 is a
        // true tie. Without that bit the spacing is 1024 or less and the tie word converts
        // exactly.
        for (std::uint64_t w : {x, x | (std::uint64_t{1} << 63), tie, tie | (std::uint64_t{1} << 63)})
            ASSERT_EQ(word_to_unit(w), static_cast<double>(w) / TWO_64) << w;
    }
}

// The platform name is compared literally, so this test passes only where the entropy source
// reports Linux/Android.
TEST(Pipeline, EntropyAndTimestampAreFresh) {
    EXPECT_STREQ(entropy_get_platform_name(), "Linux/Android");
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 64; ++i) seen.insert(entropy_get_64());
    EXPECT_GT(seen.size(), 60U);  // 64 kernel words colliding is a 2^-58 event
    OstrelCore g;
    const std::uint64_t a = TA::generate_one(g);
    const std::uint64_t b = TA::generate_one(g);
    EXPECT_NE(a, b);
}

// Construction already fills the cache: 1024 words count as calls and the fill as one miss. Tests
// that count draws from zero therefore call reset_stats first.
TEST(Generator, NewGeneratorStats) {
    OstrelCore g;
    const auto s = g.get_stats();
    EXPECT_EQ(s.calls, 1024U);
    EXPECT_EQ(s.batch_size, 1024U);
    EXPECT_EQ(s.cache_hits, 0U);
    EXPECT_EQ(s.cache_misses, 1U);
    EXPECT_STREQ(s.algorithm, "Ostrel Core v2.0 (C++ Optimized)");
    EXPECT_STREQ(s.entropy_source, "Linux/Android");
    EXPECT_EQ(s.entropy_bits_per_call, 64);
}

// reset_stats clears the counters but leaves the cached values, so 1024 draws are served without a
// miss. The refill waits for the next draw: 1024 + 1024 refilled words + 1 draw = 2049 calls.
TEST(Generator, CountsAcrossARefill) {
    OstrelCore g;
    g.reset_stats();
    for (int i = 0; i < 1024; ++i) {
        const double r = g.random();
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
    }
    auto s = g.get_stats();
    EXPECT_EQ(s.calls, 1024U);
    EXPECT_EQ(s.cache_hits, 1024U);
    EXPECT_EQ(s.cache_misses, 0U);
    g.random();
    s = g.get_stats();
    EXPECT_EQ(s.calls, 2049U);
    EXPECT_EQ(s.cache_hits, 1025U);
    EXPECT_EQ(s.cache_misses, 1U);
}

// The size asked for and the size in force after clamping to 64..1048576.
struct BatchSizeCase {
    std::size_t asked;
    std::size_t got;
};

class BatchSize : public ::testing::TestWithParam<BatchSizeCase> {};

// Setting a size refills at once, even when it equals the current one, as the 1024 case shows. The
// counters are reset first so that the one miss belongs to set_batch_size and not to construction.
TEST_P(BatchSize, ClampsAndRefills) {
    OstrelCore g;
    g.reset_stats();
    g.set_batch_size(GetParam().asked);
    const auto s = g.get_stats();
    EXPECT_EQ(g.get_batch_size(), GetParam().got);
    EXPECT_EQ(s.batch_size, GetParam().got);
    EXPECT_EQ(s.cache_misses, 1U);
    EXPECT_EQ(s.calls, GetParam().got);
    EXPECT_EQ(TA::cache_size(g), GetParam().got);
    EXPECT_EQ(TA::cache_pos(g), 0U);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BatchSize,
                         ::testing::Values(BatchSizeCase{0, 64}, BatchSizeCase{10, 64}, BatchSizeCase{64, 64},
                                           BatchSizeCase{1024, 1024}, BatchSizeCase{1048576, 1048576},
                                           BatchSizeCase{2097152, 1048576}),
                         [](const ::testing::TestParamInfo<BatchSizeCase>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so two cases must not ask for the same size.
                             return "asked_" + std::to_string(info.param.asked);
                         });

TEST(Generator, BatchCacheCountsLikeOneRunAtEveryStep) {
    // Drawing N values k at a time must count and refill exactly as one run of N.
    const std::size_t C = 64;
    const std::size_t N = 1000;
    for (std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{7}, C - 1, C, C + 1, 3 * C + 5}) {
        OstrelCore g;
        g.set_batch_size(C);
        g.reset_stats();
        std::size_t drawn = 0;
        while (drawn < N) {
            // The last group is trimmed so that exactly N values are drawn: with k = 7, 142 groups
            // give 994 and the last one takes 6.
            const std::size_t n = std::min(k, N - drawn);
            for (std::size_t i = 0; i < n; ++i) g.random();
            drawn += n;
        }
        const auto s = g.get_stats();
        // N - 1 is used because an emptied cache is not refilled until another value is wanted.
        // Here 999 / 64 = 15 refills, so calls come to 1000 + 15 * 64 = 1960.
        const std::size_t refills = (N - 1) / C;  // the first C come from set_batch_size's refill
        EXPECT_EQ(s.cache_hits, N) << "k=" << k;
        EXPECT_EQ(s.cache_misses, refills) << "k=" << k;
        EXPECT_EQ(s.calls, N + refills * C) << "k=" << k;
    }
}

// One gauss call leaves a spare deviate behind. clear_cache replaces the cached uniforms straight
// away but not that spare, so a value made before the clear is still held after it.
TEST(Generator, ClearCacheRefillsAndKeepsSpare) {
    OstrelCore g;
    g.gauss(0, 1);
    ASSERT_TRUE(TA::has_spare(g));
    g.reset_stats();
    g.clear_cache();
    const auto s = g.get_stats();
    EXPECT_EQ(s.calls, 1024U);
    EXPECT_EQ(s.cache_misses, 1U);
    EXPECT_EQ(s.cache_hits, 0U);
    EXPECT_TRUE(TA::has_spare(g));
}

// A null pointer is accepted with a count of 0. The bulk calls and random_uint64 add to calls
// alone: 5000 + 300 + 1 = 5301, with the cache position still at 0.
TEST(Generator, BulkCallsBypassTheCache) {
    OstrelCore g;
    g.reset_stats();
    g.random_batch(nullptr, 0);
    g.random_uint64_batch(nullptr, 0);
    EXPECT_EQ(g.get_stats().calls, 0U);
    std::vector<double> d(5000);
    g.random_batch(d.data(), d.size());
    std::vector<std::uint64_t> w(300);
    g.random_uint64_batch(w.data(), w.size());
    g.random_uint64();
    const auto s = g.get_stats();
    EXPECT_EQ(s.calls, 5301U);
    EXPECT_EQ(s.cache_hits, 0U);
    EXPECT_EQ(s.cache_misses, 0U);
    EXPECT_EQ(TA::cache_pos(g), 0U);
    for (double x : d) ASSERT_TRUE(x >= 0.0 && x <= 1.0);
    // For uniform words, a repeat among 5000 doubles has a chance of about one in a billion, so a
    // duplicate points to a repeated block.
    EXPECT_EQ(std::set<double>(d.begin(), d.end()).size(), d.size());
    EXPECT_EQ(std::set<std::uint64_t>(w.begin(), w.end()).size(), w.size());
}

// The main thread's instance exists before the other thread starts and outlives it, so the two
// addresses cannot coincide. After the join the pointer is compared but not followed, since its
// object may have ended with the thread.
TEST(Generator, ThreadInstances) {
    OstrelCore* here1 = &get_thread_local_instance();
    OstrelCore* here2 = &get_thread_local_instance();
    OstrelCore* there = nullptr;
    std::thread t([&] {
        there = &get_thread_local_instance();
        there->random();
    });
    t.join();
    EXPECT_EQ(here1, here2);
    EXPECT_NE(here1, there);
}

TEST(Pipeline, ScalingADrawOfExactlyOneStaysInRange) {
    // choice, shuffle, sample and the index draws of the library use these.
    EXPECT_EQ(scale_to_index(1.0, 1), 0U);
    EXPECT_EQ(scale_to_index(1.0, 7), 6U);
    EXPECT_EQ(scale_to_index(0.0, 7), 0U);
    EXPECT_EQ(scale_to_index(0.5, 4), 2U);
    // SIZE_MAX has no exact double and rounds up to 2^64 where size_t has 64 bits. The product
    // must be limited before it is converted back, because that conversion would be out of range.
    EXPECT_EQ(scale_to_index(1.0, SIZE_MAX), SIZE_MAX - 1);
    EXPECT_EQ(scale_to_span(1.0, 7), 6U);
    EXPECT_EQ(scale_to_span(1.0, 0), UINT64_MAX);  // 0 stands for the full 2^64
    EXPECT_EQ(scale_to_span(0.5, 0), 1ULL << 63);
    EXPECT_EQ(scale_to_span(0.0, 0), 0U);
}
