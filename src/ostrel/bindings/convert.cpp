// Converters between library results and Python: NumPy arrays copied from
// vectors (rows of a matrix checked to be equally long), flat array-likes, and
// the list draws (choice, shuffle, sample) on Python lists.
#include <algorithm>
#include <stdexcept>

#include "exports.hpp"
#include "ostrel/core/permutations.hpp"

namespace {
// Copies row vectors into one contiguous row-major array that owns its memory, so the source may
// be freed afterwards.
template <class T>
py::array_t<T> copy2d_to_numpy(const std::vector<std::vector<T>>& vec) {
    // Tested in this order because front() needs at least one row. Either case yields a
    // one-dimensional array of length 0, not a (rows, 0) shape.
    if (vec.empty() || vec.front().empty()) return py::array_t<T>(0);
    const std::size_t rows = vec.size();
    const std::size_t cols = vec.front().size();
    // Refuse ragged input rather than read a short row past its end.
    for (const auto& row : vec)
        if (row.size() != cols) throw std::invalid_argument("all rows must have the same length");
    // Strides are in bytes: 2 rows of 3 doubles give strides 24 and 8, so row 1 starts at element
    // 3, where the copy below writes it.
    py::array_t<T> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)},
                       {static_cast<py::ssize_t>(cols * sizeof(T)), static_cast<py::ssize_t>(sizeof(T))});
    T* data = out.mutable_data();
    for (std::size_t i = 0; i < rows; ++i) std::copy(vec[i].begin(), vec[i].end(), data + i * cols);
    return out;
}
}  // namespace

py::array_t<double> vector_to_numpy(const std::vector<double>& vec) { return copy_to_numpy(vec); }

py::array_t<std::int64_t> vector_int64_to_numpy(const std::vector<std::int64_t>& vec) { return copy_to_numpy(vec); }

py::array_t<double> vector2d_to_numpy(const std::vector<std::vector<double>>& vec) { return copy2d_to_numpy(vec); }

py::array_t<std::uint8_t> mask_to_numpy(const std::vector<std::vector<std::uint8_t>>& vec) {
    return copy2d_to_numpy(vec);
}

namespace ostrel_py {

// The c_style flag of FlatArray makes the data contiguous, so size() elements can be read straight
// through: [[1, 2], [3, 4]] becomes 1, 2, 3, 4.
std::vector<double> flatten(const ArrayLike& a) {
    const double* data = a.array.data();
    return std::vector<double>(data, data + a.array.size());
}

// Rows may differ in length here, since each becomes its own array.
py::list arrays_list(const std::vector<std::vector<double>>& rows) {
    py::list out;
    for (const auto& row : rows) out.append(vector_to_numpy(row));
    return out;
}

py::object choice_of(ostrel::OstrelCore& rng, const py::list& seq) {
    const std::size_t n = py::len(seq);
    // Refused before rng is touched, so a failed call consumes no draw.
    if (n == 0) throw std::invalid_argument("Cannot choose from empty sequence");
    return seq[ostrel::draw_index(rng, n)];
}

void shuffle_list(ostrel::OstrelCore& rng, py::list& seq) {
    ostrel::shuffle_positions(rng, py::len(seq), [&](std::size_t i, std::size_t j) {
        // tmp holds its own reference: the next assignment drops the list's, which could otherwise
        // free the item before it is stored at j.
        py::object tmp = seq[i];
        seq[i] = seq[j];
        seq[j] = tmp;
    });
}

py::list sample_of(ostrel::OstrelCore& rng, const py::list& population, std::size_t k) {
    const std::size_t n = py::len(population);
    // k equal to n is allowed.
    if (n < k) throw std::invalid_argument("Sample larger than population");
    py::list result;
    // Selection is by position, so equal items count separately; the result shares the
    // population's objects.
    for (const std::size_t i : ostrel::sample_indices(rng, n, k)) result.append(population[i]);
    return result;
}

}  // namespace ostrel_py
