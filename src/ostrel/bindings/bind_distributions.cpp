// The distributions submodule: the free functions, each taking the generator
// first (None is refused). normal and uniform are basic draws; the laws come
// from the law table.
#include "exports.hpp"
#include "ostrel/distributions/distributions.hpp"

namespace ostrel_py {

void bind_distributions(py::module_& m) {
    namespace d = ostrel::distributions;
    py::module_ sub = m.def_submodule("distributions", "Statistical distributions");
    sub.def(
        "normal", [](CoreRef* rng, double mu, double sigma) { return d::normal(require_rng(rng), mu, sigma); },
        py::arg("rng"), py::arg("mu") = 0.0, py::arg("sigma") = 1.0);
    sub.def(
        "uniform", [](CoreRef* rng, double low, double high) { return d::uniform(require_rng(rng), low, high); },
        py::arg("rng"), py::arg("low"), py::arg("high"));
#define OSTREL_BIND_FREE(result, name, params, args, module_kws, free_kws) \
    def_with(sub, #name, &FreeLaw<&d::name>::call, std::make_tuple(py::arg("rng"), OSTREL_UNPAREN free_kws));
    OSTREL_LAWS(OSTREL_BIND_FREE)
#undef OSTREL_BIND_FREE
}

}  // namespace ostrel_py
