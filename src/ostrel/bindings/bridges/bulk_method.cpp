// ostrel._bridges' bulk_method: the type of ostrel.Generator's methods, each NumPy's own
// method behind the checks NumPy's Cython code lacks, and for the laws of the bulk table
// (ostrel/stream/bulk_laws.hpp) a call read and drawn in C (bulk_draws.cpp); a call left
// to NumPy's method costs it a binding of its arguments and a few comparisons.
//
// A bulk_method holds NumPy's method and, for a bulk law, its row. Called as a method
// (the generator first), it binds the arguments to NumPy's parameters and hands them to
// draw_in_bulk, which draws the call or gives it back; a call given back, or one whose
// arguments do not bind, goes to NumPy's method with the very same arguments, with no
// Python frame in between, so its results and errors are NumPy's. A first argument that
// is no NumPy Generator is refused with TypeError, since NumPy's Cython methods would
// read its memory as a generator's, and so is an `out` that is no array; a bulk_method
// without a row does only that, for the methods ostrel.Generator keeps as NumPy's. A
// bulk_method made with a Python path in place of a row (shuffle, permutation and
// choice, whose count is of the items first given; dirichlet, whose is its size's) hands
// it every call after the check of self.
//
// It is a method descriptor with vectorcall, as NumPy's Cython methods are, so the
// interpreter calls it as it calls theirs; its __wrapped__ is NumPy's method, so
// inspect.signature and help() show NumPy's signature and documentation.
#include <cstddef>

#include "common.hpp"
#include "ostrel/stream/bulk_laws.hpp"

namespace ostrel_bridges {

namespace {

using ostrel::BulkLaw;
using ostrel::BulkRole;

constexpr std::size_t MAX_PARAMETERS = ostrel::MAX_BULK_PARAMETERS;

struct BulkMethod {
    PyObject_HEAD vectorcallfunc vectorcall;
    PyObject* numpy;            // NumPy's method
    vectorcallfunc numpy_call;  // its vectorcall, called straight (null: through PyObject_Vectorcall)
    const BulkLaw* law;         // the row, or null for a method that only checks self and out
    PyObject* law_name;         // the row's name, or None
    PyObject* names;            // the parameters after self, a tuple of interned str
    PyObject* name;             // NumPy's method's __name__, a str
    PyObject* objclass;         // NumPy's Generator, the type self must have
    PyObject* ndarray;          // numpy.ndarray
    Py_ssize_t out_at;          // out, or -1
    Py_ssize_t size_at;         // size, or -1
    PyObject* path;             // a Python path that takes every call after the checks, or None
    bool items_first;           // the first parameter holds the items (a) a path counts
    int shuffles;               // 1 shuffle, 2 permutation (their plain calls drawn in C), else 0
};

// The arguments of a call (generator first) by parameter, null where not given; false
// for a call NumPy's method refuses by itself (too many positional arguments, an
// unknown or twice-given keyword).
bool bind(const BulkMethod* m, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** given) {
    const Py_ssize_t positional = nargs - 1;
    const Py_ssize_t parameters = PyTuple_GET_SIZE(m->names);
    if (positional < 0 || positional > parameters) return false;
    for (Py_ssize_t i = 0; i < parameters; ++i) given[i] = i < positional ? args[1 + i] : nullptr;
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t at = 0;
        // Keywords are nearly always the interned names themselves.
        while (at < parameters && PyTuple_GET_ITEM(m->names, at) != key) ++at;
        if (at == parameters) {
            at = 0;
            while (at < parameters && PyUnicode_Compare(PyTuple_GET_ITEM(m->names, at), key) != 0) ++at;
        }
        if (at == parameters || given[at] != nullptr) return false;
        given[at] = args[nargs + k];
    }
    return true;
}

PyObject* call_numpy(const BulkMethod* m, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    if (m->numpy_call != nullptr) return m->numpy_call(m->numpy, args, nargsf, kwnames);
    return PyObject_Vectorcall(m->numpy, args, nargsf, kwnames);
}

// NumPy's method with a list `size` passed as a tuple of its items: NumPy reads a list
// size item by item, and a dimension's __index__ that empties the list would have it
// read freed memory; a tuple owns its items.
PyObject* call_numpy_with_sized_tuple(const BulkMethod* m, PyObject* const* args, std::size_t nargsf, PyObject* kwnames,
                                      PyObject* list) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t total = nargs + (kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames));
    PyObject* tuple = PyList_AsTuple(list);
    if (tuple == nullptr) return nullptr;
    PyObject* copy[1 + MAX_PARAMETERS];
    for (Py_ssize_t i = 0; i < total; ++i) copy[i] = args[i] == list ? tuple : args[i];
    PyObject* result = call_numpy(m, copy, static_cast<std::size_t>(nargs), kwnames);
    Py_DECREF(tuple);
    return result;
}

