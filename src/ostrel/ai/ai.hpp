// Randomness for machine-learning code: AIRandom (noise, latent vectors, dropout
// masks, augmentation parameters, mini-batches), GradientNoise (a decaying noise
// schedule) and LatentSampler (latent points and straight paths between them).
// Every class borrows its generator; null means the constructing thread's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../core/ostrel_core.hpp"

namespace ostrel {
namespace ai {

class AIRandom {
public:
    struct AugmentationParams {
        double rotation;
        double scale;
        double brightness;
        double contrast;
        bool flip_horizontal;
        bool flip_vertical;
    };

    explicit AIRandom(OstrelCore* rng = nullptr);

    std::vector<double> gradient_noise(std::size_t shape, double scale);
    std::vector<std::vector<double>> gradient_noise_2d(std::size_t rows, std::size_t cols, double scale);
    std::vector<double> latent_vector(std::size_t dim, const std::string& distribution);
    std::vector<std::vector<double>> latent_batch(std::size_t batch_size, std::size_t dim,
                                                  const std::string& distribution);
    std::vector<std::uint8_t> dropout_mask(std::size_t size, double keep_prob);
    std::vector<std::vector<std::uint8_t>> dropout_mask_2d(std::size_t rows, std::size_t cols, double keep_prob);
    AugmentationParams augmentation_params();
    std::vector<std::size_t> mini_batch(std::size_t dataset_size, std::size_t batch_size);
    std::vector<std::vector<std::size_t>> mini_batches(std::size_t dataset_size, std::size_t batch_size,
                                                       std::size_t num_batches);
    std::vector<double> exploration_noise(std::size_t action_dim, double scale);

private:
    OstrelCore& get_rng() { return *m_rng; }

    OstrelCore* m_rng;
    bool m_owns_rng;
};

class GradientNoise {
public:
    GradientNoise(double initial_scale, double decay, OstrelCore* rng = nullptr);

    std::vector<double> add_noise(const std::vector<double>& gradients);
    std::vector<std::vector<double>> add_noise_2d(const std::vector<std::vector<double>>& gradients);
    void reset() { m_step = 0; }
    std::size_t get_step() const { return m_step; }
    double get_current_scale() const;
    double get_initial_scale() const { return m_initial_scale; }
    double get_decay() const { return m_decay; }
    // Puts the schedule at `step`, as that many add_noise calls would: how an object
    // rebuilt from another's parameters (a pickle) goes on where the other stood.
    void set_step(std::size_t step) { m_step = step; }

private:
    OstrelCore& get_rng() { return *m_rng; }

    double m_initial_scale;
    double m_decay;
    OstrelCore* m_rng;
    bool m_owns_rng;
    std::size_t m_step;
};

class LatentSampler {
public:
    LatentSampler(std::size_t latent_dim, const std::string& distribution, OstrelCore* rng = nullptr);

    std::vector<std::vector<double>> sample(std::size_t n);
    std::vector<double> sample_one();
    std::vector<std::vector<double>> interpolate(const std::vector<double>& z1, const std::vector<double>& z2,
                                                 std::size_t steps) const;
    std::size_t get_latent_dim() const { return m_latent_dim; }
    std::string get_distribution() const { return m_distribution; }

private:
    OstrelCore& get_rng() { return *m_rng; }

    std::size_t m_latent_dim;
    std::string m_distribution;
    OstrelCore* m_rng;
    bool m_owns_rng;
};

}  // namespace ai
}  // namespace ostrel
