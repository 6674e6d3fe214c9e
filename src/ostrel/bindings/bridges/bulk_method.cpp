// ostrel._bridges' bulk_method: how ostrel.Generator decides between NumPy's own
// method and the bulk path, at no more cost than a call of NumPy's method.
//
// A bulk_method holds NumPy's method, the bulk path (a Python function with NumPy's
// signature) and the names of the method's parameters. Called as a method (the
// generator first), it reads how many values the call asks for, from `size` (or
// `length`), or from `out` when there is no size: a scalar call, fewer values than
// the bulk threshold, a size of any unusual form, or arguments that do not bind go
// to NumPy's method with the very same arguments, with no Python frame in between
// (so its results and errors are NumPy's); a larger request goes to the bulk path,
// which checks the rest and draws, or hands the call to NumPy's method. A first
// argument that is no NumPy Generator is refused with TypeError, since NumPy's
// Cython methods would read its memory as a generator's, and so is an `out` that is
// no array; a bulk_method without a bulk path does only that, for the methods
// ostrel.Generator keeps as NumPy's. A bulk path with no count to read (shuffle and
// permutation, whose count is an array's length) takes every call after those checks.
//
// It is a method descriptor with vectorcall, as NumPy's Cython methods are, so the
// interpreter calls it as it calls theirs; its __wrapped__ is NumPy's method, so
// inspect.signature and help() show NumPy's signature and documentation.
#include <cstddef>
#include <cstring>

#include "common.hpp"

namespace ostrel_bridges {

namespace {

// Values a call asks for at least before it takes the bulk path: below it, NumPy's own
// loop on the bit generator's buffered words costs less than a fresh key.
Py_ssize_t g_bulk_threshold = 1024;

// Calls that took the bulk path and drew, by law (draw, draw_integers and stream_bytes count them).
struct Count {
    const char* law;
    unsigned long long calls;
} g_counts[] = {
    {"random", 0},      {"uniform", 0},  {"standard_normal", 0}, {"normal", 0},  {"standard_exponential", 0},
    {"exponential", 0}, {"integers", 0}, {"bytes", 0},           {"shuffle", 0}, {"permutation", 0}};

constexpr Py_ssize_t MAX_PARAMETERS = 8;  // NumPy's methods here take at most five

struct BulkMethod {
    PyObject_HEAD vectorcallfunc vectorcall;
    PyObject* numpy;            // NumPy's method
    vectorcallfunc numpy_call;  // its vectorcall, called straight (null: through PyObject_Vectorcall)
    PyObject* bulk;             // the bulk path, or None for a method that only checks self
    PyObject* names;            // the parameters after self, a tuple of str
    PyObject* name;             // NumPy's method's __name__, a str
    PyObject* objclass;         // NumPy's Generator, the type self must have
    PyObject* ndarray;          // numpy.ndarray
    Py_ssize_t count_at;        // the parameter that says how many values (size, length), or -1
    Py_ssize_t out_at;          // out, or -1
    int small;                  // its scalar draw in C (small_calls.cpp), or -1
};

// How many values a size asks for: an int (anything with __index__ but a bool) or a
// tuple or list of them. -1 for anything else, a negative dimension or more than
// Py_ssize_t holds: NumPy's own method decides then.
Py_ssize_t dimension(PyObject* d) {
    if (PyBool_Check(d) || !PyIndex_Check(d)) return -1;
    const Py_ssize_t n = PyLong_CheckExact(d) ? PyLong_AsSsize_t(d) : PyNumber_AsSsize_t(d, PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return -1;
    }
    return n;
}

Py_ssize_t values_of(PyObject* size) {
    if (!PyTuple_CheckExact(size) && !PyList_CheckExact(size)) return dimension(size);
    // A dimension's __index__ may run any code, emptying a list among it: its items are
    // read from a tuple of them, which owns them.
    PyObject* dims = PyList_CheckExact(size) ? PyList_AsTuple(size) : Py_NewRef(size);
    if (dims == nullptr) {
        PyErr_Clear();
        return -1;
    }
    Py_ssize_t total = 1;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(dims); ++i) {
        const Py_ssize_t n = dimension(PyTuple_GET_ITEM(dims, i));
        if (n < 0 || (n != 0 && total > PY_SSIZE_T_MAX / n)) {
            total = -1;
            break;
        }
        total *= n;
    }
    Py_DECREF(dims);
    return total;
}

// The values of an `out` array that is exactly an ndarray, else -1.
Py_ssize_t values_of_out(const BulkMethod* m, PyObject* out) {
    if (reinterpret_cast<PyObject*>(Py_TYPE(out)) != m->ndarray) return -1;
    PyObject* size = PyObject_GetAttrString(out, "size");
    if (size == nullptr) {
        PyErr_Clear();
        return -1;
    }
    const Py_ssize_t n = dimension(size);
    Py_DECREF(size);
    return n;
}

// The `count` and `out` arguments of a call (generator first), null where not given;
// false for a call NumPy's method refuses by itself (too many positional arguments, an
// unknown or twice-given keyword). A scalar call, the common one, takes a few comparisons.
bool arguments_of(const BulkMethod* m, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** count,
                  PyObject** out) {
    const Py_ssize_t positional = nargs - 1;
    const Py_ssize_t parameters = PyTuple_GET_SIZE(m->names);
    if (positional < 0 || positional > parameters) return false;
    *count = m->count_at >= 0 && m->count_at < positional ? args[1 + m->count_at] : nullptr;
    *out = m->out_at >= 0 && m->out_at < positional ? args[1 + m->out_at] : nullptr;
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t at = 0;
        while (at < parameters && PyTuple_GET_ITEM(m->names, at) != key &&
               PyUnicode_Compare(PyTuple_GET_ITEM(m->names, at), key) != 0)
            ++at;
        if (at == parameters || at < positional) return false;
        if (at == m->count_at) *count = args[nargs + k];
        if (at == m->out_at) *out = args[nargs + k];
    }
    return true;
}

