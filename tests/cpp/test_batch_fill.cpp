// Batch fills over threads: the same words as one thread, the threshold, and an
// interruption that stops every thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ostrel/base/interrupt.hpp"
#include "ostrel/core/batch_fill.hpp"
#include "ostrel/core/ostrel_core.hpp"

using namespace ostrel;

namespace {
// Checks that batch fills give one result whatever the number of threads, and that a polling fill
// passes on what the interrupt check throws. The thread count and the interrupt check outlive a
// single test, so the fixture puts both back after each one, even when an assertion ends it early.
struct Threads : ::testing::Test {
    void TearDown() override {
        set_threads(1);
        set_interrupt_check(nullptr);
    }
};

// A type of the test's own, so catching it proves that the exception came from the installed
// check.
struct Stop {};
void stop_now() { throw Stop{}; }
}  // namespace

TEST_F(Threads, EveryThreadCountMakesTheSameWordsAndDoubles) {
    const std::uint64_t e = 0x1234, t = 0x5678;
    // The lengths cover the empty fill, both sides of the threading threshold, and a size that
    // does not divide evenly.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1000}, THREADED_FILL_MIN_WORDS - 1, THREADED_FILL_MIN_WORDS,
                                std::size_t{3} * THREADED_FILL_MIN_WORDS + 7, std::size_t{1} << 20}) {
        // The single-threaded result is the reference for all the other thread counts.
        set_threads(1);
        std::vector<std::uint64_t> one(n);
        std::vector<double> one_units(n);
        fill_batch(e, t, 3, one.data(), nullptr, n, false);
        fill_batch(e, t, 3, nullptr, one_units.data(), n, false);
        for (const std::size_t threads : {2, 3, 8}) {
            set_threads(threads);
            std::vector<std::uint64_t> many(n);
            std::vector<double> many_units(n);
            fill_batch(e, t, 3, many.data(), nullptr, n, true);
            fill_batch(e, t, 3, nullptr, many_units.data(), n, true);
            ASSERT_EQ(many, one) << n << " words, " << threads << " threads";
            ASSERT_EQ(many_units, one_units) << n << " words, " << threads << " threads";
        }
    }
}

TEST_F(Threads, SetThreadsKeepsAtLeastOne) {
    set_threads(0);
    EXPECT_EQ(get_threads(), 1U);
    set_threads(4);
    EXPECT_EQ(get_threads(), 4U);
}

TEST_F(Threads, AnInterruptionStopsAThreadedFill) {
    set_threads(2);
    set_interrupt_check(&stop_now);
    std::vector<double> out(std::size_t{1} << 22);
    EXPECT_THROW(fill_batch(1, 2, 0, nullptr, out.data(), out.size(), true), Stop);
    // Without polling (a cache refill, the bridges) nothing is interrupted.
    EXPECT_NO_THROW(fill_batch(1, 2, 0, nullptr, out.data(), out.size(), false));
    OstrelCore g;
    EXPECT_THROW(g.random_batch(out.data(), out.size()), Stop);
    set_interrupt_check(nullptr);
    // The generator whose batch was interrupted must still be able to draw afterwards.
    EXPECT_GE(g.random(), 0.0);
}
