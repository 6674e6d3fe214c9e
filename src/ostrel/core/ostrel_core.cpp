// The generator: word pipeline, batches, the cache and its statistics, and every
// draw the generator offers directly (integers, bytes, Gaussians, distributions).
#include "ostrel_core.hpp"

#include <cmath>
#include <stdexcept>

#include "../base/interrupt.hpp"
#include "../base/vectors.hpp"
#include "../entropy/entropy.hpp"
#include "../hash/blake2s.hpp"
#include "batch_fill.hpp"
#include "draw_algorithms.hpp"
#include "fresh.hpp"

namespace ostrel {

// Nothing here is read from the clock or the kernel, so the same arguments give the same words.
// With first_index 0 and the two readings of a fresh batch, the output matches what
// fill_fresh_batch writes.
void generate_words(std::uint64_t base_entropy, std::uint64_t base_timestamp, std::uint64_t first_index,
                    std::uint64_t* output, std::size_t count) {
    fill_batch(base_entropy, base_timestamp, first_index, output, nullptr, count, false);
}

OstrelCore::OstrelCore()
    : m_cache_pos(0),
      m_batch_size(DEFAULT_BATCH_SIZE),
      m_has_spare(false),
      m_spare(0.0),
      m_calls(0),
      m_cache_hits(0),
      m_cache_misses(0),
      m_fork_generation(0) {
    // The handler goes in before the generation is read, so a later fork shows up as a mismatch
    // with the number kept here.
    detail::install_fork_handler();
    m_fork_generation = detail::g_fork_generation;
    m_cache.reserve(DEFAULT_BATCH_SIZE);
    // Filling now means the first random() finds a value waiting; a new generator therefore
    // already reports one cache miss.
    refill_cache();
}

std::uint64_t OstrelCore::get_entropy() { return entropy_get_64(); }

std::uint64_t OstrelCore::get_timestamp() { return detail::timestamp_ns(); }

std::uint64_t OstrelCore::blake2s_hash(std::uint64_t input) { return blake2s_64(input); }

std::uint64_t OstrelCore::generate_one() {
    const std::uint64_t entropy = get_entropy();
    const std::uint64_t mixed = golden_mix(entropy);
    const std::uint64_t timestamp = get_timestamp();
    return blake2s_hash(mixed ^ timestamp);
}

// Polling is on, so the caller must hold the interpreter lock, and an interruption can leave
// output partly written.
void OstrelCore::generate_batch(std::uint64_t* output, std::size_t count) {
    fill_fresh_batch(output, nullptr, count, true);
}

std::uint64_t OstrelCore::random_uint64() {
    ++m_calls;
    return generate_one();
}

void OstrelCore::random_uint64_batch(std::uint64_t* output, std::size_t count) {
    if (count == 0) return;
    generate_batch(output, count);
    // Counted only after the fill, so a batch aborted by a throw leaves the statistics unchanged.
    m_calls += count;
}

void OstrelCore::fill_unit(double* output, std::size_t count, bool interruptible) {
    // The same words as generate_batch, written straight as doubles.
    fill_fresh_batch(nullptr, output, count, interruptible);
}

void OstrelCore::random_batch(double* output, std::size_t count) {
    if (count == 0) return;
    fill_unit(output, count, true);
    m_calls += count;
}

void OstrelCore::refill_cache() {
    m_cache.resize(m_batch_size);
    // Never interrupted: a half-written cache would hand out stale values.
    fill_unit(m_cache.data(), m_batch_size, false);
    m_calls += m_batch_size;
    ++m_cache_misses;
    // Rewound last: when random() finds the cache spent and the fill throws, the position still
    // sits at the end and the next draw tries again.
    m_cache_pos = 0;
}

// A forked child inherits the parent's unread doubles and spare, and would repeat them. Moving the
// position to the end makes the next random() refill, while the spare is simply forgotten.
void OstrelCore::drop_after_fork() {
    m_fork_generation = detail::g_fork_generation;
    m_cache_pos = m_cache.size();
    m_has_spare = false;
}

void OstrelCore::set_batch_size(std::size_t size) {
    std::size_t n = size;
    if (n < MIN_BATCH_SIZE) n = MIN_BATCH_SIZE;
    if (n > MAX_BATCH_SIZE) n = MAX_BATCH_SIZE;
    m_batch_size = n;
    m_cache.clear();
    m_cache.reserve(n);
    m_cache_pos = 0;
    refill_cache();
}

void OstrelCore::clear_cache() {
    // Unread doubles are discarded, but a kept Gaussian spare survives and is still returned by
    // the next normal draw.
    m_cache.clear();
    m_cache_pos = 0;
    refill_cache();
}

OstrelCore::Stats OstrelCore::get_stats() const {
    return Stats{m_calls,
                 m_batch_size,
                 m_cache_hits,
                 m_cache_misses,
                 "Ostrel Core v2.0 (C++ Optimized)",
                 entropy_get_platform_name(),
                 ENTROPY_BITS_PER_CALL};
}

void OstrelCore::reset_stats() {
    m_calls = 0;
    m_cache_hits = 0;
    m_cache_misses = 0;
}

// ---- basic draws ----

std::int64_t OstrelCore::randint(std::int64_t a, std::int64_t b) {
    // Without this check a = 5, b = 4 would give a span of 0, which scale_to_span reads as 2^64.
    if (a > b) throw std::invalid_argument("a must be <= b");
    // Counted unsigned so that spans wider than a signed 64-bit integer still cover [a, b].
    return offset_draw(a, inclusive_span(a, b), random());
}

std::vector<std::uint8_t> OstrelCore::random_bytes(std::size_t n) {
    // Reserved, not zeroed: the pages are first touched by the draws, between
    // polls, so Ctrl-C is not held up by clearing a gigabyte first.
    std::vector<std::uint8_t> bytes;
    reserve_checked(bytes, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0 && (i & (INTERRUPT_STRIDE - 1)) == 0) poll_interrupt();
        bytes.push_back(static_cast<std::uint8_t>(randint(0, 255) & 0xFF));
    }
    return bytes;
}