// Whether x, an exact ndarray (by its length) or an exact int, has fewer items than the
// bulk threshold: NumPy's own loop is cheaper then, and for an array it runs no Python code.
bool fewer_than_threshold(const BulkMethod* m, PyObject* x) {
    if (reinterpret_cast<PyObject*>(Py_TYPE(x)) == m->ndarray) {
        const Py_ssize_t n = PyObject_Length(x);  // a 0-d array has none: its path decides
        if (n < 0) PyErr_Clear();
        return n >= 0 && n < bulk_threshold_now();
    }
    if (!PyLong_CheckExact(x)) return false;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(x, &overflow);
    return overflow == 0 && n < bulk_threshold_now();
}

PyObject* bulk_method_call(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    const auto* m = reinterpret_cast<const BulkMethod*>(self);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    // NumPy's methods are Cython functions that take any first argument for their
    // generator and read its memory as one: called through the class with anything
    // but a generator, they are refused as a method descriptor refuses a wrong self.
    auto* objclass = reinterpret_cast<PyTypeObject*>(m->objclass);
    if (nargs >= 1 && !PyObject_TypeCheck(args[0], objclass)) {
        PyErr_Format(PyExc_TypeError, "descriptor '%U' for '%s' objects doesn't apply to a '%s' object", m->name,
                     objclass->tp_name, Py_TYPE(args[0])->tp_name);
        return nullptr;
    }
    // shuffle, permutation and choice read their count themselves (of the items first
    // given); for choice, an array or an int of fewer items than the threshold goes to
    // NumPy's method straight (a sample of them is no larger).
    if (m->path != Py_None && nargs >= 1) {
        if (m->items_first && kwnames == nullptr && nargs >= 2 && fewer_than_threshold(m, args[1]))
            return call_numpy(m, args, nargsf, kwnames);
        if (m->shuffles != 0 && kwnames == nullptr && nargs == 2) {
            bool numpys = false;
            PyObject* result = shuffle_call(args[0], args[1], static_cast<std::size_t>(m->shuffles - 1), &numpys);
            if (!numpys) return result;
        }
        return PyObject_Vectorcall(m->path, args, nargsf, kwnames);
    }
    PyObject* given[MAX_PARAMETERS];
    if ((m->law != nullptr || m->out_at >= 0) && bind(m, args, nargs, kwnames, given)) {
        // NumPy's methods cast `out` to an array unchecked, and would write through
        // whatever object it is: anything but an array is refused first.
        PyObject* out = m->out_at >= 0 ? given[m->out_at] : nullptr;
        if (out != nullptr && out != Py_None && !PyObject_TypeCheck(out, reinterpret_cast<PyTypeObject*>(m->ndarray))) {
            PyErr_SetString(PyExc_TypeError, "out must be a numpy array");
            return nullptr;
        }
        if (m->law != nullptr) {
            bool numpys = false;
            PyObject* result = draw_in_bulk(*m->law, args[0], given, &numpys);
            if (!numpys) return result;
            PyObject* size = m->size_at >= 0 ? given[m->size_at] : nullptr;
            if (size != nullptr && PyList_Check(size))
                return call_numpy_with_sized_tuple(m, args, nargsf, kwnames, size);
        }
    }
    return call_numpy(m, args, nargsf, kwnames);
}

// Bound to an instance as a function is; the class's attribute is the object itself.
PyObject* bulk_method_get(PyObject* self, PyObject* instance, PyObject*) {
    if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, instance);
}

int bulk_method_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* m = reinterpret_cast<BulkMethod*>(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(m->numpy);
    Py_VISIT(m->law_name);
    Py_VISIT(m->names);
    Py_VISIT(m->name);
    Py_VISIT(m->objclass);
    Py_VISIT(m->ndarray);
    Py_VISIT(m->path);
    return 0;
}

