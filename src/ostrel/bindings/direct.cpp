// Direct CPython entry points. random() and random_uint64() are what people call
// in loops, and pybind11's general dispatcher costs more than the draw itself;
// these few are plain CPython functions with the names, signature lines and
// positional-only rules the binding layer would give them.
#include <stdexcept>

#include "exports.hpp"

// The fast path below reads pybind11's instance struct, which may change
// between releases: the versions it was written and tested against.
static_assert(PYBIND11_VERSION_MAJOR == 3 && PYBIND11_VERSION_MINOR <= 1,
              "check core_random's reading of pybind11's instance layout, then widen this range");

using ostrel::OstrelCore;
using ostrel_py::CoreRef;

namespace {

OstrelCore* g_module_rng = nullptr;  // the module's shared generator, set at registration

// METH_FASTCALL rather than METH_NOARGS: the interpreter specialises calls of
// fast-call builtins, which saves more than the argument-count check costs.
bool no_arguments(const char* name, Py_ssize_t nargs) {
    if (nargs == 0) return true;
    PyErr_Format(PyExc_TypeError, "%s() takes no arguments (%zd given)", name, nargs);
    return false;
}

PyObject* module_random(PyObject*, PyObject* const*, Py_ssize_t nargs) {
    if (!no_arguments("random", nargs)) return nullptr;
    return PyFloat_FromDouble(g_module_rng->random());
}

PyObject* module_random_uint64(PyObject*, PyObject* const*, Py_ssize_t nargs) {
    if (!no_arguments("random_uint64", nargs)) return nullptr;
    return PyLong_FromUnsignedLongLong(g_module_rng->random_uint64());
}

// pybind11 keeps a one-holder instance's value pointer inline ("simple layout").
// The fast path reads it there; anything else (a layout this code was not
// written for) goes through pybind11's own cast. The layout assumption is
// checked when the module starts (see check_simple_layout).
PyObject* core_random(PyObject* self, PyObject*) {
    // The descriptor has already checked that self is an OstrelCore.
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    try {
        CoreRef* ref = nullptr;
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
PyMethodDef CORE_RANDOM_DEF = {"random", core_random, METH_NOARGS,
                               "random(self: ostrel._c_core.OstrelCore) -> float\n"};

void add_module_function(py::module_& m, PyMethodDef* def) {
    PyObject* fn = PyCFunction_NewEx(def, m.ptr(), m.attr("__name__").ptr());
    if (fn == nullptr) throw py::error_already_set();
    m.attr(def->ml_name) = py::reinterpret_steal<py::object>(fn);
}

// Fails the import, loudly, if pybind11 no longer keeps an OstrelCore's value
// pointer and holder flag where core_random reads them.
void check_simple_layout(py::handle core_class) {
    py::object bare = core_class.attr("__new__")(core_class);  // allocated, not constructed
    auto* inst = reinterpret_cast<py::detail::instance*>(bare.ptr());
    const auto v_h = inst->get_value_and_holder();
    const bool as_expected = inst->simple_layout && &v_h.value_ptr() == &inst->simple_value_holder[0] &&
                             !v_h.holder_constructed() && !inst->simple_holder_constructed;
    if (!as_expected)
        throw std::runtime_error(
            "pybind11's instance layout is not the one OstrelCore.random reads; "
            "build with the pybind11 versions pyproject.toml names");
}

}  // namespace

namespace ostrel_py {

void add_direct_method(py::handle core_class) {
    check_simple_layout(core_class);
    PyObject* descr = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(core_class.ptr()), &CORE_RANDOM_DEF);
    if (descr == nullptr) throw py::error_already_set();
    py::setattr(core_class, CORE_RANDOM_DEF.ml_name, py::reinterpret_steal<py::object>(descr));
}

void add_direct_functions(py::module_& m) {
    g_module_rng = &default_rng();
    add_module_function(m, &MODULE_RANDOM_DEF);
    add_module_function(m, &MODULE_RANDOM_UINT64_DEF);
}

}  // namespace ostrel_py
