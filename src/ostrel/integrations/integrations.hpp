// Adapters with the random interfaces of PyTorch, TensorFlow, JAX, CuPy, pandas and
// Dask. None touches its framework: every value comes from a borrowed OstrelCore
// (null means the constructing thread's own) and results are plain vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../core/ostrel_core.hpp"

namespace ostrel {
namespace integrations {

class BaseGenerator {
public:
    explicit BaseGenerator(OstrelCore* rng);
    virtual ~BaseGenerator() = default;

    double random() { return get_rng().random(); }
    std::uint64_t random_uint64() { return get_rng().random_uint64(); }
    std::vector<double> random_batch(std::size_t count);
    std::uint64_t true_seed() { return get_rng().random_uint64(); }
    std::vector<std::uint64_t> true_seeds(std::size_t count);

    // The same bulk fill into a caller's buffer, for results written in place.
    void random_batch_into(double* out, std::size_t count) { get_rng().random_batch(out, count); }

protected:
    OstrelCore& get_rng() { return *m_rng; }

    // Half-open integer draws over [low, high) after the caller's bound check;
    // the range is an unsigned count so any int64 bounds stay in range.
    std::vector<std::int64_t> half_open(std::size_t n, std::int64_t low, std::int64_t high);
    std::vector<double> normals(std::size_t n, double mean, double stddev);
    // The TF/JAX-style normal and uniform: check stddev or the bounds, then draw.
    std::vector<double> checked_normals(std::size_t n, double mean, double stddev);
    std::vector<double> checked_uniforms(std::size_t n, double minval, double maxval);

private:
    OstrelCore* m_rng;
    bool m_owns_rng;
};

class TorchGenerator : public BaseGenerator {
public:
    TorchGenerator(const std::string& device, OstrelCore* rng);

    const std::string& device() const { return m_device; }
    void set_device(const std::string& device) { m_device = device; }
    std::vector<double> rand(std::size_t size) { return random_batch(size); }
    std::vector<double> randn(std::size_t size) { return normals(size, 0.0, 1.0); }
    std::vector<std::int64_t> randint(std::int64_t low, std::int64_t high, std::size_t size);
    [[noreturn]] void manual_seed(std::int64_t seed);

private:
    std::string m_device;
};

class TFGenerator : public BaseGenerator {
public:
    explicit TFGenerator(OstrelCore* rng);

    std::vector<double> normal(std::size_t shape, double mean, double stddev);
    std::vector<double> uniform(std::size_t shape, double minval, double maxval);
    std::vector<std::int64_t> randint(std::size_t shape, std::int64_t minval, std::int64_t maxval);
    std::vector<double> truncated_normal(std::size_t shape, double mean, double stddev);
};

class JAXGenerator : public BaseGenerator {
public:
    explicit JAXGenerator(OstrelCore* rng);

    std::uint64_t key();
    std::vector<std::uint64_t> keys(std::size_t count);
    // The keys issued so far, and setting that count, so that an object rebuilt
    // from another's (a pickle) mixes the counts the other would have used next.
    std::uint64_t get_counter() const { return m_counter; }
    void set_counter(std::uint64_t counter) { m_counter = counter; }
    std::vector<double> normal(std::size_t shape, double mean, double stddev);
    std::vector<double> uniform(std::size_t shape, double minval, double maxval);

private:
    // What a key's counter contributes: counter * GOLDEN_PRIME, wrapping.
    static std::uint64_t key_mask(std::uint64_t counter) { return counter * GOLDEN_PRIME; }

    std::uint64_t m_counter;
};

class CuPyGenerator : public BaseGenerator {
public:
    explicit CuPyGenerator(OstrelCore* rng);

    std::vector<double> random(std::size_t size, const std::string& dtype);
    std::vector<double> randn(std::size_t size, double mu, double sigma, const std::string& dtype);
    std::vector<std::int64_t> randint(std::size_t size, std::int64_t low, std::int64_t high);
    using BaseGenerator::random;
};

class PandasGenerator : public BaseGenerator {
public:
    explicit PandasGenerator(OstrelCore* rng);

    std::vector<double> series(std::size_t n, const std::string& distribution, const std::string& params);
    std::vector<std::size_t> shuffle_indices(std::size_t n);
};

class DaskGenerator : public BaseGenerator {
public:
    explicit DaskGenerator(OstrelCore* rng);

    std::vector<double> block_random(std::size_t block_shape, const std::string& distribution);
};

}  // namespace integrations
}  // namespace ostrel