int bulk_method_clear(PyObject* self) {
    auto* m = reinterpret_cast<BulkMethod*>(self);
    Py_CLEAR(m->numpy);
    Py_CLEAR(m->law_name);
    Py_CLEAR(m->names);
    Py_CLEAR(m->name);
    Py_CLEAR(m->objclass);
    Py_CLEAR(m->ndarray);
    Py_CLEAR(m->path);
    return 0;
}

void bulk_method_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    bulk_method_clear(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// NumPy's method's name, qualified name and documentation.
PyObject* numpy_attribute(PyObject* self, void* name) {
    return PyObject_GetAttrString(reinterpret_cast<BulkMethod*>(self)->numpy, static_cast<const char*>(name));
}

PyObject* bulk_method_repr(PyObject* self) {
    const auto* m = reinterpret_cast<BulkMethod*>(self);
    const bool bulk = m->law != nullptr || m->path != Py_None;
    return PyUnicode_FromFormat(bulk ? "<ostrel bulk method over %R>" : "<ostrel method over %R>", m->numpy);
}

PyMemberDef BULK_METHOD_MEMBERS[] = {
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(BulkMethod, vectorcall), Py_READONLY, nullptr},
    {"__wrapped__", Py_T_OBJECT_EX, offsetof(BulkMethod, numpy), Py_READONLY, "NumPy's method."},
    {"__objclass__", Py_T_OBJECT_EX, offsetof(BulkMethod, objclass), Py_READONLY, nullptr},
    {"bulk", Py_T_OBJECT_EX, offsetof(BulkMethod, law_name), Py_READONLY,
     "The name of its row in bulk_laws(), or None."},
    {"path", Py_T_OBJECT_EX, offsetof(BulkMethod, path), Py_READONLY,
     "The Python path that takes every call after the checks, or None."},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef BULK_METHOD_GETSET[] = {
    {"__name__", numpy_attribute, nullptr, nullptr, const_cast<char*>("__name__")},
    {"__qualname__", numpy_attribute, nullptr, nullptr, const_cast<char*>("__qualname__")},
    {"__doc__", numpy_attribute, nullptr, nullptr, const_cast<char*>("__doc__")},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot BULK_METHOD_SLOTS[] = {
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(bulk_method_get)},
    {Py_tp_traverse, reinterpret_cast<void*>(bulk_method_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(bulk_method_clear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(bulk_method_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(bulk_method_repr)},
    {Py_tp_members, BULK_METHOD_MEMBERS},
    {Py_tp_getset, BULK_METHOD_GETSET},
    {0, nullptr},
};

PyType_Spec BULK_METHOD_SPEC = {"ostrel._bridges.bulk_method", sizeof(BulkMethod), 0,
                                Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                                    Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                                    Py_TPFLAGS_IMMUTABLETYPE,
                                BULK_METHOD_SLOTS};

PyTypeObject* g_bulk_method_type = nullptr;

}  // namespace

int ready_bulk_method(PyObject* module) {
    if (ready_bulk_draws() != 0) return -1;
    PyObject* type = PyType_FromModuleAndSpec(module, &BULK_METHOD_SPEC, nullptr);
    if (type == nullptr) return -1;
    g_bulk_method_type = reinterpret_cast<PyTypeObject*>(type);  // kept for the module's life
    return PyModule_AddObjectRef(module, "bulk_method_type", type);
}

// bulk_method(numpy_method, law, names, out): names, NumPy's parameters after self; law,
// the name of a row of bulk_laws() (whose parameters must be those names) or None for a
// method that only checks self and out; out, the name of `out` or None.
PyObject* bulk_method(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    const bool path = nargs == 4 && args[1] != Py_None && !PyUnicode_Check(args[1]) && PyCallable_Check(args[1]);
    if (nargs != 4 || !PyTuple_CheckExact(args[2]) ||
        PyTuple_GET_SIZE(args[2]) > static_cast<Py_ssize_t>(MAX_PARAMETERS) ||
        (args[1] != Py_None && !PyUnicode_Check(args[1]) && !path)) {
        PyErr_SetString(PyExc_TypeError, "bulk_method(numpy_method, law, names, out)");
        return nullptr;
    }
    PyObject* names = args[2];
    const BulkLaw* law = nullptr;
    if (args[1] != Py_None && !path) {
        const char* wanted = PyUnicode_AsUTF8(args[1]);
        if (wanted == nullptr) return nullptr;
        law = ostrel::find_bulk_law(wanted);
        bool same = law != nullptr && static_cast<Py_ssize_t>(law->parameters.size) == PyTuple_GET_SIZE(names);
        for (std::size_t i = 0; same && i < law->parameters.size; ++i) {
            PyObject* name = PyTuple_GET_ITEM(names, static_cast<Py_ssize_t>(i));
            same = PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, law->parameters[i].name) == 0;
        }
        if (!same) {
            PyErr_Format(PyExc_ValueError, "no bulk law %R takes the parameters %R", args[1], names);
            return nullptr;
        }
    }
    Py_ssize_t out_at = -1;
    for (Py_ssize_t i = 0; args[3] != Py_None && i < PyTuple_GET_SIZE(names); ++i)
        if (PyUnicode_Check(args[3]) && PyUnicode_Compare(PyTuple_GET_ITEM(names, i), args[3]) == 0) out_at = i;
    const bool out_as_row =
        law == nullptr || (out_at < 0 ? std::none_of(
                                            law->parameters.begin(), law->parameters.end(),
                                            [](const auto& p) { return p.role == BulkRole::out; })
                                      : law->parameters[static_cast<std::size_t>(out_at)].role == BulkRole::out);
    if ((args[3] != Py_None && out_at < 0) || !out_as_row) {
        PyErr_SetString(PyExc_ValueError, "out must name the parameter `out` of the method, or be None");
        return nullptr;
    }
    PyObject* numpy = PyImport_ImportModule("numpy");
    if (numpy == nullptr) return nullptr;
    PyObject* ndarray = PyObject_GetAttrString(numpy, "ndarray");
    PyObject* random = PyObject_GetAttrString(numpy, "random");
    Py_DECREF(numpy);
    PyObject* objclass = random == nullptr ? nullptr : PyObject_GetAttrString(random, "Generator");
    Py_XDECREF(random);
    if (ndarray == nullptr || objclass == nullptr) {
        Py_XDECREF(ndarray);
        Py_XDECREF(objclass);
        return nullptr;
    }
    PyObject* name = PyObject_GetAttrString(args[0], "__name__");
    if (name != nullptr && !PyUnicode_Check(name)) {
        Py_CLEAR(name);
        PyErr_SetString(PyExc_TypeError, "numpy_method.__name__ must be a str");
    }
    // The parameter names interned, so that keywords match them by identity.
    PyObject* interned = name == nullptr ? nullptr : PyTuple_New(PyTuple_GET_SIZE(names));
    for (Py_ssize_t i = 0; interned != nullptr && i < PyTuple_GET_SIZE(names); ++i) {
        PyObject* n = PyTuple_GET_ITEM(names, i);
        if (!PyUnicode_CheckExact(n)) {
            PyErr_SetString(PyExc_TypeError, "names must be a tuple of str");
            Py_CLEAR(interned);
            break;
        }
        Py_INCREF(n);
        PyUnicode_InternInPlace(&n);
        PyTuple_SET_ITEM(interned, i, n);
    }
    auto* m = interned == nullptr ? nullptr : PyObject_GC_New(BulkMethod, g_bulk_method_type);
    if (m == nullptr) {
        Py_XDECREF(interned);
        Py_XDECREF(name);
        Py_DECREF(ndarray);
        Py_DECREF(objclass);
        return nullptr;
    }
    m->vectorcall = bulk_method_call;
    m->numpy = Py_NewRef(args[0]);
    m->numpy_call = PyVectorcall_Function(args[0]);
    m->law = law;
    m->law_name = Py_NewRef(law == nullptr ? Py_None : args[1]);
    m->path = Py_NewRef(path ? args[1] : Py_None);
    const Py_ssize_t parameters = PyTuple_GET_SIZE(interned);
    // choice's population (a); shuffle and permutation (x) draw their plain calls in C.
    m->items_first = parameters > 0 && PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(interned, 0), "a") == 0;
    m->shuffles = 0;
    if (path && PyUnicode_CompareWithASCIIString(name, "shuffle") == 0) m->shuffles = 1;
    if (path && PyUnicode_CompareWithASCIIString(name, "permutation") == 0) m->shuffles = 2;
    m->names = interned;
    m->name = name;
    m->objclass = objclass;
    m->ndarray = ndarray;
    m->out_at = out_at;
    m->size_at = -1;
    for (std::size_t i = 0; law != nullptr && i < law->parameters.size; ++i)
        if (law->parameters[i].role == BulkRole::size) m->size_at = static_cast<Py_ssize_t>(i);
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject*>(m);
}

}  // namespace ostrel_bridges