double OstrelCore::uniform(double low, double high) { return detail::scale_unit(low, high, random()); }

double OstrelCore::box_muller() {
    // Checked here as well as in random(), because returning the spare never reaches random().
    if (m_fork_generation != detail::g_fork_generation) drop_after_fork();
    if (m_has_spare) {
        m_has_spare = false;
        return m_spare;
    }
    const double u1 = random();
    const double u2 = random();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double theta = detail::TWO_PI * u2;
    // One pair of uniforms yields two independent normals: the cosine half is returned, the sine
    // half waits for the next call. With u1 = exp(-2) and u2 = 0.25, r is 2 and theta a quarter
    // turn, so this call gives about 0 and the next 2.
    m_spare = r * std::sin(theta);
    m_has_spare = true;
    return r * std::cos(theta);
}

double OstrelCore::gauss(double mu, double sigma) {
    if (sigma <= 0) throw std::invalid_argument("sigma must be > 0");
    // The spare is kept in standard units, so each call applies its own mu and sigma to it.
    return mu + sigma * box_muller();
}

// ---- distributions ----

namespace {
// The generator's way of drawing a law: its own unit draws, normals with the
// kept spare, and its message set.
struct GeneratorSource {
    OstrelCore& g;
    double uniform() { return g.random(); }
    double normal(double mu, double sigma) { return g.gauss(mu, sigma); }
    static double round_count(double x) { return std::round(x); }
    static constexpr laws::Messages messages{"lam must be > 0", "lam must be <= 1e9", "df must be > 0",
                                             "df must be > 0", "df1 and df2 must be > 0"};
};
}  // namespace

// The exponential row becomes a method that passes rate to laws::exponential; the laws:: qualifier
// keeps the call from finding the method itself. The keyword lists are dropped, so OSTREL_KW needs
// no definition here.
#define OSTREL_DEFINE_LAW(result, name, params, args, module_kws, free_kws) \
    result OstrelCore::name params {                                        \
        GeneratorSource source{*this};                                      \
        return laws::name(source, OSTREL_UNPAREN args);                     \
    }
OSTREL_LAWS(OSTREL_DEFINE_LAW)
#undef OSTREL_DEFINE_LAW

OstrelCore& get_thread_local_instance() {
    // Built on a thread's first call and destroyed when that thread ends, so the reference must
    // not outlive it.
    thread_local OstrelCore instance;
    return instance;
}

}  // namespace ostrel
