// The extension module _c_core: entry point, registration in a fixed order, the
// module's shared generator, the exception translator and the start-up guards.
// Each area binds itself in its own file (bind_*.cpp); bindings convert
// arguments and results, and the logic stays in the library.
#include <exception>
#include <new>
#include <string>

#include "exports.hpp"
#include "ostrel/base/interrupt.hpp"
#include "ostrel/core/batch_fill.hpp"
#include "ostrel/entropy/entropy.hpp"
#include "ostrel/hash/word_hash.hpp"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION comes from pyproject.toml through the build"
#endif

using ostrel::OstrelCore;

namespace ostrel_py {

OstrelCore& default_rng() {
    static OstrelCore rng;
    return rng;
}

void register_exception_translators() {
    // Local to this module: it decides for our calls only and leaves the exceptions
    // of other extension modules in the process as they were.
    py::register_local_exception_translator([](std::exception_ptr p) {
        if (!p) return;
        try {
            std::rethrow_exception(p);
        } catch (const py::error_already_set&) {
            throw;  // a Python error already set keeps its type
        } catch (const ostrel::Interrupted&) {
            // A signal handler's error (KeyboardInterrupt) is already set.
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "interrupted");
        } catch (const py::builtin_exception&) {
            throw;  // pybind11's own exceptions keep their Python types
        } catch (const std::invalid_argument& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const std::out_of_range& e) {
            PyErr_SetString(PyExc_IndexError, e.what());
        } catch (const std::runtime_error& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
        } catch (const std::exception& e) {
            PyErr_SetString(PyExc_Exception, e.what());
        }
    });
}

namespace {
void raise_pending_signal() {
    // Runs the Python signal handlers; KeyboardInterrupt (or whatever a handler
    // raised) stays set and leaves the library loop as a C++ exception.
    if (PyErr_CheckSignals() != 0) throw ostrel::Interrupted{};
}

// The first time a word of the published formula falls back to time and process
// id, whenever that is: RuntimeWarning then (an error when warnings are errors).
void warn_of_entropy_fallback() {
    if (PyErr_WarnEx(PyExc_RuntimeWarning,
                     "ostrel: the kernel refused entropy (getrandom and /dev/urandom both failed); words now "
                     "come from time and process id and are NOT unpredictable",
                     1) != 0)
        throw ostrel::Interrupted{};
}
}  // namespace

void install_interrupt_check() {
    ostrel::set_interrupt_check(&raise_pending_signal);
    ostrel::set_entropy_fallback_hook(&warn_of_entropy_fallback);
}

void bind_cuda(py::module_& m) {
    py::module_ cuda = m.def_submodule("cuda", "CUDA GPU acceleration (not available)");
    cuda.def("is_available", []() { return false; });
}

}  // namespace ostrel_py

namespace {

// pybind11's common base class cannot make instances of itself: its allocator
// throws a C++ exception through CPython, which ends the process. Calling the
// base (type(obj).__mro__[1]()), as pickle protocols 0 and 1 do, then aborts.
// Its allocator is wrapped so that the failure is a TypeError; every class that
// shares the allocator gets the wrapper too, since object.__new__ insists that a
// class and its base agree on it.
newfunc g_base_new = nullptr;

PyObject* guarded_base_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    try {
        return g_base_new(type, args, kwargs);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception&) {
        PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
        return nullptr;
    }
}

void swap_allocator(PyTypeObject* type) {
    if (type->tp_new != g_base_new) return;  // a class with an allocator of its own
    type->tp_new = &guarded_base_new;
    py::object subclasses = py::handle(reinterpret_cast<PyObject*>(type)).attr("__subclasses__")();
    for (py::handle sub : subclasses) swap_allocator(reinterpret_cast<PyTypeObject*>(sub.ptr()));
}

void guard_base_allocator() {
    auto* base = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
    if (base->tp_new == &guarded_base_new) return;  // done by an earlier import
    g_base_new = base->tp_new;
    swap_allocator(base);
}

void bind_all(py::module_& m) {
    using namespace ostrel_py;
    register_exception_translators();
    bind_ostrel_core(m);
    bind_distributions(m);
    bind_arrays(m);
    bind_ai(m);
    bind_integrations(m);
    bind_cuda(m);
}

