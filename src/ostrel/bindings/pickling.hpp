// Pickles, copies and Dask tokens of the objects that draw (the ai classes and the
// adapters).
//
// What travels is the object itself: its parameters and its place in a schedule of
// its own (a GradientNoise's step, a JAXGenerator's key count). Its generator never
// travels, nor anything of it: an OstrelCore has nothing that could be replayed,
// and a copy of its cache would hand out the same words twice. The new object
// draws from a generator of the place where it is unpickled, the one an object
// built there without a generator would take: the module's shared generator for
// an object of the module's factories, else the unpickling thread's own. An object
// built on a caller's generator comes back on the thread's too: the caller's
// generator stays with the caller, and no value depends on which generator draws.
//
// Dask names a graph's tasks after their inputs, by pickling those without
// __dask_tokenize__: two objects with equal parameters would be one task, and one
// object's values used for both. So each object has a token of its own (16 bytes
// of os.urandom, made at first use), which __dask_tokenize__ returns and its pickle
// carries; an unpickled or copied object makes a new one.
//
// The state is a tuple ("thread" or "module", token, parameters...). __reduce__
// makes it copyreg.__newobj__(cls) followed by __setstate__(state), as pickle
// protocol 2 and copy do by themselves, so that protocols 0 and 1 work too.
#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "exports.hpp"

namespace ostrel_py {

namespace pickling {

inline std::string generator_name(Borrowed kind) { return kind == Borrowed::modules ? "module" : "thread"; }

// The fallback of make_guarded that a state's generator name selects.
inline ostrel::OstrelCore* fallback_of(const std::string& name) {
    if (name == "module") return &default_rng();
    if (name == "thread") return nullptr;
    throw py::value_error("the generator of a pickled object is 'thread' or 'module', not '" + name + "'");
}

template <class T>
const std::string& token_of(Guarded<T>& self) {
    if (self.token().empty()) {
        self.token() = py::module_::import("os").attr("urandom")(16).attr("hex")().template cast<std::string>();
    }
    return self.token();
}

template <class T, class Params, class Rebuild, class... P>
void define(py::class_<Guarded<T>>& cls, Params params, Rebuild rebuild, std::tuple<P...>*) {
    using State = std::tuple<std::string, std::string, P...>;
    cls.def(py::pickle(
        [params](Guarded<T>& self) -> State {
            T& obj = self.get();
            return std::tuple_cat(std::make_tuple(generator_name(self.kind()), token_of(self)), params(obj));
        },
        [rebuild](const State& state) -> Guarded<T> {
            ostrel::OstrelCore* fallback = fallback_of(std::get<0>(state));
            return make_guarded<T>(nullptr, fallback, [&](ostrel::OstrelCore* rng) {
                return std::apply(
                    [&](const std::string&, const std::string&, const P&... p) { return rebuild(rng, p...); }, state);
            });
        }));
    cls.def("__reduce__", [](const py::object& self) {
        py::object newobj = py::module_::import("copyreg").attr("__newobj__");
        return py::make_tuple(newobj, py::make_tuple(py::type::of(self)), self.attr("__getstate__")());
    });
    cls.def("__dask_tokenize__", [](const py::object& self) {
        py::object type = py::type::of(self);
        std::string name = py::str(type.attr("__module__")).cast<std::string>() + "." +
                           py::str(type.attr("__qualname__")).cast<std::string>();
        return py::make_tuple(name, token_of(self.cast<Guarded<T>&>()));
    });
}

}  // namespace pickling

// Makes cls pickle and copy to fresh objects: params(obj) gives the parameters as a
// std::tuple, rebuild(rng, parameters...) makes the library object on rng (null:
// the unpickling thread's generator).
template <class T, class Params, class Rebuild>
void def_pickle(py::class_<Guarded<T>>& cls, Params params, Rebuild rebuild) {
    using Tuple = decltype(params(std::declval<T&>()));
    pickling::define<T>(cls, params, rebuild, static_cast<Tuple*>(nullptr));
}

}  // namespace ostrel_py
