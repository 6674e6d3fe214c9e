// Argument converters of the binding layer, in one place, so that every binding
// refuses the same things the same way:
// - integers are what Python itself takes as integers (objects with __index__):
//   floats of every kind, NumPy's included, are refused instead of truncated;
// - array-likes are anything NumPy casts to float64, but not None, which NumPy
//   would turn into a NaN scalar;
// - an instance of one of the module's classes made by __new__ without
//   __init__ holds no C++ object: it is refused with TypeError before anything
//   reads its (unconstructed) storage.
#pragma once

#include <string>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace ostrel_py {

using FlatArray = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

// An array-like argument as one flat row-major float64 array.
struct ArrayLike {
    FlatArray array;
};

}  // namespace ostrel_py

namespace pybind11 {
namespace detail {

// Integers through the caster of a same-sized type, admitted only with __index__.
template <class T, class Same>
struct index_caster {
    static_assert(sizeof(T) == sizeof(Same), "the delegate must have the same width");
    PYBIND11_TYPE_CASTER(T, make_caster<Same>::name);

    bool load(handle src, bool convert) {
        if (!src || !PyIndex_Check(src.ptr())) return false;
        make_caster<Same> inner;
        if (!inner.load(src, convert)) return false;
        value = static_cast<T>(cast_op<Same>(inner));
        return true;
    }
    static handle cast(T src, return_value_policy policy, handle parent) {
        return make_caster<Same>::cast(static_cast<Same>(src), policy, parent);
    }
};

template <>
struct type_caster<long> : index_caster<long, long long> {};
template <>
struct type_caster<unsigned long> : index_caster<unsigned long, unsigned long long> {};

template <>
struct type_caster<ostrel_py::ArrayLike> {
    PYBIND11_TYPE_CASTER(ostrel_py::ArrayLike, make_caster<ostrel_py::FlatArray>::name);

    bool load(handle src, bool convert) {
        if (!src || src.is_none()) return false;
        make_caster<ostrel_py::FlatArray> inner;
        if (!inner.load(src, convert)) return false;
        value.array = cast_op<ostrel_py::FlatArray&&>(std::move(inner));
        return true;
    }
};

// A class caster that refuses instances whose __init__ never ran.
template <class T>
class initialised_caster : public type_caster_base<T> {
public:
    bool load(handle src, bool convert) { return this->template load_impl<initialised_caster<T>>(src, convert); }
    void load_value(value_and_holder&& v_h) {
        if (!v_h.holder_constructed()) {
            throw type_error(std::string(Py_TYPE(v_h.inst)->tp_name) +
                             " object is not initialised: it was created without calling __init__");
        }
        type_caster_base<T>::load_value(std::move(v_h));
    }
};

}  // namespace detail
}  // namespace pybind11

// Declares the checked caster for one of the module's classes; every binding
// file sees these through exports.hpp before it binds anything.
#define OSTREL_INITIALISED_CASTER(...)                                          \
    namespace pybind11 {                                                        \
    namespace detail {                                                          \
    template <>                                                                 \
    class type_caster<__VA_ARGS__> : public initialised_caster<__VA_ARGS__> {}; \
    }                                                                           \
    }
