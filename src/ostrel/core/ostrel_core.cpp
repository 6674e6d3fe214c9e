// The generator: word pipeline, batches, the cache and its statistics, and every
// draw the generator offers directly (integers, bytes, Gaussians, distributions).
#include "ostrel_core.hpp"

#include <chrono>
#include <cmath>
#include <pthread.h>
#include <stdexcept>

#include "../entropy/entropy.hpp"
#include "../hash/blake2s.hpp"
#include "../hash/blake2s_lanes.hpp"
#include "draw_algorithms.hpp"
#include "interrupt.hpp"

namespace ostrel {

namespace detail {
std::uint64_t g_fork_generation = 0;

namespace {
// Runs in the child only, while it is still single-threaded.
void on_fork_child() { ++g_fork_generation; }

void install_fork_handler() {
    static const bool installed = (::pthread_atfork(nullptr, nullptr, &on_fork_child), true);
    (void)installed;
}
}  // namespace
}  // namespace detail

namespace {
// Words made per step of a bulk fill: small enough for the stack, large enough
// to keep the vector kernels busy.
constexpr std::size_t WORD_CHUNK = 256;
}  // namespace

void generate_words(std::uint64_t base_entropy, std::uint64_t base_timestamp,
                    std::uint64_t first_index, std::uint64_t* output, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t i = first_index + k;
        const std::uint64_t entropy = base_entropy ^ (i * GOLDEN_PRIME);
        const std::uint64_t timestamp = base_timestamp ^ (i * BATCH_TIME_MIX);
        output[k] = (entropy * GOLDEN_PRIME) ^ timestamp;
    }
    blake2s_64_lanes(output, output, count);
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
    detail::install_fork_handler();
    m_fork_generation = detail::g_fork_generation;
    m_cache.reserve(DEFAULT_BATCH_SIZE);
    refill_cache();
}

std::uint64_t OstrelCore::get_entropy() { return entropy_get_64(); }

std::uint64_t OstrelCore::get_timestamp() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(ns));
}

std::uint64_t OstrelCore::blake2s_hash(std::uint64_t input) { return blake2s_64(input); }

std::uint64_t OstrelCore::generate_one() {
    const std::uint64_t entropy = get_entropy();
    const std::uint64_t mixed = golden_mix(entropy);
    const std::uint64_t timestamp = get_timestamp();
    return blake2s_hash(mixed ^ timestamp);
}

void OstrelCore::generate_batch(std::uint64_t* output, std::size_t count) {
    if (count == 0) return;
    const std::uint64_t base_entropy = get_entropy();
    const std::uint64_t base_timestamp = get_timestamp();
    // Hashed a stride at a time so that a long request can be interrupted.
    for (std::size_t done = 0; done < count; done += INTERRUPT_STRIDE) {
        if (done > 0) poll_interrupt();
        const std::size_t n = count - done < INTERRUPT_STRIDE ? count - done : INTERRUPT_STRIDE;
        generate_words(base_entropy, base_timestamp, done, output + done, n);
    }
}

std::uint64_t OstrelCore::random_uint64() {
    ++m_calls;
    return generate_one();
}

void OstrelCore::random_uint64_batch(std::uint64_t* output, std::size_t count) {
    if (count == 0) return;
    generate_batch(output, count);
    m_calls += count;
}

void OstrelCore::fill_unit(double* output, std::size_t count, bool interruptible) {
    // Same words as generate_batch, made a chunk at a time on the stack so the
    // doubles are written once, with no word buffer the size of the request.
    const std::uint64_t base_entropy = get_entropy();
    const std::uint64_t base_timestamp = get_timestamp();
    std::uint64_t words[WORD_CHUNK];
    InterruptPoll poll;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < WORD_CHUNK ? count - done : WORD_CHUNK;
        generate_words(base_entropy, base_timestamp, done, words, n);
        for (std::size_t k = 0; k < n; ++k) output[done + k] = word_to_unit(words[k]);
        done += n;
        if (interruptible && done < count) poll.advance(n);
    }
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
    m_cache_pos = 0;
}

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
    if (a > b) throw std::invalid_argument("a must be <= b");
    // Counted unsigned so that spans wider than a signed 64-bit integer still cover [a, b].
    return offset_draw(a, inclusive_span(a, b), random());
}

std::vector<std::uint8_t> OstrelCore::random_bytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    fill_polled(bytes.data(), n, [this] { return static_cast<std::uint8_t>(randint(0, 255) & 0xFF); });
    return bytes;
}

double OstrelCore::uniform(double low, double high) { return detail::scale_unit(low, high, random()); }

