// The integrations submodule: the six framework adapters. A missing generator
// means the constructing thread's own; a pickle or copy is a fresh adapter with
// the same device name (Torch) or key count (JAX), see pickling.hpp.
#include <string>
#include <tuple>

#include "exports.hpp"
#include "ostrel/integrations/integrations.hpp"
#include "pickling.hpp"

using ostrel::OstrelCore;

namespace ostrel_py {

namespace {
// Builds an adapter from its own arguments followed by the generator pointer, as in
// TorchGenerator(device, p) or JAXGenerator(p); make_guarded supplies p. The lambda holds args by
// reference, so it must run before this function returns.
template <class T, class... Args>
Guarded<T> make_adapter(CoreRef* rng, Args&&... args) {
    return make_guarded<T>(rng, nullptr, [&](OstrelCore* p) { return T(std::forward<Args>(args)..., p); });
}

// The adapters with no parameter of their own pickle to an empty parameter list.
template <class T>
void def_plain_pickle(py::class_<Guarded<T>>& cls) {
    def_pickle(cls, [](const T&) { return std::tuple<>(); }, [](OstrelCore* rng) { return T(rng); });
}

// rand and random write straight into their NumPy arrays with the bulk fill.
template <class G>
py::array_t<double> adapter_bulk(G& self, std::size_t size) {
    // The reference matters: a plain auto would draw from a copy of the adapter instead of the one
    // Python holds.
    auto& gen = self.get();
    auto out = new_array<double>(size);
    gen.random_batch_into(out.mutable_data(), size);
    return out;
}

}  // namespace

// The Python classes wrap the Guarded form of an adapter, not the adapter itself, so the methods
// bound here reach it through self.get().
void bind_integrations(py::module_& m) {
    namespace in = ostrel::integrations;
    using GTorch = Guarded<in::TorchGenerator>;
    using GTF = Guarded<in::TFGenerator>;
    using GJAX = Guarded<in::JAXGenerator>;
    using GCuPy = Guarded<in::CuPyGenerator>;
    using GPandas = Guarded<in::PandasGenerator>;
    using GDask = Guarded<in::DaskGenerator>;
    py::module_ sub = m.def_submodule("integrations", "Framework integrations");
    // Shared by the six constructors. pybind11 passes None as a null CoreRef pointer, which
    // make_adapter hands on as the missing generator.
    const auto rng_arg = py::arg("rng") = py::none();

    py::class_<GTorch> torch(sub, "TorchGenerator");
    // device comes first, so a generator is passed second or as rng=. The arguments of randint are
    // unnamed, hence positional, and their order differs between adapters: randint(0, 10, 5) here
    // asks for five values with bounds 0 and 10, while TFGenerator would read it as no values with
    // bounds 10 and 5.
    torch
        .def(py::init(
                 [](const std::string& device, CoreRef* rng) { return make_adapter<in::TorchGenerator>(rng, device); }),
             py::arg("device") = "cpu", rng_arg)
        .def_property(
            "device", [](GTorch& self) { return self.get().device(); },
            [](GTorch& self, const std::string& device) { self.get().set_device(device); })
        .def("rand", [](GTorch& self, std::size_t size) { return adapter_bulk(self, size); })
        .def("randn", [](GTorch& self, std::size_t size) { return vector_to_numpy(self.get().randn(size)); })
        .def("randint", [](GTorch& self, std::int64_t low, std::int64_t high,
                           std::size_t size) { return copy_to_numpy(self.get().randint(low, high, size)); })
        .def("manual_seed", [](GTorch& self, std::int64_t seed) { self.get().manual_seed(seed); });

    py::class_<GTF> tf(sub, "TFGenerator");
    // shape is a single element count: pybind11 rejects a tuple or a negative number with
    // TypeError before the adapter is called. The same holds for the JAX methods.
    tf.def(py::init([](CoreRef* rng) { return make_adapter<in::TFGenerator>(rng); }), rng_arg)
        .def(
            "normal",
            [](GTF& self, std::size_t shape, double mean, double stddev) {
                return vector_to_numpy(self.get().normal(shape, mean, stddev));
            },
            py::arg("shape"), py::arg("mean") = 0.0, py::arg("stddev") = 1.0)
        .def(
            "uniform",
            [](GTF& self, std::size_t shape, double minval, double maxval) {
                return vector_to_numpy(self.get().uniform(shape, minval, maxval));
            },
            py::arg("shape"), py::arg("minval") = 0.0, py::arg("maxval") = 1.0)
        .def("randint", [](GTF& self, std::size_t shape, std::int64_t minval,
                           std::int64_t maxval) { return copy_to_numpy(self.get().randint(shape, minval, maxval)); })
        .def(
            "truncated_normal",
            [](GTF& self, std::size_t shape, double mean, double stddev) {
                return vector_to_numpy(self.get().truncated_normal(shape, mean, stddev));
            },
            py::arg("shape"), py::arg("mean") = 0.0, py::arg("stddev") = 1.0);

    py::class_<GJAX> jax(sub, "JAXGenerator");
    // key and keys leave the conversion of their results to pybind11, whereas normal and uniform
    // go through vector_to_numpy.
    jax.def(py::init([](CoreRef* rng) { return make_adapter<in::JAXGenerator>(rng); }), rng_arg)
        .def("key", [](GJAX& self) { return self.get().key(); })
        .def("keys", [](GJAX& self, std::size_t count) { return self.get().keys(count); })
        .def(
            "normal",
            [](GJAX& self, std::size_t shape, double mean, double stddev) {
                return vector_to_numpy(self.get().normal(shape, mean, stddev));
            },
            py::arg("shape"), py::arg("mean") = 0.0, py::arg("stddev") = 1.0)
        .def(
            "uniform",
            [](GJAX& self, std::size_t shape, double minval, double maxval) {
                return vector_to_numpy(self.get().uniform(shape, minval, maxval));
            },
            py::arg("shape"), py::arg("minval") = 0.0, py::arg("maxval") = 1.0);

    py::class_<GCuPy> cupy(sub, "CuPyGenerator");
    // size leads in randint here, as in TFGenerator and unlike TorchGenerator, so the lambda's
    // order must stay in step with the library call it makes.
    cupy.def(py::init([](CoreRef* rng) { return make_adapter<in::CuPyGenerator>(rng); }), rng_arg)
        .def(
            "random", [](GCuPy& self, std::size_t size, const std::string&) { return adapter_bulk(self, size); },
            py::arg("size"), py::arg("dtype") = "float32")
        .def(
            "randn",
            [](GCuPy& self, std::size_t size, double mu, double sigma, const std::string& dtype) {
                return vector_to_numpy(self.get().randn(size, mu, sigma, dtype));
            },
            py::arg("size"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0, py::arg("dtype") = "float32")
        .def("randint", [](GCuPy& self, std::size_t size, std::int64_t low, std::int64_t high) {
            return copy_to_numpy(self.get().randint(size, low, high));
        });

    py::class_<GPandas> pandas(sub, "PandasGenerator");
    // distribution and params are passed on as plain text without a check in this layer, so which
    // names are accepted is settled by the adapter.
    pandas.def(py::init([](CoreRef* rng) { return make_adapter<in::PandasGenerator>(rng); }), rng_arg)
        .def(
            "series",
            [](GPandas& self, std::size_t n, const std::string& distribution, const std::string& params) {
                return vector_to_numpy(self.get().series(n, distribution, params));
            },
            py::arg("n"), py::arg("distribution") = "uniform", py::arg("params") = "")
        .def("shuffle_indices", [](GPandas& self, std::size_t n) { return self.get().shuffle_indices(n); });

    py::class_<GDask> dask(sub, "DaskGenerator");
    // block_shape is one number of elements, and a tuple is refused during argument conversion.
    dask.def(py::init([](CoreRef* rng) { return make_adapter<in::DaskGenerator>(rng); }), rng_arg)
        .def(
            "block_random",
            [](GDask& self, std::size_t block_shape, const std::string& distribution) {
                return vector_to_numpy(self.get().block_random(block_shape, distribution));
            },
            py::arg("block_shape"), py::arg("distribution") = "uniform");

    // The first function lists what to save and the second rebuilds from it, taking the generator
    // first and then the saved values in order. device is read when the state is saved, so a name
    // set later through the property is carried over.
    def_pickle(
        torch, [](const in::TorchGenerator& t) { return std::make_tuple(t.device()); },
        [](OstrelCore* rng, const std::string& device) { return in::TorchGenerator(device, rng); });
    def_plain_pickle(tf);
    // An adapter whose counter is 3 saves (3,), and the rebuilt one has its counter set to 3 but
    // uses the generator it is given.
    def_pickle(
        jax, [](const in::JAXGenerator& j) { return std::make_tuple(j.get_counter()); },
        [](OstrelCore* rng, std::uint64_t counter) {
            // The constructor takes the generator alone, so the counter has to be set afterwards.
            in::JAXGenerator j(rng);
            j.set_counter(counter);
            return j;
        });
    def_plain_pickle(cupy);
    // series and block_random receive their distribution with each call, so the Pandas and Dask
    // adapters have no such setting to save.
    def_plain_pickle(pandas);
    def_plain_pickle(dask);
}

}  // namespace ostrel_py
