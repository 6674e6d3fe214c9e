// The generator class OstrelCore with its statistics record, and
// get_thread_local_instance. Methods are positional-only, without defaults.
#include <string>

#include "exports.hpp"

using ostrel::OstrelCore;
using ostrel_py::CoreRef;

namespace ostrel_py {

namespace {
// random_batch and random_uint64_batch write straight into their NumPy arrays.
template <class T, void (OstrelCore::*Fill)(T*, std::size_t)>
py::array_t<T> bulk(const CoreRef& c, std::size_t count) {
    // Fill is a template argument, so an instantiation is an ordinary function whose address can
    // be bound directly. A count of 0 still calls the member, with an empty array.
    OstrelCore& rng = c.get();
    auto out = new_array<T>(count);
    (rng.*Fill)(out.mutable_data(), count);
    return out;
}
}  // namespace

void bind_ostrel_core(py::module_& m) {
    using Stats = OstrelCore::Stats;
    // Both classes exist before any method is bound, so signatures name them.
    py::class_<CoreRef> core(m, "OstrelCore");
    py::class_<Stats> stats(m, "Stats");
    // The fields are read-only to Python. The two text fields are copied into a std::string on
    // each read, so the str Python receives does not depend on the record's lifetime.
    stats.def_readonly("calls", &Stats::calls)
        .def_readonly("batch_size", &Stats::batch_size)
        .def_readonly("cache_hits", &Stats::cache_hits)
        .def_readonly("cache_misses", &Stats::cache_misses)
        .def_property_readonly("algorithm", [](const Stats& s) { return std::string(s.algorithm); })
        .def_property_readonly("entropy_source", [](const Stats& s) { return std::string(s.entropy_source); })
        .def_readonly("entropy_bits_per_call", &Stats::entropy_bits_per_call)
        .def("__repr__", [](const Stats& s) {
            // The !r conversions put the two text fields in quotes, while the numbers print bare.
            return py::str(
                       "Stats(calls={}, batch_size={}, cache_hits={}, cache_misses={}, algorithm={!r}, "
                       "entropy_source={!r}, entropy_bits_per_call={})")
                .format(s.calls, s.batch_size, s.cache_hits, s.cache_misses, std::string(s.algorithm),
                        std::string(s.entropy_source), s.entropy_bits_per_call);
        });

    core.def(py::init<>());
    add_direct_method(core);
    // The handle is const but get() yields a generator that can be changed, which is how
    // set_batch_size works through a const CoreRef.
    core.def("random_uint64", [](const CoreRef& c) { return c.get().random_uint64(); })
        .def("random_batch", &bulk<double, &OstrelCore::random_batch>)
        .def("random_uint64_batch", &bulk<std::uint64_t, &OstrelCore::random_uint64_batch>)
        .def("set_batch_size", [](const CoreRef& c, std::size_t size) { c.get().set_batch_size(size); })
        .def("get_batch_size", [](const CoreRef& c) { return c.get().get_batch_size(); })
        .def("clear_cache", [](const CoreRef& c) { c.get().clear_cache(); })
        .def("get_stats", [](const CoreRef& c) { return c.get().get_stats(); })
        .def("reset_stats", [](const CoreRef& c) { c.get().reset_stats(); })
        .def("randint", [](const CoreRef& c, std::int64_t a, std::int64_t b) { return c.get().randint(a, b); })
        .def("random_bytes", [](const CoreRef& c, std::size_t n) { return c.get().random_bytes(n); })
        .def("uniform", [](const CoreRef& c, double low, double high) { return c.get().uniform(low, high); })
        .def("gauss", [](const CoreRef& c, double mu, double sigma) { return c.get().gauss(mu, sigma); });
// Turns a row of the law table into one method. A row called x becomes core.def("x",
// &GeneratorLaw<&OstrelCore::x>::method), so the Python name and the C++ member cannot drift
// apart. Leaving out the keyword lists keeps these methods positional-only.
#define OSTREL_BIND_METHOD(result, name, params, args, module_kws, free_kws) \
    core.def(#name, &GeneratorLaw<&OstrelCore::name>::method);
    // The distributions submodule expands the same table, so a new row needs both an OstrelCore
    // member and a free function of that name, or the build fails.
    OSTREL_LAWS(OSTREL_BIND_METHOD)
#undef OSTREL_BIND_METHOD
    core.def("choice", [](const CoreRef& c, const py::list& seq) { return choice_of(c.get(), seq); })
        .def("sample", [](const CoreRef& c, const py::list& population,
                          std::size_t k) { return sample_of(c.get(), population, k); })
        .def("shuffle", [](const CoreRef& c, py::list seq) { shuffle_list(c.get(), seq); });

    // The lookup runs inside the lambda, so it happens on the calling thread at each call, not
    // once at import.
    m.def("get_thread_local_instance", []() { return CoreRef::thread_local_instance(); });
}

}  // namespace ostrel_py