// Whether a call with these `count` and `out` asks for at least the threshold's values
// in a form the bulk path reads.
bool wants_bulk(const BulkMethod* m, PyObject* count, PyObject* out) {
    Py_ssize_t n = -1;
    if (count != nullptr && count != Py_None) {
        n = values_of(count);
    } else if (out != nullptr && out != Py_None) {
        n = values_of_out(m, out);
    }
    return n >= g_bulk_threshold;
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
    if (m->small >= 0) {
        bool taken = false;
        PyObject* value = small_call(m->small, args, nargs, kwnames, &taken);
        if (taken) return value;
    }
    PyObject* count = nullptr;
    PyObject* out = nullptr;
    if ((m->count_at >= 0 || m->out_at >= 0) && arguments_of(m, args, nargs, kwnames, &count, &out)) {
        // NumPy's methods cast `out` to an array unchecked, and would write through
        // whatever object it is: anything but an array is refused first.
        if (out != nullptr && out != Py_None && !PyObject_TypeCheck(out, reinterpret_cast<PyTypeObject*>(m->ndarray))) {
            PyErr_SetString(PyExc_TypeError, "out must be a numpy array");
            return nullptr;
        }
        if (m->count_at >= 0 && wants_bulk(m, count, out)) return PyObject_Vectorcall(m->bulk, args, nargsf, kwnames);
    }
    // A bulk path with no count to read decides each call itself (shuffle, permutation).
    if (nargs >= 1 && m->count_at < 0 && m->bulk != Py_None) return PyObject_Vectorcall(m->bulk, args, nargsf, kwnames);
    if (m->numpy_call != nullptr) return m->numpy_call(m->numpy, args, nargsf, kwnames);
    return PyObject_Vectorcall(m->numpy, args, nargsf, kwnames);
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
    Py_VISIT(m->bulk);
    Py_VISIT(m->names);
    Py_VISIT(m->name);
    Py_VISIT(m->objclass);
    Py_VISIT(m->ndarray);
    return 0;
}

int bulk_method_clear(PyObject* self) {
    auto* m = reinterpret_cast<BulkMethod*>(self);
    Py_CLEAR(m->numpy);
    Py_CLEAR(m->bulk);
    Py_CLEAR(m->names);
    Py_CLEAR(m->name);
    Py_CLEAR(m->objclass);
    Py_CLEAR(m->ndarray);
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
    return PyUnicode_FromFormat(m->bulk == Py_None ? "<ostrel method over %R>" : "<ostrel bulk method over %R>",
                                m->numpy);
}

