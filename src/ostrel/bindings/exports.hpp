// Common header of the binding layer: pybind11, the library, the converters from
// library vectors to NumPy arrays, and the guards that keep borrowed generators valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "casters.hpp"  // before stl.h and every binding: the integer casters replace pybind11's

#include <pybind11/stl.h>

#include "ostrel/ai/ai.hpp"
#include "ostrel/core/ostrel_core.hpp"

namespace py = pybind11;

py::array_t<double> vector_to_numpy(const std::vector<double>& vec);
py::array_t<std::int64_t> vector_int64_to_numpy(const std::vector<std::int64_t>& vec);
py::array_t<double> vector2d_to_numpy(const std::vector<std::vector<double>>& vec);
py::array_t<std::uint8_t> mask_to_numpy(const std::vector<std::vector<std::uint8_t>>& vec);

namespace ostrel_py {

// Whether the generator an object borrows still exists. A thread's own generator
// dies with its thread; an object that borrowed it keeps a weak token, which
// expires when the thread finishes, and refuses to draw from then on instead of
// touching freed memory.
class Liveness {
public:
    Liveness() = default;
    static Liveness of_this_thread();
    void check() const {
        if (m_tracked && m_token.expired())
            throw std::runtime_error(
                "the generator of this object belonged to a thread that has exited");
    }

private:
    bool m_tracked = false;
    std::weak_ptr<const void> m_token;
};

// The Python class OstrelCore: a generator of its own, or the calling thread's
// generator borrowed by get_thread_local_instance().
class CoreRef {
public:
    CoreRef() : m_owned(std::make_unique<ostrel::OstrelCore>()), m_ptr(m_owned.get()) {}
    static CoreRef thread_local_instance();

    ostrel::OstrelCore& get() const {
        m_live.check();
        return *m_ptr;
    }
    const Liveness& liveness() const { return m_live; }

private:
    CoreRef(ostrel::OstrelCore* borrowed, Liveness live) : m_ptr(borrowed), m_live(std::move(live)) {}

    std::unique_ptr<ostrel::OstrelCore> m_owned;
    ostrel::OstrelCore* m_ptr = nullptr;
    Liveness m_live;
};

// A library object that borrows a generator, together with what keeps that
// generator valid: a reference to the Python OstrelCore it came from (so that
// object lives at least as long as this one) and the liveness of a thread's
// generator. Every method reaches the object through get().
template <class T>
class Guarded {
public:
    Guarded(T obj, Liveness live, py::object keeper = py::object())
        : m_obj(std::move(obj)), m_live(std::move(live)), m_keeper(std::move(keeper)) {}
    T& get() {
        m_live.check();
        return m_obj;
    }

private:
    T m_obj;
    Liveness m_live;
    py::object m_keeper;
};

// Builds a library object for an optional Python generator. None selects the
// fallback (null for the constructing thread's generator, or the module's own).
template <class T, class Make>
Guarded<T> make_guarded(CoreRef* rng, ostrel::OstrelCore* fallback, Make make) {
    if (rng != nullptr) {
        // The Python object that wraps rng, found in pybind11's instance registry.
        py::object keeper = py::cast(rng, py::return_value_policy::reference);
        return Guarded<T>(make(&rng->get()), rng->liveness(), std::move(keeper));
    }
    if (fallback != nullptr) return Guarded<T>(make(fallback), Liveness());
    // The library takes the thread's generator for a null pointer; the token is
    // taken after it so that the token dies first at thread exit.
    T obj = make(nullptr);
    return Guarded<T>(std::move(obj), Liveness::of_this_thread());
}

// A required generator argument: None is refused before any draw.
inline ostrel::OstrelCore& require_rng(CoreRef* rng) {
    if (rng == nullptr) throw std::runtime_error("");
    return rng->get();
}

// A new one-dimensional array of n elements for the library to fill in place; a
// count no vector could hold fails with the vector's own length error first.
template <class T>
py::array_t<T> new_array(std::size_t n) {
    if (n > std::vector<T>().max_size())
        throw std::length_error("cannot create std::vector larger than max_size()");
    return py::array_t<T>(static_cast<py::ssize_t>(n));
}

// Installs the library's interruption check: a pending signal (Ctrl-C) raises
// its Python exception out of any long loop.
void install_interrupt_check();

}  // namespace ostrel_py

OSTREL_INITIALISED_CASTER(ostrel_py::CoreRef)
OSTREL_INITIALISED_CASTER(ostrel::OstrelCore::Stats)
OSTREL_INITIALISED_CASTER(ostrel::ai::AIRandom::AugmentationParams)

namespace pybind11 {
namespace detail {
template <class T>
class type_caster<ostrel_py::Guarded<T>> : public initialised_caster<ostrel_py::Guarded<T>> {};
}  // namespace detail
}  // namespace pybind11
