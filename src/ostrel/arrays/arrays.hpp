// Shape arithmetic and array generators: uniform (bulk fill), normal and integer
// values as flat vectors, row-major matrices and flat N-dimensional data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../base/vectors.hpp"
#include "../core/ostrel_core.hpp"

namespace ostrel {
namespace arrays {

typedef std::vector<std::size_t> Shape;

// A product of extents that remembers overflowing 64 bits, so that an
// impossible shape fails with the length error rather than wrap to a small count.
class ElementCount {
public:
    void multiply(std::uint64_t extent);
    // For extents read from outside: a negative one is refused at once.
    void multiply_signed(std::int64_t extent);
    // The count, or the length error if it overflowed or exceeds `limit`.
    std::size_t total(std::size_t limit) const;

private:
    std::size_t m_count = 1;
    bool m_overflow = false;
};

// Element count; 0 for an empty shape. A product beyond 64 bits throws the
// vector length error rather than wrapping to a small count.
std::size_t total_elements(const Shape& shape);
// Row-major: the last index varies fastest.
std::size_t flatten_index(const Shape& shape, const std::vector<std::size_t>& indices);
// The first index varies fastest (the opposite order of flatten_index).
std::vector<std::size_t> unravel_index(const Shape& shape, std::size_t linear);

std::vector<double> random_array_1d(OstrelCore& rng, std::size_t size);
std::vector<std::vector<double>> random_array_2d(OstrelCore& rng, std::size_t rows, std::size_t cols);
std::vector<double> random_array_nd(OstrelCore& rng, const Shape& shape);

std::vector<double> randn_array_1d(OstrelCore& rng, std::size_t size, double mu, double sigma);
std::vector<std::vector<double>> randn_array_2d(OstrelCore& rng, std::size_t rows, std::size_t cols, double mu,
                                                double sigma);
std::vector<double> randn_array_nd(OstrelCore& rng, const Shape& shape, double mu, double sigma);

std::vector<std::int64_t> randint_array_1d(OstrelCore& rng, std::size_t size, std::int64_t low, std::int64_t high);
std::vector<std::vector<std::int64_t>> randint_array_2d(OstrelCore& rng, std::size_t rows, std::size_t cols,
                                                        std::int64_t low, std::int64_t high);
std::vector<std::int64_t> randint_array_nd(OstrelCore& rng, const Shape& shape, std::int64_t low, std::int64_t high);

// Fill helpers shared with the bindings, which write straight into NumPy buffers
// (the arrays' normals are distributions::fill_normal_without_spare).
// n draws from low to high inclusive, after checking low <= high ("low must be <= high").
void fill_inclusive_low_high(OstrelCore& rng, std::int64_t* out, std::size_t n, std::int64_t low, std::int64_t high);

// The module-level array functions' fills: the generator's own gauss (with its
// spare) and randint (its message "a must be <= b", checked only when n > 0).
void fill_gauss_with_spare(OstrelCore& rng, double* out, std::size_t n, double mu, double sigma);
void fill_inclusive_a_b(OstrelCore& rng, std::int64_t* out, std::size_t n, std::int64_t low, std::int64_t high);

}  // namespace arrays
}  // namespace ostrel