double OstrelCore::box_muller() {
    if (m_fork_generation != detail::g_fork_generation) drop_after_fork();
    if (m_has_spare) {
        m_has_spare = false;
        return m_spare;
    }
    const double u1 = random();
    const double u2 = random();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double theta = detail::TWO_PI * u2;
    m_spare = r * std::sin(theta);
    m_has_spare = true;
    return r * std::cos(theta);
}

double OstrelCore::gauss(double mu, double sigma) {
    if (sigma <= 0) throw std::invalid_argument("sigma must be > 0");
    return mu + sigma * box_muller();
}

// ---- distributions ----

double OstrelCore::exponential(double rate) {
    if (rate <= 0) throw std::invalid_argument("rate must be > 0");
    return -std::log(1.0 - random()) / rate;
}

namespace {
// A gamma variate of the generator: its own uniforms and its spare-keeping normals.
detail::GammaDraw gamma_draw(OstrelCore& g, double shape, double scale) {
    auto uniform = [&g] { return g.random(); };
    auto normal = [&g] { return g.gauss(0.0, 1.0); };
    return detail::gamma_draw(shape, scale, uniform, normal);
}
}  // namespace

double OstrelCore::gamma(double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument("shape and scale must be > 0");
    return gamma_draw(*this, shape, scale).value;
}

double OstrelCore::beta(double alpha, double beta) {
    if (alpha <= 0 || beta <= 0) throw std::invalid_argument("alpha and beta must be > 0");
    const detail::GammaDraw x = gamma_draw(*this, alpha, 1.0);
    const detail::GammaDraw y = gamma_draw(*this, beta, 1.0);
    return detail::beta_of(x, y);
}

int OstrelCore::poisson(double lam) {
    if (lam <= 0) throw std::invalid_argument("lam must be > 0");
    if (lam > POISSON_MAX_LAMBDA) throw std::invalid_argument("lam must be <= 1e9");
    if (lam < 10) {
        auto uniform = [this] { return random(); };
        return detail::poisson_small(lam, uniform);
    }
    return detail::poisson_count(std::round(gauss(lam, std::sqrt(lam))));
}

double OstrelCore::laplace(double loc, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    const double v = random() - 0.5;
    const double s = v > 0 ? 1.0 : -1.0;
    return loc - scale * s * std::log(1.0 - 2.0 * std::fabs(v));
}

double OstrelCore::logistic(double loc, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    const double u = random();
    return loc + scale * std::log(u / (1.0 - u));
}

double OstrelCore::lognormal(double mu, double sigma) { return std::exp(gauss(mu, sigma)); }

double OstrelCore::weibull(double shape, double scale) {
    if (shape <= 0 || scale <= 0) throw std::invalid_argument("shape and scale must be > 0");
    return scale * std::pow(-std::log(1.0 - random()), 1.0 / shape);
}

double OstrelCore::pareto(double alpha, double scale) {
    if (alpha <= 0 || scale <= 0) throw std::invalid_argument("alpha and scale must be > 0");
    return scale / std::pow(random(), 1.0 / alpha);
}

double OstrelCore::chi_square(double df) {
    if (df <= 0) throw std::invalid_argument("df must be > 0");
    return gamma(df * 0.5, 2.0);
}

double OstrelCore::student_t(double df) {
    if (df <= 0) throw std::invalid_argument("df must be > 0");
    const double z = gauss(0.0, 1.0);
    const detail::GammaDraw c = gamma_draw(*this, df * 0.5, 2.0);
    return detail::t_of(z, c, df);
}

double OstrelCore::f_distribution(double df1, double df2) {
    if (df1 <= 0 || df2 <= 0) throw std::invalid_argument("df1 and df2 must be > 0");
    const detail::GammaDraw c1 = gamma_draw(*this, df1 * 0.5, 2.0);
    const detail::GammaDraw c2 = gamma_draw(*this, df2 * 0.5, 2.0);
    return detail::f_of(c1, df1, c2, df2);
}

std::vector<double> OstrelCore::dirichlet(const std::vector<double>& alpha) {
    if (alpha.empty()) throw std::invalid_argument("alpha must not be empty");
    std::vector<detail::GammaDraw> draws;
    draws.reserve(alpha.size());
    for (const double a : alpha) {
        if (a <= 0) throw std::invalid_argument("all alpha values must be > 0");
        draws.push_back(gamma_draw(*this, a, 1.0));
    }
    return detail::dirichlet_of(draws);
}

OstrelCore& get_thread_local_instance() {
    thread_local OstrelCore instance;
    return instance;
}

}  // namespace ostrel
