// Machine-learning randomness; all draws go through the free distribution functions
// or the generator's random() on the borrowed generator.
#include "ai.hpp"

#include <cmath>
#include <stdexcept>

#include "../base/interrupt.hpp"
#include "../base/vectors.hpp"
#include "../core/permutations.hpp"
#include "../distributions/distributions.hpp"

namespace ostrel {
namespace ai {

namespace {
const char* const DISTRIBUTION_MESSAGE = "distribution must be 'normal' or 'uniform'";

// A null rng is resolved once, when the owner is built: the object keeps the address of the
// instance fetched in the constructing thread and does not look it up again on later calls. A
// generator passed in is only borrowed, so it must outlive the object.
OstrelCore* borrow(OstrelCore* rng) { return rng != nullptr ? rng : &get_thread_local_instance(); }

void fill_normal_without_spare(OstrelCore& rng, std::vector<double>& out, double sigma) {
    distributions::fill_normal_without_spare(rng, out.data(), out.size(), 0.0, sigma);
}

// One draw decides each element: 1 keeps it, 0 drops it. The comparison is strict, so a draw equal
// to keep_prob drops the element, and at keep_prob 0 no non-negative draw can pass.
void fill_mask(OstrelCore& rng, std::vector<std::uint8_t>& out, double keep_prob) {
    fill_polled(out.data(), out.size(), [&] { return static_cast<std::uint8_t>(rng.random() < keep_prob ? 1 : 0); });
}
}  // namespace

// ---- AIRandom ----

AIRandom::AIRandom(OstrelCore* rng) : m_rng(borrow(rng)), m_owns_rng(false) {}

// The scale is the standard deviation of zero-mean normal noise. A shape of 0 gives an empty
// vector, but the scale is still checked first.
std::vector<double> AIRandom::gradient_noise(std::size_t shape, double scale) {
    if (scale <= 0) throw std::invalid_argument("scale must be > 0");
    std::vector<double> out(shape);
    fill_normal_without_spare(get_rng(), out, scale);
    return out;
}

std::vector<double> AIRandom::exploration_noise(std::size_t action_dim, double scale) {
    return gradient_noise(action_dim, scale);
}

std::vector<std::vector<double>> AIRandom::gradient_noise_2d(std::size_t rows, std::size_t cols, double scale) {
    if (rows == 0 || cols == 0) return {};
    std::vector<std::vector<double>> out(rows, std::vector<double>(cols));
    InterruptPoll poll;
    for (auto& row : out) {
        fill_normal_without_spare(get_rng(), row, scale);
        // Crediting a whole row at once lets the poll's count run across rows, so many short rows
        // add up like one long one.
        poll.advance(cols);
    }
    return out;
}

std::vector<double> AIRandom::latent_vector(std::size_t dim, const std::string& distribution) {
    if (dim == 0) throw std::invalid_argument("dimension must be > 0");
    std::vector<double> out(dim);
    OstrelCore& rng = get_rng();
    if (distribution == "normal") {
        fill_normal_without_spare(rng, out, 1.0);
    } else if (distribution == "uniform") {
        distributions::fill_uniform(rng, out.data(), dim, -1.0, 1.0);
    } else {
        // Thrown before any draw, so a wrong name leaves the generator's state as it was.
        throw std::invalid_argument(DISTRIBUTION_MESSAGE);
    }
    return out;
}

// Rows are independent latent vectors drawn in sequence. The checks on dim and distribution sit in
// latent_vector, so they run once per row, and a batch_size of 0 returns an empty result without
// reaching them.
std::vector<std::vector<double>> AIRandom::latent_batch(std::size_t batch_size, std::size_t dim,
                                                        const std::string& distribution) {
    std::vector<std::vector<double>> out;
    reserve_checked(out, batch_size);
    InterruptPoll poll;
    for (std::size_t i = 0; i < batch_size; ++i) {
        out.push_back(latent_vector(dim, distribution));
        poll.advance(dim);
    }
    return out;
}

// Both ends of the range are accepted. The mask holds plain 0 and 1; kept elements are not scaled
// up by 1 / keep_prob, which is left to the caller.
std::vector<std::uint8_t> AIRandom::dropout_mask(std::size_t size, double keep_prob) {
    if (keep_prob < 0 || keep_prob > 1) throw std::invalid_argument("keep_prob must be between 0 and 1");
    std::vector<std::uint8_t> out(size);
    fill_mask(get_rng(), out, keep_prob);
    return out;
}

std::vector<std::vector<std::uint8_t>> AIRandom::dropout_mask_2d(std::size_t rows, std::size_t cols, double keep_prob) {
    if (rows == 0 || cols == 0) return {};
    std::vector<std::vector<std::uint8_t>> out(rows, std::vector<std::uint8_t>(cols));
    InterruptPoll poll;
    for (auto& row : out) {
        fill_mask(get_rng(), row, keep_prob);
        poll.advance(cols);
    }
    return out;
}

// Each field takes its value from the generator in statement order, so reordering these lines
// would change which values a given generator state produces for each field.
AIRandom::AugmentationParams AIRandom::augmentation_params() {
    OstrelCore& rng = get_rng();
    AugmentationParams p{};
    p.rotation = distributions::uniform(rng, -30.0, 30.0);
    p.scale = distributions::uniform(rng, 0.8, 1.2);
    p.brightness = distributions::uniform(rng, 0.7, 1.3);
    p.contrast = distributions::uniform(rng, 0.8, 1.2);
    p.flip_horizontal = rng.random() > 0.5;
    p.flip_vertical = rng.random() > 0.5;
    return p;
}

// A batch as large as the dataset is allowed; only a larger one is refused.
std::vector<std::size_t> AIRandom::mini_batch(std::size_t dataset_size, std::size_t batch_size) {
    if (dataset_size < batch_size) throw std::invalid_argument("batch_size cannot exceed dataset_size");
    return sample_indices(get_rng(), dataset_size, batch_size);
}

// Each batch is a separate sample over the full dataset, so the same index can turn up in several
// batches; this does not split the dataset into disjoint parts.
std::vector<std::vector<std::size_t>> AIRandom::mini_batches(std::size_t dataset_size, std::size_t batch_size,
                                                             std::size_t num_batches) {
    std::vector<std::vector<std::size_t>> out;
    reserve_checked(out, num_batches);
    InterruptPoll poll;
    for (std::size_t i = 0; i < num_batches; ++i) {
        out.push_back(mini_batch(dataset_size, batch_size));
        // The extra 1 makes progress count even when batch_size is 0, where a long run of empty
        // batches would otherwise never move the poll.
        poll.advance(batch_size + 1);
    }
    return out;
}

// ---- GradientNoise ----

GradientNoise::GradientNoise(double initial_scale, double decay, OstrelCore* rng)
    : m_initial_scale(initial_scale), m_decay(decay), m_rng(rng), m_owns_rng(false), m_step(0) {
    // The arguments are checked before borrow, so a refused construction never asks for the
    // thread's generator. A decay of exactly 1 is valid and keeps the scale constant.
    if (initial_scale <= 0) throw std::invalid_argument("initial_scale must be > 0");
    if (decay <= 0 || decay > 1) throw std::invalid_argument("decay must be between 0 and 1");
    m_rng = borrow(rng);
}

// Computed afresh from the step count, so rounding does not build up from call to call. With
// initial scale 1 and decay 0.5, step 0 gives 1 and step 3 gives 0.125; by step 1075 the power
// underflows to 0, the case add_noise and add_noise_2d test for.
double GradientNoise::get_current_scale() const {
    return m_initial_scale * std::pow(m_decay, static_cast<double>(m_step));
}

std::vector<double> GradientNoise::add_noise(const std::vector<double>& gradients) {
    const double s = get_current_scale();
    // Once the schedule has decayed to nothing the noise is exactly 0: the
    // gradients pass unchanged and no randomness is drawn for them.
    if (s == 0) {
        ++m_step;
        return gradients;
    }
    std::vector<double> out(gradients.size());
    OstrelCore& rng = get_rng();
    std::size_t i = 0;
    // The lambda takes no index, so i pairs each output slot with its gradient; this relies on
    // fill_polled calling it once per slot, front to back.
    fill_polled(out.data(), out.size(), [&] {
        const double g = gradients[i++];
        return g + distributions::normal(rng, 0.0, s);
    });
    // Counted only after the fill, so if the fill throws, the schedule stays at the same step,
    // though draws already made are spent.
    ++m_step;
    return out;
}

// The whole matrix is one step: every row gets the same scale and the schedule advances once. An
// empty matrix returns before the step is counted.
std::vector<std::vector<double>> GradientNoise::add_noise_2d(const std::vector<std::vector<double>>& gradients) {
    if (gradients.empty()) return {};
    const std::size_t cols = gradients.front().size();
    // Every row must match the first: a shorter one would be read past its end.
    for (const auto& row : gradients)
        if (row.size() != cols) throw std::invalid_argument("all rows must have the same length");
    const double s = get_current_scale();
    if (s == 0) {
        ++m_step;
        return gradients;
    }
    std::vector<std::vector<double>> out(gradients.size(), std::vector<double>(cols));
    OstrelCore& rng = get_rng();
    InterruptPoll poll;
    for (std::size_t i = 0; i < gradients.size(); ++i) {
        for (std::size_t j = 0; j < cols; ++j) out[i][j] = gradients[i][j] + distributions::normal(rng, 0.0, s);
        poll.advance(cols);
    }
    ++m_step;
    return out;
}

// ---- LatentSampler ----

LatentSampler::LatentSampler(std::size_t latent_dim, const std::string& distribution, OstrelCore* rng)
    : m_latent_dim(latent_dim), m_distribution(distribution), m_rng(rng), m_owns_rng(false) {
    if (latent_dim == 0) throw std::invalid_argument("latent_dim must be > 0");
    if (distribution != "normal" && distribution != "uniform") throw std::invalid_argument(DISTRIBUTION_MESSAGE);
    m_rng = borrow(rng);
}

// The constructor admits only the two known names, so whatever is not "normal" here is "uniform"
// and needs no error branch.
std::vector<double> LatentSampler::sample_one() {
    std::vector<double> out(m_latent_dim);
    if (m_distribution == "normal") {
        distributions::fill_normal_without_spare(get_rng(), out.data(), m_latent_dim, 0.0, 1.0);
    } else {
        distributions::fill_uniform(get_rng(), out.data(), m_latent_dim, -1.0, 1.0);
    }
    return out;
}

std::vector<std::vector<double>> LatentSampler::sample(std::size_t n) {
    std::vector<std::vector<double>> out;
    reserve_checked(out, n);
    InterruptPoll poll;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(sample_one());
        poll.advance(m_latent_dim);
    }
    return out;
}

// Draws nothing and changes no state: the result is a straight line from z1 to z2 with both ends
// included.
std::vector<std::vector<double>> LatentSampler::interpolate(const std::vector<double>& z1,
                                                            const std::vector<double>& z2, std::size_t steps) const {
    if (z1.size() != m_latent_dim || z2.size() != m_latent_dim)
        throw std::invalid_argument("vector dimensions must match latent_dim");
    // The division below is by steps - 1, which would be 0 for one step and would wrap around for
    // none.
    if (steps < 2) throw std::invalid_argument("steps must be at least 2");
    std::vector<std::vector<double>> out;
    reserve_checked(out, steps);
    InterruptPoll poll;
    for (std::size_t i = 0; i < steps; ++i) {
        // For 5 steps alpha runs 0, 0.25, 0.5, 0.75, 1. Dividing afresh for each i, instead of
        // adding an increment, makes the last alpha exactly 1, so finite inputs end on z2 itself.
        const double alpha = static_cast<double>(i) / static_cast<double>(steps - 1);
        std::vector<double> v(m_latent_dim);
        // With z1[j] = 2, z2[j] = 6 and alpha 0.25 this gives 1.5 + 1.5 = 3.
        for (std::size_t j = 0; j < m_latent_dim; ++j) v[j] = (1.0 - alpha) * z1[j] + alpha * z2[j];
        out.push_back(std::move(v));
        poll.advance(m_latent_dim);
    }
    return out;
}

}  // namespace ai
}  // namespace ostrel
