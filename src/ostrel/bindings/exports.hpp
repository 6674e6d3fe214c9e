// Common header of the binding layer: pybind11 with the module's argument
// converters, the lifetime rule, the converters of library results to NumPy,
// the law-table helpers and the binding steps that module.cpp calls in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "casters.hpp"  // first: its integer casters replace pybind11's in every binding

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "lifetime.hpp"
#include "ostrel/ai/ai.hpp"
#include "ostrel/arrays/arrays.hpp"
#include "ostrel/core/ostrel_core.hpp"

namespace py = pybind11;

// ---- NumPy converters: fresh arrays, nothing aliases library memory ----

template <class T>
py::array_t<T> copy_to_numpy(const std::vector<T>& vec) {
    py::array_t<T> out(static_cast<py::ssize_t>(vec.size()));
    std::copy(vec.begin(), vec.end(), out.mutable_data());
    return out;
}

py::array_t<double> vector_to_numpy(const std::vector<double>& vec);
py::array_t<std::int64_t> vector_int64_to_numpy(const std::vector<std::int64_t>& vec);
py::array_t<double> vector2d_to_numpy(const std::vector<std::vector<double>>& vec);
py::array_t<std::uint8_t> mask_to_numpy(const std::vector<std::vector<std::uint8_t>>& vec);

namespace ostrel_py {

// A new one-dimensional array of n elements for the library to fill in place; a
// count no vector could hold fails with the vector's own length error first.
template <class T>
py::array_t<T> new_array(std::size_t n) {
    return py::array_t<T>(static_cast<py::ssize_t>(ostrel::checked_count<T>(n)));
}

std::vector<double> flatten(const ArrayLike& a);
py::list arrays_list(const std::vector<std::vector<double>>& rows);

// The module's shared generator, made at registration, alive until process exit.
ostrel::OstrelCore& default_rng();

// ---- the law table's Python functions ----

// What one law row's C++ function becomes: the generator method (positional),
// the module function on the shared generator, the free function of a `rng`.
template <auto Method>
struct GeneratorLaw;
template <class R, class... A, R (ostrel::OstrelCore::*M)(A...)>
struct GeneratorLaw<M> {
    static R method(const CoreRef& self, A... a) { return (self.get().*M)(a...); }
    static R module(A... a) { return (default_rng().*M)(a...); }
};

template <auto Free>
struct FreeLaw;
template <class R, class... A, R (*F)(ostrel::OstrelCore&, A...)>
struct FreeLaw<F> {
    static R call(CoreRef* rng, A... a) { return F(require_rng(rng), a...); }
};

// m.def(name, f, extras...) with the extras held in a tuple (possibly empty).
template <class Scope, class F, class... Extra>
void def_with(Scope& scope, const char* name, F f, std::tuple<Extra...> extras) {
    std::apply([&](auto&... e) { scope.def(name, f, e...); }, extras);
}

// ---- binding steps, in registration order ----

void install_interrupt_check();
void register_exception_translators();
void bind_ostrel_core(py::module_& m);
void bind_distributions(py::module_& m);
void bind_arrays(py::module_& m);
void bind_ai(py::module_& m);
void bind_integrations(py::module_& m);
void bind_cuda(py::module_& m);
// OstrelCore.random, and the module's random and random_uint64 (direct entry points).
void add_direct_method(py::handle core_class);
void add_direct_functions(py::module_& m);
void register_module_arrays(py::module_& m);
void register_module_ai_factories(py::module_& m);

// The list draws shared by the module functions and the class.
py::object choice_of(ostrel::OstrelCore& rng, const py::list& seq);
void shuffle_list(ostrel::OstrelCore& rng, py::list& seq);
py::list sample_of(ostrel::OstrelCore& rng, const py::list& population, std::size_t k);

}  // namespace ostrel_py

OSTREL_INITIALISED_CASTER(ostrel::OstrelCore::Stats)
OSTREL_INITIALISED_CASTER(ostrel::ai::AIRandom::AugmentationParams)

// The Python keyword of a law-table row (see ostrel/core/laws.hpp).
#define OSTREL_KW(name) py::arg(#name)
