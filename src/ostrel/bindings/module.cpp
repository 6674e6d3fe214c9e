// The extension module _c_core: entry point, registration in a fixed order, the
// module's shared generator, the exception translator, every binding function and
// the NumPy converters. Bindings convert arguments and results; the logic stays in
// the library.
#include <cstring>
#include <exception>
#include <string>

#include "exports.hpp"
#include "ostrel/ai/ai.hpp"
#include "ostrel/arrays/arrays.hpp"
#include "ostrel/core/interrupt.hpp"
#include "ostrel/distributions/distributions.hpp"
#include "ostrel/hash/blake2s_lanes.hpp"
#include "ostrel/integrations/integrations.hpp"

using ostrel::OstrelCore;
using ostrel_py::CoreRef;

// ---- NumPy converters ----

namespace {
template <class T>
py::array_t<T> copy_to_numpy(const std::vector<T>& vec) {
    py::array_t<T> out(static_cast<py::ssize_t>(vec.size()));
    if (!vec.empty()) std::memcpy(out.mutable_data(), vec.data(), vec.size() * sizeof(T));
    return out;
}

template <class T>
py::array_t<T> copy2d_to_numpy(const std::vector<std::vector<T>>& vec) {
    if (vec.empty() || vec.front().empty()) return py::array_t<T>(0);
    const std::size_t rows = vec.size();
    const std::size_t cols = vec.front().size();
    // Refuse ragged input rather than read a short row past its end.
    for (const auto& row : vec)
        if (row.size() != cols) throw std::invalid_argument("all rows must have the same length");
    py::array_t<T> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)},
                       {static_cast<py::ssize_t>(cols * sizeof(T)), static_cast<py::ssize_t>(sizeof(T))});
    T* data = out.mutable_data();
    for (std::size_t i = 0; i < rows; ++i) std::memcpy(data + i * cols, vec[i].data(), cols * sizeof(T));
    return out;
}
}  // namespace

py::array_t<double> vector_to_numpy(const std::vector<double>& vec) { return copy_to_numpy(vec); }

py::array_t<std::int64_t> vector_int64_to_numpy(const std::vector<std::int64_t>& vec) {
    return copy_to_numpy(vec);
}

py::array_t<double> vector2d_to_numpy(const std::vector<std::vector<double>>& vec) {
    return copy2d_to_numpy(vec);
}

py::array_t<std::uint8_t> mask_to_numpy(const std::vector<std::vector<std::uint8_t>>& vec) {
    return copy2d_to_numpy(vec);
}

// ---- generator guards ----

namespace ostrel_py {

namespace {
constexpr const char* THREAD_TOKEN_KEY = "ostrel._c_core.thread_token";

void delete_thread_token(PyObject* capsule) {
    delete static_cast<std::shared_ptr<const int>*>(PyCapsule_GetPointer(capsule, THREAD_TOKEN_KEY));
}
}  // namespace

Liveness Liveness::of_this_thread() {
    // The token lives in the Python thread state's dict, which is cleared with the
    // interpreter lock held when the thread finishes: before join() returns and
    // before the thread's own generator is destroyed at its exit. So a check made
    // under the lock never races with that destruction.
    ostrel::get_thread_local_instance();
    PyObject* dict = PyThreadState_GetDict();
    if (dict == nullptr) throw std::runtime_error("no Python thread state for this thread");
    PyObject* capsule = PyDict_GetItemString(dict, THREAD_TOKEN_KEY);
    if (capsule == nullptr) {
        auto* owned = new std::shared_ptr<const int>(std::make_shared<const int>(0));
        capsule = PyCapsule_New(owned, THREAD_TOKEN_KEY, &delete_thread_token);
        if (capsule == nullptr) {
            delete owned;
            throw py::error_already_set();
        }
        const int rc = PyDict_SetItemString(dict, THREAD_TOKEN_KEY, capsule);
        Py_DECREF(capsule);  // the dict holds it now
        if (rc != 0) throw py::error_already_set();
    }
    Liveness live;
    live.m_tracked = true;
    live.m_token = *static_cast<std::shared_ptr<const int>*>(PyCapsule_GetPointer(capsule, THREAD_TOKEN_KEY));
    return live;
}

namespace {
void raise_pending_signal() {
    // Runs the Python signal handlers; KeyboardInterrupt (or whatever a handler
    // raised) leaves the library loop as a C++ exception and reaches Python.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}
}  // namespace

void install_interrupt_check() { ostrel::set_interrupt_check(&raise_pending_signal); }

CoreRef CoreRef::thread_local_instance() {
    Liveness live = Liveness::of_this_thread();
    return CoreRef(&ostrel::get_thread_local_instance(), std::move(live));
}

}  // namespace ostrel_py

// ---- direct entry points ----
// random() and random_uint64() are what people call in loops, and pybind11's general
// dispatcher costs more than the draw itself; these few are plain CPython functions
// with the same names, signatures and positional-only rules.

namespace {

OstrelCore* g_default_rng = nullptr;  // the module's shared generator, set at registration

// METH_FASTCALL rather than METH_NOARGS: the interpreter specialises calls of
// fast-call builtins, which saves more than the argument-count check costs.
bool no_arguments(const char* name, Py_ssize_t nargs) {
    if (nargs == 0) return true;
    PyErr_Format(PyExc_TypeError, "%s() takes no arguments (%zd given)", name, nargs);
    return false;
}

PyObject* module_random(PyObject*, PyObject* const*, Py_ssize_t nargs) {
    if (!no_arguments("random", nargs)) return nullptr;
    return PyFloat_FromDouble(g_default_rng->random());
}

PyObject* module_random_uint64(PyObject*, PyObject* const*, Py_ssize_t nargs) {
    if (!no_arguments("random_uint64", nargs)) return nullptr;
    return PyLong_FromUnsignedLongLong(g_default_rng->random_uint64());
}

PyObject* core_random(PyObject* self, PyObject*) {
    // The descriptor has already checked that self is an OstrelCore.
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    CoreRef* ref = nullptr;
    try {
        if (inst->simple_layout && inst->simple_holder_constructed) {
            ref = static_cast<CoreRef*>(inst->simple_value_holder[0]);
        } else {
            ref = py::cast<CoreRef*>(py::handle(self));  // refuses an uninitialised instance
        }
        return PyFloat_FromDouble(ref->get().random());
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::exception& e) {  // the exited-thread refusal
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

PyMethodDef MODULE_RANDOM_DEF = {"random", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_random)),
                                 METH_FASTCALL, "random() -> float\n"};
PyMethodDef MODULE_RANDOM_UINT64_DEF = {
    "random_uint64", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_random_uint64)), METH_FASTCALL,
    "random_uint64() -> int\n"};
