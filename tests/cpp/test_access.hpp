// Test-only access to the generator's private state and steps, for exact values
// (fixed cache contents, the pipeline steps) that no public call can force, and
// the helpers the C++ tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/core/ostrel_core.hpp"

namespace ostrel {

struct OstrelCoreTestAccess {
    // The next draws of random() are exactly `values`, then the cache refills as usual.
    static void set_cache(OstrelCore& g, const std::vector<double>& values) {
        g.m_cache = values;
        g.m_cache_pos = 0;
    }
    static std::size_t cache_pos(const OstrelCore& g) { return g.m_cache_pos; }
    static std::size_t cache_size(const OstrelCore& g) { return g.m_cache.size(); }
    static bool has_spare(const OstrelCore& g) { return g.m_has_spare; }
    static void drop_spare(OstrelCore& g) { g.m_has_spare = false; }
    static std::uint64_t golden_mix(OstrelCore& g, std::uint64_t x) { return g.golden_mix(x); }
    static std::uint64_t blake2s_hash(OstrelCore& g, std::uint64_t x) { return g.blake2s_hash(x); }
    static std::uint64_t generate_one(OstrelCore& g) { return g.generate_one(); }
    static double box_muller(OstrelCore& g) { return g.box_muller(); }
};

// f() must throw E with exactly `message`.
template <class E, class F>
void expect_throw(F f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "expected an exception: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Draws of random() consumed by f, counted through the generator's statistics.
template <class F>
std::uint64_t hits_of(OstrelCore& g, F f) {
    const auto before = g.get_stats().cache_hits;
    f();
    return g.get_stats().cache_hits - before;
}

}  // namespace ostrel