PyMemberDef BULK_METHOD_MEMBERS[] = {
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(BulkMethod, vectorcall), Py_READONLY, nullptr},
    {"__wrapped__", Py_T_OBJECT_EX, offsetof(BulkMethod, numpy), Py_READONLY, "NumPy's method."},
    {"__objclass__", Py_T_OBJECT_EX, offsetof(BulkMethod, objclass), Py_READONLY, nullptr},
    {"bulk", Py_T_OBJECT_EX, offsetof(BulkMethod, bulk), Py_READONLY, "The bulk path, or None."},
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
    PyObject* type = PyType_FromModuleAndSpec(module, &BULK_METHOD_SPEC, nullptr);
    if (type == nullptr) return -1;
    g_bulk_method_type = reinterpret_cast<PyTypeObject*>(type);  // kept for the module's life
    return PyModule_AddObjectRef(module, "bulk_method_type", type);
}

// bulk_method(numpy_method, bulk, names, count, out): names, the parameters after self;
// count, the name of the one that says how many values (None: the bulk path takes
// every call and decides); out, that of `out` or None.
// bulk_method(numpy_method, None, names, None, out) only checks self (and out).
PyObject* bulk_method(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 5 || !PyTuple_CheckExact(args[2]) || PyTuple_GET_SIZE(args[2]) > MAX_PARAMETERS) {
        PyErr_SetString(PyExc_TypeError, "bulk_method(numpy_method, bulk, names, count, out)");
        return nullptr;
    }
    PyObject* names = args[2];
    auto index_of = [names](PyObject* name) -> Py_ssize_t {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i)
            if (PyUnicode_Check(name) && PyUnicode_Compare(PyTuple_GET_ITEM(names, i), name) == 0) return i;
        return -1;
    };
    const bool guard_only = args[1] == Py_None;
    const Py_ssize_t count_at = args[3] == Py_None ? -1 : index_of(args[3]);
    const Py_ssize_t out_at = args[4] == Py_None ? -1 : index_of(args[4]);
    if ((args[3] != Py_None && (guard_only || count_at < 0)) || (args[4] != Py_None && out_at < 0)) {
        PyErr_SetString(PyExc_ValueError, "count (None without a bulk path) and out must name parameters");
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
    auto* m = name == nullptr ? nullptr : PyObject_GC_New(BulkMethod, g_bulk_method_type);
    if (m == nullptr) {
        Py_XDECREF(name);
        Py_DECREF(ndarray);
        Py_DECREF(objclass);
        return nullptr;
    }
    m->vectorcall = bulk_method_call;
    m->numpy = Py_NewRef(args[0]);
    m->numpy_call = PyVectorcall_Function(args[0]);
    m->bulk = Py_NewRef(args[1]);
    m->names = Py_NewRef(names);
    m->name = name;
    m->objclass = objclass;
    m->ndarray = ndarray;
    m->count_at = count_at;
    m->out_at = out_at;
    m->small = guard_only ? -1 : small_law_of(name);
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject*>(m);
}

void count_bulk_call(const char* law) {
    for (auto& c : g_counts)
        if (std::strcmp(c.law, law) == 0) ++c.calls;
}

// bulk_counts(): {law: calls that took the bulk path and drew}.
PyObject* bulk_counts(PyObject*, PyObject*) {
    PyObject* counts = PyDict_New();
    if (counts == nullptr) return nullptr;
    for (const auto& c : g_counts) {
        PyObject* n = PyLong_FromUnsignedLongLong(c.calls);
        if (n == nullptr || PyDict_SetItemString(counts, c.law, n) != 0) {
            Py_XDECREF(n);
            Py_DECREF(counts);
            return nullptr;
        }
        Py_DECREF(n);
    }
    return counts;
}

// bulk_threshold(n=None): the threshold, after setting it to n (at least 1) when given.
PyObject* bulk_threshold(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs > 1) {
        PyErr_SetString(PyExc_TypeError, "bulk_threshold(n=None)");
        return nullptr;
    }
    if (nargs == 1 && args[0] != Py_None) {
        const Py_ssize_t n = PyNumber_AsSsize_t(args[0], PyExc_OverflowError);
        if (n == -1 && PyErr_Occurred()) return nullptr;
        if (n < 1) {
            PyErr_SetString(PyExc_ValueError, "the bulk threshold is at least 1");
            return nullptr;
        }
        g_bulk_threshold = n;
    }
    return PyLong_FromSsize_t(g_bulk_threshold);
}

}  // namespace ostrel_bridges
