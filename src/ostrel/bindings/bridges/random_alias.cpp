// ostrel._bridges' type ostrel.random: the module's random() that is also a namespace.
//
// Dask draws each chunk with `import_module(<package of the bit generator's
// class>).random.default_rng(bit_generator)`, as it does for NumPy, so
// `ostrel.random` must both be the module's random() and carry `default_rng`.
// A function object can carry no attribute, and a wrapper would slow the
// library's most frequent call. A type can carry both: calling it runs its
// vectorcall, which calls the extension's own random() entry directly, and the
// interpreter specialises calls of immutable types with a vectorcall as it
// does calls of builtins, so `ostrel.random()` costs what `_c_core.random()` does.
#include "common.hpp"

namespace ostrel_bridges {

namespace {

using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t);
FastFunction g_random_entry = nullptr;
PyObject* g_random_self = nullptr;  // the extension module the entry belongs to (kept alive)

PyObject* random_alias_call(PyObject*, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
        PyErr_SetString(PyExc_TypeError, "random() takes no keyword arguments");
        return nullptr;
    }
    return g_random_entry(g_random_self, args, PyVectorcall_NARGS(nargsf));
}

// A static type: the head as CPython's own static types write it, every other
// slot zero until ready_random_alias fills the few it needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject RANDOM_ALIAS_TYPE = {PyVarObject_HEAD_INIT(nullptr, 0)};
#pragma GCC diagnostic pop

}  // namespace

// random_alias(function, default_rng): the type, bound to a fast-call builtin
// (the extension's random) and carrying default_rng. Once per process.
PyObject* random_alias(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2 || !PyCFunction_Check(args[0]) ||
        (PyCFunction_GET_FLAGS(args[0]) & ~METH_COEXIST) != METH_FASTCALL) {
        PyErr_SetString(PyExc_TypeError, "random_alias(function, default_rng): a fast-call builtin and a callable");
        return nullptr;
    }
    if (g_random_entry == nullptr) {
        PyObject* static_default_rng = PyStaticMethod_New(args[1]);
        if (static_default_rng == nullptr) return nullptr;
        const int rc = PyDict_SetItemString(RANDOM_ALIAS_TYPE.tp_dict, "default_rng", static_default_rng);
        Py_DECREF(static_default_rng);
        if (rc != 0) return nullptr;
        PyType_Modified(&RANDOM_ALIAS_TYPE);
        g_random_self = Py_XNewRef(PyCFunction_GET_SELF(args[0]));
        g_random_entry =
            reinterpret_cast<FastFunction>(reinterpret_cast<void (*)()>(PyCFunction_GET_FUNCTION(args[0])));
    }
    return Py_NewRef(reinterpret_cast<PyObject*>(&RANDOM_ALIAS_TYPE));
}

int ready_random_alias() {
    if (RANDOM_ALIAS_TYPE.tp_flags & Py_TPFLAGS_READY) return 0;
    RANDOM_ALIAS_TYPE.tp_name = "ostrel.random";
    RANDOM_ALIAS_TYPE.tp_basicsize = sizeof(PyObject);
    RANDOM_ALIAS_TYPE.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    RANDOM_ALIAS_TYPE.tp_doc =
        "random() -> float\n\nA float in [0, 1] from the module's shared generator (1.0 possible, with chance "
        "2**-54): the extension's random(). Also the namespace where Dask looks for default_rng.";
    RANDOM_ALIAS_TYPE.tp_vectorcall = random_alias_call;
    return PyType_Ready(&RANDOM_ALIAS_TYPE);
}

}  // namespace ostrel_bridges