// The module functions on the shared generator, after the submodules.
void register_module_functions(py::module_& m) {
    using namespace ostrel_py;
    OstrelCore& rng = default_rng();
    add_direct_functions(m);
    m.def("randint", [&rng](std::int64_t a, std::int64_t b) { return rng.randint(a, b); });
    m.def("choice", [&rng](const py::list& seq) { return choice_of(rng, seq); });
    m.def("uniform", [&rng](double low, double high) { return rng.uniform(low, high); });
    m.def("gauss", [&rng](double mu, double sigma) { return rng.gauss(mu, sigma); });
    m.def("shuffle", [&rng](py::list seq) { shuffle_list(rng, seq); });
    m.def("sample", [&rng](const py::list& population, std::size_t k) { return sample_of(rng, population, k); });
    m.def("random_bytes", [&rng](std::size_t n) {
        const std::vector<std::uint8_t> v = rng.random_bytes(n);
        return py::bytes(reinterpret_cast<const char*>(v.data()), v.size());
    });
    register_module_arrays(m);
#define OSTREL_BIND_MODULE_LAW(result, name, params, args, module_kws, free_kws) \
    def_with(m, #name, &GeneratorLaw<&OstrelCore::name>::module, std::make_tuple(OSTREL_UNPAREN module_kws));
    OSTREL_LAWS(OSTREL_BIND_MODULE_LAW)
#undef OSTREL_BIND_MODULE_LAW
    register_module_ai_factories(m);
}

py::tuple kernel_table() {
    std::size_t count = 0;
    const ostrel::HashKernel* kernels = ostrel::hash_kernels(&count);
    py::list out;
    for (std::size_t i = 0; i < count; ++i) out.append(py::make_tuple(kernels[i].name, kernels[i].supported()));
    return py::tuple(out);
}

// "(double alpha, double beta)" -> ("double alpha", "double beta")
py::tuple parameter_list(std::string text) {
    text = text.substr(1, text.size() - 2);
    py::list out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        out.append(text.substr(start, end - start));
        start = end + 2;  // past ", "
    }
    return py::tuple(out);
}

py::tuple law_table() {
    py::list out;
#define OSTREL_LAW_ROW(result, name, params, args, module_kws, free_kws) \
    out.append(py::make_tuple(#name, parameter_list(#params)));
    OSTREL_LAWS(OSTREL_LAW_ROW)
#undef OSTREL_LAW_ROW
    return py::tuple(out);
}

}  // namespace

PYBIND11_MODULE(_c_core, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Ostrel C++ Core - True random number generator";
    // NumPy is imported now rather than by the first array call: an import in a
    // call holds the import lock, which a fork from another thread would leave
    // taken in the child for ever.
    py::detail::npy_api::get();
    guard_base_allocator();
    ostrel_py::install_interrupt_check();
    bind_all(m);
    ostrel_py::default_rng();  // the shared generator, made after the classes
    register_module_functions(m);

    m.attr("__version__") = OSTREL_VERSION;
    m.attr("__algorithm__") = "Ψ(t) = BLAKE2s( (Φ × Ξ(t)) ⊕ τ(t) )";
    // Private: which word-hash kernel this CPU runs, for `ostrel info`, and every
    // kernel built in, widest first, as (name, supported here), for the tests.
    m.attr("_hash_kernel") = ostrel::active_hash_kernel().name;
    m.attr("_kernels") = kernel_table();
    // Private: the law table, in registration order, as (name, C++ parameters), so
    // that every test meant to cover every law takes its list from the table itself.
    m.attr("_laws") = law_table();
    // Private: threads of large fills, behind ostrel.set_threads / get_threads.
    m.def("_set_threads", [](std::size_t n) { ostrel::set_threads(n); });
    m.def("_get_threads", []() { return ostrel::get_threads(); });
    // Private: the worst route this process's entropy words have taken, after one
    // read of its own ("getrandom", "/dev/urandom" or "time and process id"), for
    // `ostrel info` and the package's warning.
    m.def("_entropy_route", []() {
        ostrel::entropy_get_64();
        return std::string(ostrel::entropy_route_name());
    });
}
