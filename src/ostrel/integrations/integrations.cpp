// Framework adapters: argument checks first, then one result vector sized once
// and filled in index order from the borrowed generator.
#include "integrations.hpp"

#include <stdexcept>

#include "../base/interrupt.hpp"
#include "../core/permutations.hpp"
#include "../distributions/distributions.hpp"

namespace ostrel {
namespace integrations {

namespace {
// Draws batches of random numbers behind the method names and argument orders of several array
// frameworks. Where a public method has bounds or a spread to check, it checks them first, so a
// refused call throws std::invalid_argument before a vector is allocated or a value drawn. The
// work then passes to BaseGenerator's protected helpers, which size the result and fill it through
// get_rng(). The borrowed core is the shared source of randomness; the one piece of adapter state
// that changes values is JAXGenerator's counter.
void check_less(std::int64_t low, std::int64_t high, const char* message) {
    if (low >= high) throw std::invalid_argument(message);
}

// Zero is refused along with the negatives. A NaN passes, since NaN <= 0 is false, and
// truncated_normal has to cope with it.
void check_stddev(double stddev) {
    if (stddev <= 0) throw std::invalid_argument("stddev must be > 0");
}

// Two wordings, so that the error names the parameters of the method that was called: low and high
// for Torch and CuPy, minval and maxval for TF and JAX.
const char* const LOW_HIGH = "low must be less than high";
const char* const MIN_MAX = "minval must be less than maxval";

// Equal bounds are refused too, because [1, 1) holds no value.
void check_minmax(double minval, double maxval) {
    if (minval >= maxval) throw std::invalid_argument(MIN_MAX);
}
}  // namespace

// ---- BaseGenerator ----

BaseGenerator::BaseGenerator(OstrelCore* rng)
    : m_rng(rng != nullptr ? rng : &get_thread_local_instance()), m_owns_rng(false) {}

std::vector<double> BaseGenerator::random_batch(std::size_t count) {
    std::vector<double> out(count);
    get_rng().random_batch(out.data(), count);
    return out;
}

std::vector<std::uint64_t> BaseGenerator::true_seeds(std::size_t count) {
    std::vector<std::uint64_t> out(count);
    OstrelCore& rng = get_rng();
    fill_polled(out.data(), count, [&] { return rng.random_uint64(); });
    return out;
}

std::vector<std::int64_t> BaseGenerator::half_open(std::size_t n, std::int64_t low, std::int64_t high) {
    // Both bounds are converted before subtracting, so the difference wraps instead of overflowing
    // a signed type: -3 and 4 give 7, and the two int64 extremes give 2^64 - 1. It needs low <
    // high; 5 and 3 would wrap to 2^64 - 2.
    const std::uint64_t range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    std::vector<std::int64_t> out(n);
    OstrelCore& rng = get_rng();
    distributions::fill_offset_span(rng, out.data(), n, low, range);
    return out;
}

std::vector<double> BaseGenerator::checked_normals(std::size_t n, double mean, double stddev) {
    check_stddev(stddev);
    return normals(n, mean, stddev);
}

std::vector<double> BaseGenerator::checked_uniforms(std::size_t n, double minval, double maxval) {
    check_minmax(minval, maxval);
    std::vector<double> out(n);
    OstrelCore& rng = get_rng();
    distributions::fill_uniform(rng, out.data(), n, minval, maxval);
    return out;
}

// Makes no check itself: checked_normals tests stddev beforehand, and the standard normal callers
// pass 0 and 1.
std::vector<double> BaseGenerator::normals(std::size_t n, double mean, double stddev) {
    std::vector<double> out(n);
    OstrelCore& rng = get_rng();
    distributions::fill_normal_without_spare(rng, out.data(), n, mean, stddev);
    return out;
}

// ---- TorchGenerator ----

TorchGenerator::TorchGenerator(const std::string& device, OstrelCore* rng) : BaseGenerator(rng), m_device(device) {}

// Torch puts the size last, while TF and CuPy put it first. Integer arguments convert silently, so
// a swapped order would still compile.
std::vector<std::int64_t> TorchGenerator::randint(std::int64_t low, std::int64_t high, std::size_t size) {
    check_less(low, high, LOW_HIGH);
    return half_open(size, low, high);
}

// Throws whatever the seed is; the declaration is [[noreturn]], so no path may return.
void TorchGenerator::manual_seed(std::int64_t) {
    throw std::runtime_error(
        "TorchGenerator uses true randomness and does not support seeding. Each call is independent and "
        "stateless.");
}

// ---- TFGenerator ----

TFGenerator::TFGenerator(OstrelCore* rng) : BaseGenerator(rng) {}

std::vector<double> TFGenerator::normal(std::size_t shape, double mean, double stddev) {
    return checked_normals(shape, mean, stddev);
}

std::vector<double> TFGenerator::uniform(std::size_t shape, double minval, double maxval) {
    return checked_uniforms(shape, minval, maxval);
}

std::vector<std::int64_t> TFGenerator::randint(std::size_t shape, std::int64_t minval, std::int64_t maxval) {
    check_less(minval, maxval, MIN_MAX);
    return half_open(shape, minval, maxval);
}

std::vector<double> TFGenerator::truncated_normal(std::size_t shape, double mean, double stddev) {
    check_stddev(stddev);
    const double lower = mean - (stddev + stddev);
    const double upper = mean + (stddev + stddev);
    std::vector<double> out(shape);
    OstrelCore& rng = get_rng();
    fill_polled(out.data(), shape, [&] {
        double v = distributions::normal(rng, mean, stddev);
        // Redraw, never clamp; a NaN fails both tests and is kept, so the loop ends.
        while (v < lower || v > upper) v = distributions::normal(rng, mean, stddev);
        return v;
    });
    return out;
}

// ---- JAXGenerator ----

JAXGenerator::JAXGenerator(OstrelCore* rng) : BaseGenerator(rng), m_counter(0) {}

// The counter goes up before it is mixed in, so a new generator's first key uses 1; a count of 0
// would give a zero mask and leave the entropy unchanged. The draw comes first, so if it throws,
// the counter has not moved.
std::uint64_t JAXGenerator::key() {
    const std::uint64_t entropy = get_rng().random_uint64();
    ++m_counter;
    return entropy ^ key_mask(m_counter);
}

// Goes through key(), so a batch advances the same counter as single calls: three keys from a new
// generator use counts 1, 2 and 3.
std::vector<std::uint64_t> JAXGenerator::keys(std::size_t count) {
    std::vector<std::uint64_t> out(count);
    fill_polled(out.data(), count, [this] { return key(); });
    return out;
}

std::vector<double> JAXGenerator::normal(std::size_t shape, double mean, double stddev) {
    return checked_normals(shape, mean, stddev);
}

std::vector<double> JAXGenerator::uniform(std::size_t shape, double minval, double maxval) {
    return checked_uniforms(shape, minval, maxval);
}

// ---- CuPyGenerator ----

CuPyGenerator::CuPyGenerator(OstrelCore* rng) : BaseGenerator(rng) {}

// The dtype argument is ignored; the values are doubles whatever it says.
std::vector<double> CuPyGenerator::random(std::size_t size, const std::string&) { return random_batch(size); }

std::vector<double> CuPyGenerator::randn(std::size_t size, double mu, double sigma, const std::string&) {
    return normals(size, mu, sigma);  // no check of its own: normal refuses sigma <= 0
}

std::vector<std::int64_t> CuPyGenerator::randint(std::size_t size, std::int64_t low, std::int64_t high) {
    check_less(low, high, LOW_HIGH);
    return half_open(size, low, high);
}

// ---- PandasGenerator ----

PandasGenerator::PandasGenerator(OstrelCore* rng) : BaseGenerator(rng) {}

// The laws have fixed parameters, and the last argument is ignored. A name that matches no branch
// is not refused: it draws from random().
std::vector<double> PandasGenerator::series(std::size_t n, const std::string& distribution, const std::string&) {
    std::vector<double> out(n);
    OstrelCore& rng = get_rng();
    if (distribution == "uniform") {
        distributions::fill_uniform(rng, out.data(), n, 0.0, 1.0);
    } else if (distribution == "normal") {
        distributions::fill_normal_without_spare(rng, out.data(), n, 0.0, 1.0);
    } else if (distribution == "exponential") {
        fill_polled(out.data(), n, [&] { return distributions::exponential(rng, 1.0); });
    } else if (distribution == "poisson") {
        // Poisson counts are converted to double so that the branches share one result type.
        fill_polled(out.data(), n, [&] { return static_cast<double>(distributions::poisson(rng, 1.0)); });
    } else {
        fill_polled(out.data(), n, [&] { return rng.random(); });
    }
    return out;
}

std::vector<std::size_t> PandasGenerator::shuffle_indices(std::size_t n) {
    std::vector<std::size_t> indices(n);
    // The identity must be in place before the swaps; since they only exchange entries, the result
    // holds each index from 0 to n - 1 once.
    for (std::size_t i = 0; i < n; ++i) indices[i] = i;
    shuffle_positions(get_rng(), n, [&](std::size_t i, std::size_t j) { std::swap(indices[i], indices[j]); });
    return indices;
}

// ---- DaskGenerator ----

DaskGenerator::DaskGenerator(OstrelCore* rng) : BaseGenerator(rng) {}

// Only "normal" is told apart; other names draw from random(). The early return avoids sizing a
// second vector, as normals makes its own.
std::vector<double> DaskGenerator::block_random(std::size_t block_shape, const std::string& distribution) {
    if (distribution == "normal") return normals(block_shape, 0.0, 1.0);
    std::vector<double> out(block_shape);
    OstrelCore& rng = get_rng();
    fill_polled(out.data(), block_shape, [&] { return rng.random(); });
    return out;
}

}  // namespace integrations
}  // namespace ostrel
