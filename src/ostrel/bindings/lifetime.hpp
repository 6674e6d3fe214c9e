// The lifetime rule of generators seen from Python, in one place.
//
// A Python object that draws holds a generator it does not own, of one of three kinds:
// - a caller's OstrelCore (`rng=g`): the object keeps a reference to g's Python
//   object, so g lives at least as long as the object;
// - the module's shared generator: it lives as long as the process;
// - a thread's own generator (get_thread_local_instance(), or `rng=None` in the
//   submodules' classes): it dies with its thread, so the object keeps a weak
//   token of that thread and, once the thread has finished, refuses to draw with
//   RuntimeError("the generator of this object belonged to a thread that has
//   exited") instead of touching freed memory.
// Every method reaches its library object through get(), which applies the rule.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "casters.hpp"
#include "ostrel/core/ostrel_core.hpp"

namespace ostrel_py {

namespace py = pybind11;

// Whether a borrowed thread's generator still exists.
class Liveness {
public:
    Liveness() = default;
    // The calling thread's token (made on first use, kept in its Python thread state).
    static Liveness of_this_thread();
    void check() const {
        if (m_tracked && m_token.expired())
            throw std::runtime_error("the generator of this object belonged to a thread that has exited");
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

// Which of the three kinds of generator an object borrows.
enum class Borrowed { callers, modules, threads };

// A library object that borrows a generator, with what keeps that generator valid.
template <class T>
class Guarded {
public:
    Guarded(T obj, Borrowed kind, Liveness live, py::object keeper = py::object())
        : m_obj(std::move(obj)), m_kind(kind), m_live(std::move(live)), m_keeper(std::move(keeper)) {}
    T& get() {
        m_live.check();
        return m_obj;
    }
    Borrowed kind() const { return m_kind; }
    // A name of this object's own for Dask's graphs, empty until first asked for
    // (pickling.hpp makes it).
    std::string& token() { return m_token; }

private:
    T m_obj;
    Borrowed m_kind;
    Liveness m_live;
    py::object m_keeper;
    std::string m_token;
};

// Builds a library object for an optional Python generator with make(OstrelCore*).
// None selects `fallback`: the module's generator, or null for the constructing
// thread's own (the library's meaning of a null generator).
template <class T, class Make>
Guarded<T> make_guarded(CoreRef* rng, ostrel::OstrelCore* fallback, Make make) {
    if (rng != nullptr) {
        // The Python object that wraps rng, found in pybind11's instance registry.
        py::object keeper = py::cast(rng, py::return_value_policy::reference);
        return Guarded<T>(make(&rng->get()), Borrowed::callers, rng->liveness(), std::move(keeper));
    }
    if (fallback != nullptr) return Guarded<T>(make(fallback), Borrowed::modules, Liveness());
    // The library takes the thread's generator for a null pointer; the token is
    // taken after it so that the token dies first at thread exit.
    T obj = make(nullptr);
    return Guarded<T>(std::move(obj), Borrowed::threads, Liveness::of_this_thread());
}

// A required generator argument: None is refused before any draw.
inline ostrel::OstrelCore& require_rng(CoreRef* rng) {
    if (rng == nullptr) throw std::runtime_error("");
    return rng->get();
}

}  // namespace ostrel_py

// Instances made by __new__ without __init__ hold no object: refused on use.
OSTREL_INITIALISED_CASTER(ostrel_py::CoreRef)

namespace pybind11 {
namespace detail {
template <class T>
class type_caster<ostrel_py::Guarded<T>> : public initialised_caster<ostrel_py::Guarded<T>> {};
}  // namespace detail
}  // namespace pybind11
