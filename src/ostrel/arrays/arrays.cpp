// Array generators and shape arithmetic.
#include "arrays.hpp"

#include <stdexcept>

#include "../base/interrupt.hpp"
#include "../distributions/distributions.hpp"

namespace ostrel {
namespace arrays {

namespace {
// Shared by the low/high integer generators. Equal bounds pass, since the range includes both ends
// and then holds the single value low.
void check_bounds(std::int64_t low, std::int64_t high) {
    if (low > high) throw std::invalid_argument("low must be <= high");
}
}  // namespace

// An empty shape is answered before the loop because ElementCount starts at 1 and would otherwise
// report one element. A zero extent ends the count at 0 even after an overflow: {2^40, 2^40, 0}
// gives 0, while {2^40, 2^40} throws the length error.
std::size_t total_elements(const Shape& shape) {
    if (shape.empty()) return 0;
    ElementCount count;
    for (const std::size_t extent : shape) {
        if (extent == 0) return 0;
        count.multiply(extent);
    }
    // The limit is the largest size_t, so only an overflow throws here; whether a vector can hold
    // the count is left to the code that allocates it.
    return count.total(~std::size_t{0});
}

void ElementCount::multiply(std::uint64_t extent) {
    // A zero extent empties any shape, however large the rest; otherwise a
    // product beyond 64 bits is beyond any vector too, and stays so.
    if (extent == 0) m_overflow = false;
    // Once a zero extent has been seen the count stays 0, so later extents cannot overflow it. A
    // count that wrapped to exactly 0, as 2^32 * 2^32 does, also stops here, but its overflow flag
    // is still set and total() still throws.
    if (m_count == 0 || extent == 0) {
        m_count = 0;
        return;
    }
    // The flag is tested first, so after an overflow the wrapped count is not multiplied again and
    // a later product that fits cannot clear the flag.
    m_overflow = m_overflow || __builtin_mul_overflow(m_count, extent, &m_count);
}

void ElementCount::multiply_signed(std::int64_t extent) {
    // This must come before the cast, which would turn -1 into 2^64 - 1.
    if (extent < 0) throw std::invalid_argument("negative dimensions are not allowed");
    multiply(static_cast<std::uint64_t>(extent));
}

std::size_t ElementCount::total(std::size_t limit) const {
    if (m_overflow || m_count > limit) throw_length_error();
    return m_count;
}

// Walks from the last dimension to the first while stride grows by each extent passed. For shape
// {2, 3, 4} and indices {1, 1, 1} the strides are 1, 4 and 12, so the result is 17.
std::size_t flatten_index(const Shape& shape, const std::vector<std::size_t>& indices) {
    if (indices.size() != shape.size()) throw std::invalid_argument("indices dimension must match shape dimension");
    std::size_t linear = 0;
    std::size_t stride = 1;
    // The decrement sits in the test so that the unsigned index reaches 0 and stops without
    // wrapping.
    for (std::size_t i = shape.size(); i-- > 0;) {
        if (indices[i] >= shape[i]) throw std::out_of_range("index out of bounds");
        linear += indices[i] * stride;
        stride *= shape[i];
    }
    return linear;
}

// Peels off the last index first, dividing by the product p of all extents before it. For shape
// {2, 3, 4} and linear 9: 9 / 6 gives 1 with 3 left, 3 / 2 gives 1 with 1 left, so the result is
// {1, 1, 1}, which flatten_index would map to 17 instead.
std::vector<std::size_t> unravel_index(const Shape& shape, std::size_t linear) {
    // This also rejects an empty shape and one with a zero extent, as their count is 0. The code
    // below depends on it: shape.size() - 1 would wrap for an empty shape, and p could be a zero
    // divisor.
    if (linear >= total_elements(shape)) throw std::out_of_range("linear index out of bounds");
    std::vector<std::size_t> indices(shape.size(), 0);
    std::size_t remaining = linear;
    for (std::size_t i = shape.size() - 1; i >= 1; --i) {
        std::size_t p = 1;
        for (std::size_t k = 0; k < i; ++k) p *= shape[k];
        indices[i] = remaining / p;
        remaining %= p;
    }
    indices[0] = remaining;
    return indices;
}

std::vector<double> random_array_1d(OstrelCore& rng, std::size_t size) {
    if (size == 0) return {};
    std::vector<double> out(size);
    rng.random_batch(out.data(), size);
    return out;
}

// Rows are separate vectors, each filled by its own random_batch call. If either extent is 0 the
// outer vector is empty, so 3 by 0 gives no rows rather than three empty ones.
std::vector<std::vector<double>> random_array_2d(OstrelCore& rng, std::size_t rows, std::size_t cols) {
    if (rows == 0 || cols == 0) return {};
    std::vector<std::vector<double>> out(rows, std::vector<double>(cols));
    InterruptPoll poll;
    for (auto& row : out) {
        rng.random_batch(row.data(), cols);
        // Steps add up across rows, so short rows do not poll each time: with 1000 columns the
        // first poll comes after row 17, at 17000 steps. An exception from the poll discards the
        // whole matrix.
        poll.advance(cols);
    }
    return out;
}

std::vector<double> random_array_nd(OstrelCore& rng, const Shape& shape) {
    return random_array_1d(rng, total_elements(shape));
}

void fill_inclusive_low_high(OstrelCore& rng, std::int64_t* out, std::size_t n, std::int64_t low, std::int64_t high) {
    // Checked whatever n is, so reversed bounds throw even for an empty fill, unlike in
    // fill_inclusive_a_b.
    check_bounds(low, high);
    // Counted unsigned, so spans wider than a signed 64-bit integer stay in [low, high].
    distributions::fill_offset_span(rng, out, n, low, inclusive_span(low, high));
}

void fill_gauss_with_spare(OstrelCore& rng, double* out, std::size_t n, double mu, double sigma) {
    // Calls gauss once per element, in order, so the output follows the same sequence as single
    // calls on this generator.
    fill_polled(out, n, [&] { return rng.gauss(mu, sigma); });
}

void fill_inclusive_a_b(OstrelCore& rng, std::int64_t* out, std::size_t n, std::int64_t low, std::int64_t high) {
    if (n == 0) return;
    if (low > high) throw std::invalid_argument("a must be <= b");
    distributions::fill_offset_span(rng, out, n, low, inclusive_span(low, high));
}

std::vector<double> randn_array_1d(OstrelCore& rng, std::size_t size, double mu, double sigma) {
    if (size == 0) return {};
    std::vector<double> out(size);
    distributions::fill_normal_without_spare(rng, out.data(), size, mu, sigma);
    return out;
}

std::vector<std::vector<double>> randn_array_2d(OstrelCore& rng, std::size_t rows, std::size_t cols, double mu,
                                                double sigma) {
    if (rows == 0 || cols == 0) return {};
    std::vector<std::vector<double>> out(rows, std::vector<double>(cols));
    InterruptPoll poll;
    for (auto& row : out) {
        distributions::fill_normal_without_spare(rng, row.data(), cols, mu, sigma);
        poll.advance(cols);
    }
    return out;
}

std::vector<double> randn_array_nd(OstrelCore& rng, const Shape& shape, double mu, double sigma) {
    return randn_array_1d(rng, total_elements(shape), mu, sigma);
}

// Size 0 returns before the bounds are looked at, so reversed bounds throw only when there is
// something to draw. The check then precedes the allocation, so bad bounds do not first cost a
// large buffer.
std::vector<std::int64_t> randint_array_1d(OstrelCore& rng, std::size_t size, std::int64_t low, std::int64_t high) {
    if (size == 0) return {};
    check_bounds(low, high);
    std::vector<std::int64_t> out(size);
    fill_inclusive_low_high(rng, out.data(), size, low, high);
    return out;
}

std::vector<std::vector<std::int64_t>> randint_array_2d(OstrelCore& rng, std::size_t rows, std::size_t cols,
                                                        std::int64_t low, std::int64_t high) {
    if (rows == 0 || cols == 0) return {};
    check_bounds(low, high);
    std::vector<std::vector<std::int64_t>> out(rows, std::vector<std::int64_t>(cols));
    InterruptPoll poll;
    for (auto& row : out) {
        // Repeats the bounds check for each row, which is harmless after the one above.
        fill_inclusive_low_high(rng, row.data(), cols, low, high);
        poll.advance(cols);
    }
    return out;
}

std::vector<std::int64_t> randint_array_nd(OstrelCore& rng, const Shape& shape, std::int64_t low, std::int64_t high) {
    return randint_array_1d(rng, total_elements(shape), low, high);
}

}  // namespace arrays
}  // namespace ostrel