PyMethodDef CORE_RANDOM_DEF = {"random", core_random, METH_NOARGS, "random(self: ostrel._c_core.OstrelCore) -> float\n"};

void add_module_function(py::module_& m, PyMethodDef* def) {
    PyObject* fn = PyCFunction_NewEx(def, m.ptr(), m.attr("__name__").ptr());
    if (fn == nullptr) throw py::error_already_set();
    m.attr(def->ml_name) = py::reinterpret_steal<py::object>(fn);
}

void add_method(py::handle cls, PyMethodDef* def) {
    PyObject* descr = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), def);
    if (descr == nullptr) throw py::error_already_set();
    py::setattr(cls, def->ml_name, py::reinterpret_steal<py::object>(descr));
}

}  // namespace

// ---- list operations shared by the module functions and the class ----

namespace {

py::object choice_impl(OstrelCore& rng, const py::list& seq) {
    const std::size_t n = py::len(seq);
    if (n == 0) throw std::invalid_argument("Cannot choose from empty sequence");
    const std::size_t i = ostrel::scale_to_index(rng.random(), n);
    return seq[i];
}

void shuffle_impl(OstrelCore& rng, py::list& seq) {
    const std::size_t n = py::len(seq);
    if (n < 2) return;
    ostrel::InterruptPoll poll;
    for (std::size_t i = n - 1; i >= 1; --i) {
        const std::size_t j = ostrel::scale_to_index(rng.random(), i + 1);
        py::object tmp = seq[i];
        seq[i] = seq[j];
        seq[j] = tmp;
        poll.step();
    }
}

py::list sample_impl(OstrelCore& rng, const py::list& population, std::size_t k) {
    const std::size_t n = py::len(population);
    if (n < k) throw std::invalid_argument("Sample larger than population");
    py::list result;
    std::vector<std::size_t> indices(n);
    for (std::size_t i = 0; i < n; ++i) indices[i] = i;
    ostrel::InterruptPoll poll;
    for (std::size_t i = 0; i < k; ++i) {
        const std::size_t j = i + ostrel::scale_to_index(rng.random(), n - i);
        std::swap(indices[i], indices[j]);
        result.append(population[indices[i]]);
        poll.step();
    }
    return result;
}

py::bytes bytes_of(const std::vector<std::uint8_t>& v) {
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size());
}

// ---- registration steps ----

