// The arrays submodule, and the module-level array functions that take a shape
// tuple and draw from the module's generator.
#include "exports.hpp"
#include "ostrel/distributions/distributions.hpp"

using ostrel::OstrelCore;

namespace ostrel_py {

namespace {
// The one-dimensional results are filled in place in their NumPy arrays by the
// same library steps the vector-returning generators use.
template <class T, class Fill>
py::array_t<T> filled(CoreRef* rng, std::size_t size, Fill fill) {
    OstrelCore& g = require_rng(rng);
    auto out = new_array<T>(size);
    // The new array holds no meaningful values until this runs, so fill must write all size
    // elements; it takes the length from its own capture.
    fill(g, out.mutable_data());
    return out;
}

// The shape tuple of a module-level array function, read before any draw.
struct NdShape {
    std::vector<py::ssize_t> extents;
    std::size_t count = 0;
};

// Turns a Python shape into extents for NumPy and a flat element count for the fill. For (2, 3, 4)
// the extents are 2, 3 and 4, and the count is multiplied up to 24.
NdShape read_shape(const py::tuple& shape) {
    NdShape nd;
    ostrel::arrays::ElementCount count;
    for (const py::handle item : shape) {
        // An item that pybind11 cannot convert to a 64-bit integer throws here, before an array
        // exists or a generator is touched.
        const auto extent = item.cast<std::int64_t>();
        count.multiply_signed(extent);
        nd.extents.push_back(static_cast<py::ssize_t>(extent));
    }
    // The limit is the largest length a vector of doubles may have; int64 arrays share it, as
    // their elements are also 8 bytes.
    nd.count = count.total(std::vector<double>().max_size());
    return nd;
}

template <class T, class Fill>
py::array_t<T> shaped(const py::tuple& shape, Fill fill) {
    const NdShape nd = read_shape(shape);
    py::array_t<T> out(nd.extents);
    // NumPy lays the array out in row-major order without gaps, so one flat run of nd.count values
    // covers it: in a (2, 3) array, the value at index 4 lands at [1, 1].
    fill(default_rng(), out.mutable_data(), nd.count);
    return out;
}
}  // namespace

void bind_arrays(py::module_& m) {
    namespace a = ostrel::arrays;
    py::module_ sub = m.def_submodule("arrays", "Array operations");
    sub.def(
        "random_array_1d",
        [](CoreRef* rng, std::size_t size) {
            return filled<double>(rng, size, [&](OstrelCore& g, double* out) { g.random_batch(out, size); });
        },
        py::arg("rng"), py::arg("size"));
    sub.def(
        "random_array_2d",
        [](CoreRef* rng, std::size_t rows, std::size_t cols) {
            // The two-dimensional float functions do not fill in place: the library builds the
            // rows and vector2d_to_numpy turns them into an array.
            return vector2d_to_numpy(a::random_array_2d(require_rng(rng), rows, cols));
        },
        py::arg("rng"), py::arg("rows"), py::arg("cols"));
    sub.def(
        "randn_array_1d",
        [](CoreRef* rng, std::size_t size, double mu, double sigma) {
            return filled<double>(rng, size, [&](OstrelCore& g, double* out) {
                ostrel::distributions::fill_normal_without_spare(g, out, size, mu, sigma);
            });
        },
        py::arg("rng"), py::arg("size"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def(
        "randn_array_2d",
        [](CoreRef* rng, std::size_t rows, std::size_t cols, double mu, double sigma) {
            return vector2d_to_numpy(a::randn_array_2d(require_rng(rng), rows, cols, mu, sigma));
        },
        py::arg("rng"), py::arg("rows"), py::arg("cols"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def(
        "randint_array_1d",
        [](CoreRef* rng, std::size_t size, std::int64_t low, std::int64_t high) {
            return filled<std::int64_t>(rng, size, [&](OstrelCore& g, std::int64_t* out) {
                if (size > 0) a::fill_inclusive_low_high(g, out, size, low, high);  // empty requests skip the check
            });
        },
        py::arg("rng"), py::arg("size"), py::arg("low"), py::arg("high"));
    sub.def(
        "randint_array_2d",
        [](CoreRef* rng, std::size_t rows, std::size_t cols, std::int64_t low, std::int64_t high) {
            return a::randint_array_2d(require_rng(rng), rows, cols, low, high);
        },
        py::arg("rng"), py::arg("rows"), py::arg("cols"), py::arg("low"), py::arg("high"));
}

void register_module_arrays(py::module_& m) {
    namespace a = ostrel::arrays;
    // No argument name is given, so shape can be passed by position alone, unlike in the two
    // functions below.
    m.def("random_array", [](const py::tuple& shape) {
        return shaped<double>(shape, [](OstrelCore& g, double* out, std::size_t n) { g.random_batch(out, n); });
    });
    m.def(
        "randn_array",
        [](const py::tuple& shape, double mu, double sigma) {
            // Runs fill_gauss_with_spare, while randn_array_1d runs fill_normal_without_spare, so
            // a change to one path does not reach the other.
            return shaped<double>(shape, [&](OstrelCore& g, double* out, std::size_t n) {
                a::fill_gauss_with_spare(g, out, n, mu, sigma);
            });
        },
        py::arg("shape"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    m.def(
        "randint_array",
        [](const py::tuple& shape, std::int64_t low, std::int64_t high) {
            // fill_inclusive_a_b is called even when n is 0, whereas randint_array_1d skips its
            // fill for an empty request.
            return shaped<std::int64_t>(shape, [&](OstrelCore& g, std::int64_t* out, std::size_t n) {
                a::fill_inclusive_a_b(g, out, n, low, high);
            });
        },
        py::arg("shape"), py::arg("low"), py::arg("high"));
}

}  // namespace ostrel_py
