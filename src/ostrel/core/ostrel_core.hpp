// OstrelCore: the generator every draw goes through. It turns the word pipeline
// (entropy, golden mix, timestamp, BLAKE2s) into words, batches and unit-interval
// doubles, serves the doubles from a batch cache, and offers the library's draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../base/constants.hpp"
#include "fresh.hpp"
#include "laws.hpp"

namespace ostrel {

class OstrelCore {
public:
    struct Stats {
        std::uint64_t calls;
        std::size_t batch_size;
        std::size_t cache_hits;
        std::size_t cache_misses;
        const char* algorithm;
        const char* entropy_source;
        int entropy_bits_per_call;
    };

    OstrelCore();
    ~OstrelCore() = default;
    OstrelCore(const OstrelCore&) = delete;
    OstrelCore(OstrelCore&&) = delete;
    OstrelCore& operator=(const OstrelCore&) = delete;
    OstrelCore& operator=(OstrelCore&&) = delete;

    double random() {
        if (m_fork_generation != detail::g_fork_generation) drop_after_fork();
        ++m_calls;
        if (m_cache_pos >= m_cache.size()) refill_cache();
        ++m_cache_hits;
        return m_cache[m_cache_pos++];
    }
    std::uint64_t random_uint64();
    void random_batch(double* output, std::size_t count);
    void random_uint64_batch(std::uint64_t* output, std::size_t count);

    std::int64_t randint(std::int64_t a, std::int64_t b);
    std::vector<std::uint8_t> random_bytes(std::size_t n);
    double uniform(double low, double high);
    double gauss(double mu, double sigma);

    // The distribution laws (exponential, beta, gamma, poisson, ..., dirichlet):
    // one method per row of the law table.
#define OSTREL_DECLARE_LAW(result, name, params, args, module_kws, free_kws) result name params;
    OSTREL_LAWS(OSTREL_DECLARE_LAW)
#undef OSTREL_DECLARE_LAW

    void set_batch_size(std::size_t size);
    std::size_t get_batch_size() const { return m_batch_size; }
    void clear_cache();
    Stats get_stats() const;
    void reset_stats();

private:
    friend struct OstrelCoreTestAccess;

    std::uint64_t get_entropy();
    std::uint64_t get_timestamp();
    std::uint64_t golden_mix(std::uint64_t entropy) { return entropy * GOLDEN_PRIME; }
    std::uint64_t blake2s_hash(std::uint64_t input);
    std::uint64_t generate_one();
    void generate_batch(std::uint64_t* output, std::size_t count);
    void fill_unit(double* output, std::size_t count, bool interruptible);
    void refill_cache();
    double box_muller();
    void drop_after_fork();

    std::vector<double> m_cache;
    std::size_t m_cache_pos;
    std::size_t m_batch_size;
    bool m_has_spare;
    double m_spare;
    std::uint64_t m_calls;
    std::size_t m_cache_hits;
    std::size_t m_cache_misses;
    std::uint64_t m_fork_generation;
};

// Words of a batch, from its two readings: word i mixes index i into both readings
// and hashes the result. Pure, so the batch formula can be checked on fixed readings.
void generate_words(std::uint64_t base_entropy, std::uint64_t base_timestamp, std::uint64_t first_index,
                    std::uint64_t* output, std::size_t count);

// Word to unit-interval double: nearest double (ties to even) times 2^-64. Both
// halves convert exactly and the one rounding of their sum is the nearest double
// to the word; unlike a direct unsigned conversion it needs no branch on the top bit.
inline double word_to_unit(std::uint64_t word) {
    const double hi = static_cast<double>(static_cast<std::int64_t>(word >> 32)) * 4294967296.0;
    const double lo = static_cast<double>(static_cast<std::int64_t>(word & 0xFFFFFFFFULL));
    return (hi + lo) / TWO_64;
}

// Index in [0, n) scaled from a unit draw; a draw of exactly 1.0 lands on n - 1.
inline std::size_t scale_to_index(double r, std::size_t n) {
    const double product = static_cast<double>(n) * r;
    if (!(product < static_cast<double>(n))) return n - 1;
    const auto i = static_cast<std::size_t>(product);
    return i >= n ? n - 1 : i;
}

// Offset in [0, span) where span is an unsigned count and 0 stands for 2^64:
// the span scaled by a unit draw, truncated, and kept below the span.
inline std::uint64_t scale_to_span(double r, std::uint64_t span) {
    const double span_d = span == 0 ? TWO_64 : static_cast<double>(span);
    const double product = span_d * r;
    if (!(product < TWO_64)) return span - 1;
    const auto offset = static_cast<std::uint64_t>(product);
    if (span != 0 && offset >= span) return span - 1;
    return offset;
}

// The integers from low to high inclusive, as an unsigned count (0 stands for 2^64).
inline std::uint64_t inclusive_span(std::int64_t low, std::int64_t high) {
    return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
}

// low plus an offset in [0, span) scaled from a unit draw r, in wrapping unsigned
// arithmetic so that spans wider than a signed 64-bit integer still fit.
inline std::int64_t offset_draw(std::int64_t low, std::uint64_t span, double r) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + scale_to_span(r, span));
}

OstrelCore& get_thread_local_instance();

}  // namespace ostrel