void register_exception_translators() {
    // Local to this module: it decides for our calls only and leaves the exceptions
    // of other extension modules in the process as they were.
    py::register_local_exception_translator([](std::exception_ptr p) {
        if (!p) return;
        try {
            std::rethrow_exception(p);
        } catch (const py::error_already_set&) {
            throw;  // a Python error already set keeps its type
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

void bind_ostrel_core(py::module_& m) {
    using Stats = OstrelCore::Stats;
    // Both classes exist before any method is bound, so signatures name them.
    py::class_<CoreRef> core(m, "OstrelCore");
    py::class_<Stats> stats(m, "Stats");
    stats.def_readonly("calls", &Stats::calls)
        .def_readonly("batch_size", &Stats::batch_size)
        .def_readonly("cache_hits", &Stats::cache_hits)
        .def_readonly("cache_misses", &Stats::cache_misses)
        .def_property_readonly("algorithm", [](const Stats& s) { return std::string(s.algorithm); })
        .def_property_readonly("entropy_source", [](const Stats& s) { return std::string(s.entropy_source); })
        .def_readonly("entropy_bits_per_call", &Stats::entropy_bits_per_call);

    core.def(py::init<>());
    add_method(core, &CORE_RANDOM_DEF);
    core.def("random_uint64", [](const CoreRef& c) { return c.get().random_uint64(); })
        .def("random_batch",
             [](const CoreRef& c, std::size_t count) {
                 OstrelCore& rng = c.get();
                 auto out = ostrel_py::new_array<double>(count);
                 rng.random_batch(out.mutable_data(), count);
                 return out;
             })
        .def("random_uint64_batch",
             [](const CoreRef& c, std::size_t count) {
                 OstrelCore& rng = c.get();
                 auto out = ostrel_py::new_array<std::uint64_t>(count);
                 rng.random_uint64_batch(out.mutable_data(), count);
                 return out;
             })
        .def("set_batch_size", [](const CoreRef& c, std::size_t size) { c.get().set_batch_size(size); })
        .def("get_batch_size", [](const CoreRef& c) { return c.get().get_batch_size(); })
        .def("clear_cache", [](const CoreRef& c) { c.get().clear_cache(); })
        .def("get_stats", [](const CoreRef& c) { return c.get().get_stats(); })
        .def("reset_stats", [](const CoreRef& c) { c.get().reset_stats(); })
        .def("randint", [](const CoreRef& c, std::int64_t a, std::int64_t b) { return c.get().randint(a, b); })
        .def("random_bytes", [](const CoreRef& c, std::size_t n) { return c.get().random_bytes(n); })
        .def("uniform", [](const CoreRef& c, double low, double high) { return c.get().uniform(low, high); })
        .def("gauss", [](const CoreRef& c, double mu, double sigma) { return c.get().gauss(mu, sigma); })
        .def("exponential", [](const CoreRef& c, double rate) { return c.get().exponential(rate); })
        .def("beta", [](const CoreRef& c, double a, double b) { return c.get().beta(a, b); })
        .def("gamma", [](const CoreRef& c, double shape, double scale) { return c.get().gamma(shape, scale); })
        .def("poisson", [](const CoreRef& c, double lam) { return c.get().poisson(lam); })
        .def("laplace", [](const CoreRef& c, double loc, double scale) { return c.get().laplace(loc, scale); })
        .def("logistic", [](const CoreRef& c, double loc, double scale) { return c.get().logistic(loc, scale); })
        .def("lognormal", [](const CoreRef& c, double mu, double sigma) { return c.get().lognormal(mu, sigma); })
        .def("weibull", [](const CoreRef& c, double shape, double scale) { return c.get().weibull(shape, scale); })
        .def("pareto", [](const CoreRef& c, double alpha, double scale) { return c.get().pareto(alpha, scale); })
        .def("chi_square", [](const CoreRef& c, double df) { return c.get().chi_square(df); })
        .def("student_t", [](const CoreRef& c, double df) { return c.get().student_t(df); })
        .def("f_distribution", [](const CoreRef& c, double df1, double df2) { return c.get().f_distribution(df1, df2); })
        .def("dirichlet", [](const CoreRef& c, const std::vector<double>& alpha) { return c.get().dirichlet(alpha); })
        .def("choice", [](const CoreRef& c, const py::list& seq) { return choice_impl(c.get(), seq); })
        .def("sample", [](const CoreRef& c, const py::list& population, std::size_t k) {
            return sample_impl(c.get(), population, k);
        })
        .def("shuffle", [](const CoreRef& c, py::list seq) { shuffle_impl(c.get(), seq); });

    m.def("get_thread_local_instance", []() { return CoreRef::thread_local_instance(); });
}

void bind_distributions(py::module_& m) {
    namespace d = ostrel::distributions;
    using ostrel_py::require_rng;
    py::module_ sub = m.def_submodule("distributions", "Statistical distributions");
    sub.def("normal", [](CoreRef* rng, double mu, double sigma) { return d::normal(require_rng(rng), mu, sigma); },
            py::arg("rng"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def("uniform", [](CoreRef* rng, double low, double high) { return d::uniform(require_rng(rng), low, high); },
            py::arg("rng"), py::arg("low"), py::arg("high"));
    sub.def("exponential", [](CoreRef* rng, double rate) { return d::exponential(require_rng(rng), rate); },
            py::arg("rng"), py::arg("rate") = 1.0);
    sub.def("beta", [](CoreRef* rng, double a, double b) { return d::beta(require_rng(rng), a, b); },
            py::arg("rng"), py::arg("alpha"), py::arg("beta"));
    sub.def("gamma", [](CoreRef* rng, double shape, double scale) { return d::gamma(require_rng(rng), shape, scale); },
            py::arg("rng"), py::arg("shape"), py::arg("scale") = 1.0);
    sub.def("poisson", [](CoreRef* rng, double lambda) { return d::poisson(require_rng(rng), lambda); },
            py::arg("rng"), py::arg("lambda") = 1.0);
    sub.def("laplace", [](CoreRef* rng, double loc, double scale) { return d::laplace(require_rng(rng), loc, scale); },
            py::arg("rng"), py::arg("loc") = 0.0, py::arg("scale") = 1.0);
    sub.def("logistic", [](CoreRef* rng, double loc, double scale) { return d::logistic(require_rng(rng), loc, scale); },
            py::arg("rng"), py::arg("loc") = 0.0, py::arg("scale") = 1.0);
    sub.def("lognormal", [](CoreRef* rng, double mu, double sigma) { return d::lognormal(require_rng(rng), mu, sigma); },
            py::arg("rng"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def("weibull", [](CoreRef* rng, double shape, double scale) { return d::weibull(require_rng(rng), shape, scale); },
            py::arg("rng"), py::arg("shape"), py::arg("scale") = 1.0);
    sub.def("pareto", [](CoreRef* rng, double alpha, double scale) { return d::pareto(require_rng(rng), alpha, scale); },
            py::arg("rng"), py::arg("alpha"), py::arg("scale") = 1.0);
    sub.def("chi_square", [](CoreRef* rng, double df) { return d::chi_square(require_rng(rng), df); },
            py::arg("rng"), py::arg("df"));
    sub.def("student_t", [](CoreRef* rng, double df) { return d::student_t(require_rng(rng), df); },
            py::arg("rng"), py::arg("df"));
    sub.def("f_distribution",
            [](CoreRef* rng, double df1, double df2) { return d::f_distribution(require_rng(rng), df1, df2); },
            py::arg("rng"), py::arg("df1"), py::arg("df2"));
    sub.def("dirichlet",
            [](CoreRef* rng, const std::vector<double>& alpha) { return d::dirichlet(require_rng(rng), alpha); },
            py::arg("rng"), py::arg("alpha"));
}

void bind_arrays(py::module_& m) {
    namespace a = ostrel::arrays;
    using ostrel_py::new_array;
    using ostrel_py::require_rng;
    py::module_ sub = m.def_submodule("arrays", "Array operations");
    // The one-dimensional results are filled in place in their NumPy arrays by the
    // same library steps the vector-returning generators use.
    sub.def("random_array_1d",
            [](CoreRef* rng, std::size_t size) {
                OstrelCore& g = require_rng(rng);
                auto out = new_array<double>(size);
                g.random_batch(out.mutable_data(), size);
                return out;
            },
            py::arg("rng"), py::arg("size"));
    sub.def("random_array_2d",
            [](CoreRef* rng, std::size_t rows, std::size_t cols) {
                return vector2d_to_numpy(a::random_array_2d(require_rng(rng), rows, cols));
            },
            py::arg("rng"), py::arg("rows"), py::arg("cols"));
    sub.def("randn_array_1d",
            [](CoreRef* rng, std::size_t size, double mu, double sigma) {
                OstrelCore& g = require_rng(rng);
                auto out = new_array<double>(size);
                a::fill_randn(g, out.mutable_data(), size, mu, sigma);
                return out;
            },
            py::arg("rng"), py::arg("size"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def("randn_array_2d",
            [](CoreRef* rng, std::size_t rows, std::size_t cols, double mu, double sigma) {
                return vector2d_to_numpy(a::randn_array_2d(require_rng(rng), rows, cols, mu, sigma));
            },
            py::arg("rng"), py::arg("rows"), py::arg("cols"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def("randint_array_1d",
            [](CoreRef* rng, std::size_t size, std::int64_t low, std::int64_t high) {
                OstrelCore& g = require_rng(rng);
                auto out = new_array<std::int64_t>(size);
                if (size > 0) a::fill_randint(g, out.mutable_data(), size, low, high);
                return out;
            },
            py::arg("rng"), py::arg("size"), py::arg("low"), py::arg("high"));
    sub.def("randint_array_2d",
            [](CoreRef* rng, std::size_t rows, std::size_t cols, std::int64_t low, std::int64_t high) {
                return a::randint_array_2d(require_rng(rng), rows, cols, low, high);
            },
            py::arg("rng"), py::arg("rows"), py::arg("cols"), py::arg("low"), py::arg("high"));
}

using GAIRandom = ostrel_py::Guarded<ostrel::ai::AIRandom>;
using GGradientNoise = ostrel_py::Guarded<ostrel::ai::GradientNoise>;
using GLatentSampler = ostrel_py::Guarded<ostrel::ai::LatentSampler>;

// Array-likes of add_noise and interpolate: anything NumPy can cast to float64,
// taken as one flat row-major sequence.
using ostrel_py::ArrayLike;

std::vector<double> flatten(const ArrayLike& a) {
    const double* data = a.array.data();
    return std::vector<double>(data, data + a.array.size());
}

py::list arrays_list(const std::vector<std::vector<double>>& rows) {
    py::list out;
    for (const auto& row : rows) out.append(vector_to_numpy(row));
    return out;
}

// The three classes' constructors, with None meaning `fallback` (null: the
// constructing thread's generator).
GAIRandom make_ai_random(CoreRef* rng, OstrelCore* fallback) {
    return ostrel_py::make_guarded<ostrel::ai::AIRandom>(rng, fallback,
                                                         [](OstrelCore* p) { return ostrel::ai::AIRandom(p); });
}

GGradientNoise make_gradient_noise(double initial_scale, double decay, CoreRef* rng, OstrelCore* fallback) {
    return ostrel_py::make_guarded<ostrel::ai::GradientNoise>(rng, fallback, [&](OstrelCore* p) {
        return ostrel::ai::GradientNoise(initial_scale, decay, p);
    });
}

GLatentSampler make_latent_sampler(std::size_t latent_dim, const std::string& distribution, CoreRef* rng,
                                   OstrelCore* fallback) {
    return ostrel_py::make_guarded<ostrel::ai::LatentSampler>(rng, fallback, [&](OstrelCore* p) {
        return ostrel::ai::LatentSampler(latent_dim, distribution, p);
    });
}

void bind_ai(py::module_& m) {
    using Aug = ostrel::ai::AIRandom::AugmentationParams;
    py::module_ sub = m.def_submodule("ai", "AI/ML randomness features");
    py::class_<GAIRandom> air(sub, "AIRandom");
    py::class_<Aug> aug(sub, "AugmentationParams");
    py::class_<GGradientNoise> gn(sub, "GradientNoise");
    py::class_<GLatentSampler> ls(sub, "LatentSampler");

    air.def(py::init([](CoreRef* rng) { return make_ai_random(rng, nullptr); }), py::arg("rng") = py::none())
        .def("gradient_noise",
             [](GAIRandom& self, std::size_t shape, double scale) {
                 return vector_to_numpy(self.get().gradient_noise(shape, scale));
             },
             py::arg("shape"), py::arg("scale") = 0.1)
        .def("latent_vector",
             [](GAIRandom& self, std::size_t dim, const std::string& distribution) {
                 return vector_to_numpy(self.get().latent_vector(dim, distribution));
             },
             py::arg("dim"), py::arg("distribution") = "normal")
        .def("dropout_mask",
             [](GAIRandom& self, std::size_t size, double keep_prob) {
                 return copy_to_numpy(self.get().dropout_mask(size, keep_prob));
             },
             py::arg("size"), py::arg("keep_prob") = 0.5)
        .def("augmentation_params", [](GAIRandom& self) { return self.get().augmentation_params(); })
        .def("mini_batch", [](GAIRandom& self, std::size_t dataset_size, std::size_t batch_size) {
            return self.get().mini_batch(dataset_size, batch_size);
        })
        .def("exploration_noise",
             [](GAIRandom& self, std::size_t action_dim, double scale) {
                 return vector_to_numpy(self.get().exploration_noise(action_dim, scale));
             },
             py::arg("action_dim"), py::arg("scale") = 0.2);

    aug.def_readwrite("rotation", &Aug::rotation)
        .def_readwrite("scale", &Aug::scale)
        .def_readwrite("brightness", &Aug::brightness)
        .def_readwrite("contrast", &Aug::contrast)
        .def_readwrite("flip_horizontal", &Aug::flip_horizontal)
        .def_readwrite("flip_vertical", &Aug::flip_vertical);

    gn.def(py::init([](double initial_scale, double decay, CoreRef* rng) {
               return make_gradient_noise(initial_scale, decay, rng, nullptr);
           }),
           py::arg("initial_scale") = 0.01, py::arg("decay") = 0.99, py::arg("rng") = py::none())
        .def("add_noise",
             [](GGradientNoise& self, const ArrayLike& gradients) {
                 return vector_to_numpy(self.get().add_noise(flatten(gradients)));
             })
        .def("reset", [](GGradientNoise& self) { self.get().reset(); })
        .def("get_step", [](GGradientNoise& self) { return self.get().get_step(); })
        .def("get_current_scale", [](GGradientNoise& self) { return self.get().get_current_scale(); });

    ls.def(py::init([](std::size_t latent_dim, const std::string& distribution, CoreRef* rng) {
               return make_latent_sampler(latent_dim, distribution, rng, nullptr);
           }),
           py::arg("latent_dim"), py::arg("distribution") = "normal", py::arg("rng") = py::none())
        .def("sample", [](GLatentSampler& self, std::size_t n) { return arrays_list(self.get().sample(n)); },
             py::arg("n") = 1)
        .def("sample_one", [](GLatentSampler& self) { return vector_to_numpy(self.get().sample_one()); })
        .def("interpolate",
             [](GLatentSampler& self, const ArrayLike& z1, const ArrayLike& z2, std::size_t steps) {
                 return arrays_list(self.get().interpolate(flatten(z1), flatten(z2), steps));
             },
             py::arg("z1"), py::arg("z2"), py::arg("steps") = 10)
        .def("get_latent_dim", [](GLatentSampler& self) { return self.get().get_latent_dim(); })
        .def("get_distribution", [](GLatentSampler& self) { return self.get().get_distribution(); });
}

template <class T, class... Args>
ostrel_py::Guarded<T> make_adapter(CoreRef* rng, Args&&... args) {
    return ostrel_py::make_guarded<T>(rng, nullptr, [&](OstrelCore* p) { return T(std::forward<Args>(args)..., p); });
}

// rand and random write straight into their NumPy arrays with the bulk fill.
template <class G>
py::array_t<double> adapter_bulk(G& self, std::size_t size) {
    auto& gen = self.get();
    auto out = ostrel_py::new_array<double>(size);
    gen.random_batch_into(out.mutable_data(), size);
    return out;
}

void bind_integrations(py::module_& m) {
    namespace in = ostrel::integrations;
    using GTorch = ostrel_py::Guarded<in::TorchGenerator>;
    using GTF = ostrel_py::Guarded<in::TFGenerator>;
    using GJAX = ostrel_py::Guarded<in::JAXGenerator>;
    using GCuPy = ostrel_py::Guarded<in::CuPyGenerator>;
    using GPandas = ostrel_py::Guarded<in::PandasGenerator>;
    using GDask = ostrel_py::Guarded<in::DaskGenerator>;
    py::module_ sub = m.def_submodule("integrations", "Framework integrations");
    const auto rng_arg = py::arg("rng") = py::none();

    py::class_<GTorch>(sub, "TorchGenerator")
        .def(py::init([](const std::string& device, CoreRef* rng) { return make_adapter<in::TorchGenerator>(rng, device); }),
             py::arg("device") = "cpu", rng_arg)
        .def_property("device", [](GTorch& self) { return self.get().device(); },
                      [](GTorch& self, const std::string& device) { self.get().set_device(device); })
        .def("rand", [](GTorch& self, std::size_t size) { return adapter_bulk(self, size); })
        .def("randn", [](GTorch& self, std::size_t size) { return vector_to_numpy(self.get().randn(size)); })
        .def("randint", [](GTorch& self, std::int64_t low, std::int64_t high, std::size_t size) {
            return copy_to_numpy(self.get().randint(low, high, size));
        })
        .def("manual_seed", [](GTorch& self, std::int64_t seed) { self.get().manual_seed(seed); });

    py::class_<GTF>(sub, "TFGenerator")
        .def(py::init([](CoreRef* rng) { return make_adapter<in::TFGenerator>(rng); }), rng_arg)
        .def("normal", [](GTF& self, std::size_t shape, double mean, double stddev) {
            return vector_to_numpy(self.get().normal(shape, mean, stddev));
        }, py::arg("shape"), py::arg("mean") = 0.0, py::arg("stddev") = 1.0)
        .def("uniform", [](GTF& self, std::size_t shape, double minval, double maxval) {
            return vector_to_numpy(self.get().uniform(shape, minval, maxval));
        }, py::arg("shape"), py::arg("minval") = 0.0, py::arg("maxval") = 1.0)
        .def("randint", [](GTF& self, std::size_t shape, std::int64_t minval, std::int64_t maxval) {
            return copy_to_numpy(self.get().randint(shape, minval, maxval));
        })
        .def("truncated_normal", [](GTF& self, std::size_t shape, double mean, double stddev) {
            return vector_to_numpy(self.get().truncated_normal(shape, mean, stddev));
        }, py::arg("shape"), py::arg("mean") = 0.0, py::arg("stddev") = 1.0);

    py::class_<GJAX>(sub, "JAXGenerator")
        .def(py::init([](CoreRef* rng) { return make_adapter<in::JAXGenerator>(rng); }), rng_arg)
        .def("key", [](GJAX& self) { return self.get().key(); })
        .def("keys", [](GJAX& self, std::size_t count) { return self.get().keys(count); })
        .def("normal", [](GJAX& self, std::size_t shape, double mean, double stddev) {
            return vector_to_numpy(self.get().normal(shape, mean, stddev));
        }, py::arg("shape"), py::arg("mean") = 0.0, py::arg("stddev") = 1.0)
        .def("uniform", [](GJAX& self, std::size_t shape, double minval, double maxval) {
            return vector_to_numpy(self.get().uniform(shape, minval, maxval));
        }, py::arg("shape"), py::arg("minval") = 0.0, py::arg("maxval") = 1.0);

    py::class_<GCuPy>(sub, "CuPyGenerator")
        .def(py::init([](CoreRef* rng) { return make_adapter<in::CuPyGenerator>(rng); }), rng_arg)
        .def("random", [](GCuPy& self, std::size_t size, const std::string&) { return adapter_bulk(self, size); },
             py::arg("size"), py::arg("dtype") = "float32")
        .def("randn", [](GCuPy& self, std::size_t size, double mu, double sigma, const std::string& dtype) {
            return vector_to_numpy(self.get().randn(size, mu, sigma, dtype));
        }, py::arg("size"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0, py::arg("dtype") = "float32")
        .def("randint", [](GCuPy& self, std::size_t size, std::int64_t low, std::int64_t high) {
            return copy_to_numpy(self.get().randint(size, low, high));
        });

    py::class_<GPandas>(sub, "PandasGenerator")
        .def(py::init([](CoreRef* rng) { return make_adapter<in::PandasGenerator>(rng); }), rng_arg)
        .def("series", [](GPandas& self, std::size_t n, const std::string& distribution, const std::string& params) {
            return vector_to_numpy(self.get().series(n, distribution, params));
        }, py::arg("n"), py::arg("distribution") = "uniform", py::arg("params") = "")
        .def("shuffle_indices", [](GPandas& self, std::size_t n) { return self.get().shuffle_indices(n); });

    py::class_<GDask>(sub, "DaskGenerator")
        .def(py::init([](CoreRef* rng) { return make_adapter<in::DaskGenerator>(rng); }), rng_arg)
        .def("block_random", [](GDask& self, std::size_t block_shape, const std::string& distribution) {
            return vector_to_numpy(self.get().block_random(block_shape, distribution));
        }, py::arg("block_shape"), py::arg("distribution") = "uniform");
}

// The shape tuple of a module-level array function, read before any draw.
struct NdShape {
    std::vector<py::ssize_t> extents;
    std::size_t count = 1;
};

NdShape read_shape(const py::tuple& shape) {
    // Most 8-byte elements a vector can hold.
    constexpr std::size_t MAX_ELEMENTS = 1152921504606846975ULL;
    NdShape nd;
    for (const py::handle item : shape) {
        const auto extent = item.cast<std::int64_t>();
        if (extent < 0) throw std::invalid_argument("negative dimensions are not allowed");
        nd.extents.push_back(static_cast<py::ssize_t>(extent));
        if (__builtin_mul_overflow(nd.count, static_cast<std::size_t>(extent), &nd.count))
            nd.count = MAX_ELEMENTS + 1;  // beyond 64 bits is beyond any vector too
    }
    if (nd.count > MAX_ELEMENTS) throw std::length_error("cannot create std::vector larger than max_size()");
    return nd;
}

void register_module_arrays(py::module_& m, OstrelCore& default_rng) {
    OstrelCore* rng = &default_rng;
    m.def("random_array", [rng](const py::tuple& shape) {
        const NdShape nd = read_shape(shape);
        py::array_t<double> out(nd.extents);
        rng->random_batch(out.mutable_data(), nd.count);
        return out;
    });
    m.def("randn_array",
          [rng](const py::tuple& shape, double mu, double sigma) {
              const NdShape nd = read_shape(shape);
              py::array_t<double> out(nd.extents);
              ostrel::fill_polled(out.mutable_data(), nd.count, [&] { return rng->gauss(mu, sigma); });
              return out;
          },
          py::arg("shape"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    m.def("randint_array",
          [rng](const py::tuple& shape, std::int64_t low, std::int64_t high) {
              const NdShape nd = read_shape(shape);
              py::array_t<std::int64_t> out(nd.extents);
              ostrel::fill_polled(out.mutable_data(), nd.count, [&] { return rng->randint(low, high); });
              return out;
          },
          py::arg("shape"), py::arg("low"), py::arg("high"));
}

// Module-level factories: None means the module's shared generator.
void register_module_ai_factories(py::module_& m, OstrelCore& default_rng) {
    OstrelCore* fallback = &default_rng;
    m.def("AIRandom", [fallback](CoreRef* rng) { return make_ai_random(rng, fallback); },
          py::arg("rng") = py::none());
    m.def("GradientNoise",
          [fallback](double initial_scale, double decay, CoreRef* rng) {
              return make_gradient_noise(initial_scale, decay, rng, fallback);
          },
          py::arg("initial_scale") = 0.01, py::arg("decay") = 0.99, py::arg("rng") = py::none());
    m.def("LatentSampler",
          [fallback](std::size_t latent_dim, const std::string& distribution, CoreRef* rng) {
              return make_latent_sampler(latent_dim, distribution, rng, fallback);
          },
          py::arg("latent_dim"), py::arg("distribution") = "normal", py::arg("rng") = py::none());
}

void bind_cuda(py::module_& m) {
    py::module_ cuda = m.def_submodule("cuda", "CUDA GPU acceleration (not available)");
    cuda.def("is_available", []() { return false; });
}

// ---- start-up guards ----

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
    register_exception_translators();
    bind_ostrel_core(m);
    bind_distributions(m);
    bind_arrays(m);
    bind_ai(m);
    bind_integrations(m);
    bind_cuda(m);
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

    static OstrelCore default_rng;
    g_default_rng = &default_rng;

    add_module_function(m, &MODULE_RANDOM_DEF);
    add_module_function(m, &MODULE_RANDOM_UINT64_DEF);
    m.def("randint", [](std::int64_t a, std::int64_t b) { return default_rng.randint(a, b); });
    m.def("choice", [](const py::list& seq) { return choice_impl(default_rng, seq); });
    m.def("uniform", [](double low, double high) { return default_rng.uniform(low, high); });
    m.def("gauss", [](double mu, double sigma) { return default_rng.gauss(mu, sigma); });
    m.def("shuffle", [](py::list seq) { shuffle_impl(default_rng, seq); });
    m.def("sample", [](const py::list& population, std::size_t k) { return sample_impl(default_rng, population, k); });
    m.def("random_bytes", [](std::size_t n) { return bytes_of(default_rng.random_bytes(n)); });
    register_module_arrays(m, default_rng);
    m.def("exponential", [](double rate) { return default_rng.exponential(rate); }, py::arg("rate") = 1.0);
    m.def("beta", [](double a, double b) { return default_rng.beta(a, b); });
    m.def("gamma", [](double shape, double scale) { return default_rng.gamma(shape, scale); },
          py::arg("shape"), py::arg("scale") = 1.0);
    m.def("poisson", [](double lam) { return default_rng.poisson(lam); }, py::arg("lam") = 1.0);
    m.def("laplace", [](double loc, double scale) { return default_rng.laplace(loc, scale); },
          py::arg("loc") = 0.0, py::arg("scale") = 1.0);
    m.def("logistic", [](double loc, double scale) { return default_rng.logistic(loc, scale); },
          py::arg("loc") = 0.0, py::arg("scale") = 1.0);
    m.def("lognormal", [](double mu, double sigma) { return default_rng.lognormal(mu, sigma); },
          py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    m.def("weibull", [](double shape, double scale) { return default_rng.weibull(shape, scale); },
          py::arg("shape"), py::arg("scale") = 1.0);
    m.def("pareto", [](double alpha, double scale) { return default_rng.pareto(alpha, scale); },
          py::arg("alpha"), py::arg("scale") = 1.0);
    m.def("chi_square", [](double df) { return default_rng.chi_square(df); }, py::arg("df"));
    m.def("student_t", [](double df) { return default_rng.student_t(df); }, py::arg("df"));
    m.def("f_distribution", [](double df1, double df2) { return default_rng.f_distribution(df1, df2); });
    m.def("dirichlet", [](const std::vector<double>& alpha) { return default_rng.dirichlet(alpha); });
    register_module_ai_factories(m, default_rng);

    m.attr("__version__") = "1.0.3";
    m.attr("__algorithm__") = "Ψ(t) = BLAKE2s( (Φ × Ξ(t)) ⊕ τ(t) )";
    // Private: which word-hash kernel this CPU runs, for `ostrel info`.
    m.attr("_hash_kernel") = ostrel::active_word_hash_kernel().name;
}
