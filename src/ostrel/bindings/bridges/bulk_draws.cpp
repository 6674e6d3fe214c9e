// ostrel._bridges' bulk draws: a call of one of ostrel.Generator's methods of the bulk
// table (ostrel/stream/bulk_laws.hpp) read by its row and drawn in C, or given back to
// NumPy's method; the counts of calls drawn each way, the bulk threshold, and the table
// exported.
//
// Each parameter is read as its role says: the size (an int, a NumPy integer, a tuple or
// list of them), the dtype (a dtype, a NumPy scalar type, float, int, bool, a str), `out`
// (an ndarray of the call's dtype, contiguous, aligned and writable), the scalar
// parameters (Python floats and ints, NumPy real scalars), NumPy's option and flag. None
// of these readings runs Python code; the generator's bit_generator is NumPy's property
// unless a subclass overrides it. A call whose every argument has such a form has its
// parameters checked as NumPy checks them (NumPy's messages and exception types) and is
// drawn: from the bulk threshold's values on, into its array (or `out`) by
// draw_fresh_stream (one fresh key, the threads set, interruptible); below it, a scalar
// call too, from the bit generator's buffered words under its lock (small_calls.cpp),
// and returned as NumPy returns it. Anything else (array or 0-d parameters, an unusual
// size or dtype, an `out` NumPy would refuse or fill itself, a generator made without
// __init__ or, for a small call, on a bit generator not ours, integer bounds NumPy
// refuses, parameters a row leaves to NumPy) is given back, for NumPy's method to answer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common.hpp"
#include "ostrel/core/fresh.hpp"
#include "ostrel/stream/bulk_laws.hpp"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

namespace ostrel_bridges {

namespace {

using ostrel::BulkDtype;
using ostrel::BulkForm;
using ostrel::BulkLaw;
using ostrel::BulkRole;

constexpr std::size_t MAX_PARAMETERS = ostrel::MAX_BULK_PARAMETERS;

// Values a call asks for at least before it takes the bulk path: below it, NumPy's own
// loop on the bit generator's buffered words costs less than a fresh key.
Py_ssize_t g_bulk_threshold = 1024;

// Calls that drew in bulk, and calls drawn from the buffered words, by row of the table.
std::vector<unsigned long long> g_counts;
std::vector<unsigned long long> g_small_counts;

// The most values a call below the threshold draws from the buffered words, under the
// interpreter lock and without polling for signals; a larger threshold's calls beneath
// it are NumPy's.
constexpr Py_ssize_t MAX_SMALL = 1 << 16;

PyObject* g_bit_generator = nullptr;  // "bit_generator", interned
PyObject* g_two_to_64 = nullptr;      // 2**64, the one bound of integers past uint64

// An int or a NumPy integer (no bool) that fits Py_ssize_t: its value; -1 for anything
// else (which NumPy reads), or a negative value. Runs no Python code.
Py_ssize_t plain_index(PyObject* o) {
    if (!PyLong_CheckExact(o) && !PyArray_IsScalar(o, Integer)) return -1;
    const Py_ssize_t n = PyLong_CheckExact(o) ? PyLong_AsSsize_t(o) : PyNumber_AsSsize_t(o, PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) PyErr_Clear();
    return n < 0 ? -1 : n;
}

struct Shape {
    int ndim = 0;
    npy_intp dims[NPY_MAXDIMS];  // the first ndim are set
    Py_ssize_t count = 1;
};

// A size as a shape: an int or NumPy integer, or a tuple or list of them, none
// negative, their product within Py_ssize_t; false for anything else.
bool shape_of(PyObject* size, Shape* shape) {
    const bool sequence = PyTuple_CheckExact(size) || PyList_CheckExact(size);
    const Py_ssize_t ndim = sequence ? Py_SIZE(size) : 1;
    if (ndim > NPY_MAXDIMS) return false;
    PyObject* const* items = sequence ? PySequence_Fast_ITEMS(size) : &size;
    shape->ndim = static_cast<int>(ndim);
    shape->count = 1;
    for (Py_ssize_t i = 0; i < ndim; ++i) {
        const Py_ssize_t n = plain_index(items[i]);  // no Python code runs: the list stays as it is
        if (n < 0 || (n != 0 && shape->count > PY_SSIZE_T_MAX / n)) return false;
        shape->dims[i] = n;
        shape->count *= n;
    }
    return true;
}

// NumPy's type number of a row's dtype.
int type_number(const BulkDtype& d) {
    switch (d.kind) {
        case 'f':
            return d.itemsize == 8 ? NPY_FLOAT64 : NPY_FLOAT32;
        case 'b':
            return NPY_BOOL;
        case 'i':
            return d.itemsize == 8 ? NPY_INT64 : d.itemsize == 4 ? NPY_INT32 : d.itemsize == 2 ? NPY_INT16 : NPY_INT8;
        default:
            return d.itemsize == 8   ? NPY_UINT64
                   : d.itemsize == 4 ? NPY_UINT32
                   : d.itemsize == 2 ? NPY_UINT16
                                     : NPY_UINT8;
    }
}

// The row's dtype that `descr` is, native and plain, or null.
const BulkDtype* row_dtype(const BulkLaw& law, const PyArray_Descr* descr) {
    const int t = descr->type_num;
    const bool plain = t <= NPY_ULONGLONG || t == NPY_FLOAT || t == NPY_DOUBLE;
    if (!plain || !PyArray_ISNBO(descr->byteorder)) return nullptr;
    const auto itemsize = static_cast<unsigned>(PyDataType_ELSIZE(descr));
    for (const BulkDtype& d : law.dtypes)
        if (d.kind == descr->kind && d.itemsize == itemsize) return &d;
    return nullptr;
}

// The row's dtype a call's `dtype` names (a dtype, a NumPy scalar type, float, int, bool
// or a str: forms np.dtype reads without running Python code), or null.
const BulkDtype* dtype_of(const BulkLaw& law, PyObject* given) {
    if (given == nullptr) return &law.dtypes[0];
    if (PyArray_DescrCheck(given)) return row_dtype(law, reinterpret_cast<PyArray_Descr*>(given));
    const bool type =
        PyType_Check(given) &&
        (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(given), &PyGenericArrType_Type) ||
         given == reinterpret_cast<PyObject*>(&PyFloat_Type) || given == reinterpret_cast<PyObject*>(&PyLong_Type) ||
         given == reinterpret_cast<PyObject*>(&PyBool_Type));
    if (!type && !PyUnicode_CheckExact(given)) return nullptr;
    PyArray_Descr* descr = nullptr;
    if (PyArray_DescrConverter(given, &descr) != NPY_SUCCEED) {
        PyErr_Clear();
        return nullptr;
    }
    const BulkDtype* d = row_dtype(law, descr);
    Py_DECREF(descr);
    return d;
}

// A real scalar's value: a float (np.float64 too), an int within the double range, a
// NumPy integer, float32 or float16; false for anything else, which NumPy reads.
bool real_of(PyObject* o, double* v) {
    if (PyFloat_CheckExact(o) || PyArray_IsScalar(o, Double)) {
        *v = PyFloat_AS_DOUBLE(o);
        return true;
    }
    if (PyLong_CheckExact(o)) {
        *v = PyLong_AsDouble(o);
        if (*v == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();  // past the double range: NumPy's own OverflowError
            return false;
        }
        return true;
    }
    if (!PyArray_IsScalar(o, Integer) && !PyArray_IsScalar(o, Float) && !PyArray_IsScalar(o, Half)) return false;
    PyArray_Descr* as_double = PyArray_DescrFromType(NPY_DOUBLE);
    const bool ok = PyArray_CastScalarToCtype(o, v, as_double) == 0;
    Py_DECREF(as_double);
    if (!ok) PyErr_Clear();
    return ok;
}

// An integer scalar (an int or a NumPy integer, no bool) within [-2^63, 2^64]; false
// for anything else.
bool integer_of(PyObject* o, __int128* v) {
    if (!PyLong_CheckExact(o) && !PyArray_IsScalar(o, Integer)) return false;
    PyObject* n = PyNumber_Index(o);
    if (n == nullptr) {
        PyErr_Clear();
        return false;
    }
    int overflow = 0;
    const long long s = PyLong_AsLongLongAndOverflow(n, &overflow);
    bool ok = overflow == 0 && !(s == -1 && PyErr_Occurred());
    if (ok) {
        *v = s;
    } else if (overflow > 0) {
        const unsigned long long u = PyLong_AsUnsignedLongLong(n);
        ok = !(u == static_cast<unsigned long long>(-1) && PyErr_Occurred());
        if (ok) {
            *v = u;
        } else {
            PyErr_Clear();
            ok = PyObject_RichCompareBool(n, g_two_to_64, Py_EQ) == 1;
            *v = static_cast<__int128>(1) << 64;
        }
    }
    if (PyErr_Occurred()) PyErr_Clear();
    Py_DECREF(n);
    return ok;
}

// The bounds of a row's integer dtype.
void bounds_of(const BulkDtype& d, __int128* min, __int128* max) {
    const int bits = static_cast<int>(8 * d.itemsize);
    if (d.kind == 'b') {
        *min = 0;
        *max = 1;
    } else if (d.kind == 'u') {
        *min = 0;
        *max = (static_cast<__int128>(1) << bits) - 1;
    } else {
        *min = -(static_cast<__int128>(1) << (bits - 1));
        *max = (static_cast<__int128>(1) << (bits - 1)) - 1;
    }
}

// Whether a generator was made with __init__ (NumPy's methods fail on one made without).
bool has_bit_generator(PyObject* generator) {
    PyObject* bits = PyObject_GetAttr(generator, g_bit_generator);
    if (bits == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool has = bits != Py_None;
    Py_DECREF(bits);
    return has;
}

// A reference released when the holder goes.
struct Holder {
    PyObject* object;
    explicit Holder(PyObject* o) : object(o) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { Py_XDECREF(object); }
};

// A scalar call's value as NumPy's method returns it: a float for the continuous laws
// (a float32's value too), an int for the counts, and for integers the dtype's NumPy
// scalar, or the Python type itself when the dtype given was bool or int.
PyObject* scalar_of(const BulkLaw& law, const BulkDtype& dtype, PyObject* given_dtype, const unsigned char* value) {
    if (dtype.kind == 'f') {
        if (dtype.itemsize == 4) return PyFloat_FromDouble(*reinterpret_cast<const float*>(value));
        return PyFloat_FromDouble(*reinterpret_cast<const double*>(value));
    }
    if (law.form == BulkForm::law || given_dtype == reinterpret_cast<PyObject*>(&PyLong_Type))
        return PyLong_FromLongLong(*reinterpret_cast<const long long*>(value));
    if (given_dtype == reinterpret_cast<PyObject*>(&PyBool_Type)) return PyBool_FromLong(value[0]);
    PyArray_Descr* descr = PyArray_DescrFromType(type_number(dtype));
    if (descr == nullptr) return nullptr;
    PyObject* scalar = PyArray_Scalar(const_cast<unsigned char*>(value), descr, nullptr);
    Py_DECREF(descr);
    return scalar;
}

// A row's place in the table, where its count is.
const BulkLaw* g_first_law = nullptr;  // the table's first row, set when the module is made

std::size_t row_of_law(const BulkLaw& law) { return static_cast<std::size_t>(&law - g_first_law); }

// NumPy's method takes the call (not an error: the call is passed on as it is).
PyObject* const NUMPYS = Py_None;

// A bytes call of at least the threshold's bytes, or NUMPYS.
PyObject* bulk_bytes(std::size_t row, PyObject* length) {
    const Py_ssize_t n = plain_index(length);
    if (n < g_bulk_threshold) return NUMPYS;
    PyObject* bytes = bytes_from_words(length, "negative argument not allowed", [](std::uint64_t* out, std::size_t k) {
        return guarded([&] { ostrel::fill_fresh_stream(out, k, true); });
    });
    if (bytes == nullptr &&
        (PyErr_ExceptionMatches(PyExc_MemoryError) || PyErr_ExceptionMatches(PyExc_OverflowError))) {
        PyErr_Clear();  // more than memory holds: NumPy's own error
        return NUMPYS;
    }
    if (bytes != nullptr) ++g_counts[row];
    return bytes;
}

// A call of a row's method drawn in bulk: its result, null with the error set, or
// NUMPYS. The cheap readings come first, so that a small call costs a few comparisons.
PyObject* bulk_call(const BulkLaw& law, PyObject* self, PyObject* const* given) {
    if (law.form == BulkForm::bytes) {
        if (given[0] == nullptr || !has_bit_generator(self)) return NUMPYS;
        return bulk_bytes(row_of_law(law), given[0]);
    }
    Shape shape;
    PyArrayObject* out = nullptr;
    bool sized = false;
    for (std::size_t i = 0; i < law.parameters.size; ++i) {
        PyObject* g = given[i];
        if (g == nullptr || g == Py_None) continue;
        if (law.parameters[i].role == BulkRole::size) {
            if (!shape_of(g, &shape)) return NUMPYS;
            sized = true;
        } else if (law.parameters[i].role == BulkRole::out) {
            if (Py_TYPE(g) != &PyArray_Type) return NUMPYS;
            out = reinterpret_cast<PyArrayObject*>(g);
        }
    }
    // A call of fewer values than the threshold (a scalar one too) is drawn from the bit
    // generator's buffered words when they are ours.
    const bool scalar = out == nullptr && !sized;
    const Py_ssize_t count = out != nullptr ? PyArray_SIZE(out) : sized ? shape.count : 1;
    const bool small = scalar || count < g_bulk_threshold;
    PyObject* capsule = nullptr;
    PyObject* lock = nullptr;
    WordBuffer* words = nullptr;
    if (small) {
        if (count > MAX_SMALL || (words = buffered_words(self, &capsule, &lock)) == nullptr) return NUMPYS;
    } else if (!has_bit_generator(self)) {
        return NUMPYS;
    }
    // The capsule keeps the lock and the words alive through the call.
    const Holder held(capsule);
    if (out != nullptr && sized &&
        (PyArray_NDIM(out) != shape.ndim ||
         std::memcmp(PyArray_DIMS(out), shape.dims, sizeof(npy_intp) * static_cast<std::size_t>(shape.ndim)) != 0))
        return NUMPYS;  // NumPy's ValueError

    // Every other parameter by its role, into values (reals) and the draw.
    const BulkDtype* dtype = nullptr;
    double values[MAX_PARAMETERS] = {};
    // Set below for each integer parameter (clearing all of them is a string store,
    // whose start-up every scalar call would pay).
    __int128 integers[MAX_PARAMETERS];
    bool integer_given[MAX_PARAMETERS] = {};
    bool endpoint = false;
    PyObject* given_dtype = nullptr;  // as the call wrote it: a scalar's type depends on it
    std::int64_t trials = 0;
    for (std::size_t i = 0; i < law.parameters.size; ++i) {
        const ostrel::BulkParameter& p = law.parameters[i];
        PyObject* g = given[i];
        switch (p.role) {
            case BulkRole::real:
                if (g == nullptr) {
                    if (p.required) return NUMPYS;
                    values[i] = p.default_real;
                } else if (!real_of(g, &values[i])) {
                    return NUMPYS;
                }
                break;
            case BulkRole::integer:
                integers[i] = 0;
                if ((p.required && (g == nullptr || g == Py_None)) ||
                    (g != nullptr && g != Py_None && !integer_of(g, &integers[i])))
                    return NUMPYS;
                integer_given[i] = g != nullptr && g != Py_None;
                if (law.form == BulkForm::law) {
                    // A law's count of trials: NumPy's int64 (it refuses what lies beyond).
                    if (integers[i] < INT64_MIN || integers[i] > INT64_MAX) return NUMPYS;
                    values[i] = static_cast<double>(integers[i]);
                    trials = static_cast<std::int64_t>(integers[i]);
                }
                break;
            case BulkRole::dtype:
                dtype = dtype_of(law, g);
                given_dtype = g;
                if (dtype == nullptr) return NUMPYS;
                break;
            case BulkRole::option:
                if (g != nullptr &&
                    (!PyUnicode_CheckExact(g) || PyUnicode_CompareWithASCIIString(g, p.default_text) != 0))
                    return NUMPYS;
                break;
            case BulkRole::flag:
                if (g != nullptr && g != Py_True && g != Py_False) return NUMPYS;
                endpoint = g == Py_True;
                break;
            case BulkRole::size:
            case BulkRole::out:
            case BulkRole::length:
                break;
        }
    }
    if (dtype == nullptr) dtype = &law.dtypes[0];
    const int type = type_number(*dtype);
    if (out != nullptr) {
        const PyArray_Descr* descr = PyArray_DESCR(out);
        // NumPy refuses another dtype, and fills a strided or unaligned array itself.
        if (row_dtype(law, descr) != dtype || descr->type_num != type ||
            !(PyArray_ISCARRAY(out) || (PyArray_ISFARRAY(out) && !law.out_c_order)))
            return NUMPYS;
    }

    ostrel::StreamDraw draw;
    draw.law = law.law;
    draw.element = dtype->element;
    if (law.form == BulkForm::law) {
        for (const ostrel::BulkCheck& c : law.checks) {
            if (ostrel::bulk_gives_back(c, values)) return NUMPYS;
            bool overflow = false;
            const std::string refusal = ostrel::bulk_refusal(c, values, &overflow);
            if (!refusal.empty()) {
                PyErr_SetString(overflow ? PyExc_OverflowError : PyExc_ValueError, refusal.c_str());
                return nullptr;
            }
        }
        draw.trials = trials;
        law.set(values, draw);
    } else {
        // integers(low, high=None): [0, low) without high; [low, high) or [low, high].
        __int128 low = integers[0], high = integers[1];
        if (!integer_given[1]) {
            high = low;
            low = 0;
        }
        const __int128 last = endpoint ? high : high - 1;
        __int128 min = 0, max = 0;
        bounds_of(*dtype, &min, &max);
        if (!(min <= low && low <= last && last <= max)) return NUMPYS;  // NumPy's errors
        draw.low = static_cast<std::uint64_t>(low);
        draw.span_minus_1 = static_cast<std::uint64_t>(last - low);
    }

    const std::size_t row = row_of_law(law);
    if (scalar) {
        alignas(8) unsigned char value[8];
        if (!draw_under_lock(draw, value, 1, *words, lock)) return nullptr;
        ++g_small_counts[row];
        return scalar_of(law, *dtype, given_dtype, value);
    }
    PyObject* result =
        out != nullptr ? Py_NewRef(reinterpret_cast<PyObject*>(out)) : PyArray_SimpleNew(shape.ndim, shape.dims, type);
    if (result == nullptr) return nullptr;
    void* data = PyArray_DATA(reinterpret_cast<PyArrayObject*>(result));
    const auto n = static_cast<std::size_t>(count);
    if (!(small ? draw_under_lock(draw, data, n, *words, lock)
                : guarded([&] { ostrel::draw_fresh_stream(draw, data, n, true); }))) {
        Py_DECREF(result);
        return nullptr;
    }
    ++(small ? g_small_counts : g_counts)[row];
    return result;
}

// A row's parameter default, as NumPy's signature gives it (None for a required one).
PyObject* default_of(const BulkLaw& law, const ostrel::BulkParameter& p) {
    if (p.required) Py_RETURN_NONE;
    switch (p.role) {
        case BulkRole::real:
            return PyFloat_FromDouble(p.default_real);
        case BulkRole::dtype:
            return PyUnicode_FromString(law.dtypes[0].name);
        case BulkRole::option:
            return PyUnicode_FromString(p.default_text);
        case BulkRole::flag:
            Py_RETURN_FALSE;
        default:
            Py_RETURN_NONE;
    }
}

// One row as a dict: name, form, parameters ((name, role, default, required), ...),
// checks ((constraint, name), ...), dtypes (names), out (whether it takes one).
PyObject* row_of(const BulkLaw& law) {
    static const char* const FORMS[] = {"law", "integers", "bytes"};
    PyObject* parameters = PyTuple_New(static_cast<Py_ssize_t>(law.parameters.size));
    PyObject* checks = PyTuple_New(static_cast<Py_ssize_t>(law.checks.size));
    PyObject* dtypes = PyTuple_New(static_cast<Py_ssize_t>(law.dtypes.size));
    bool ok = parameters != nullptr && checks != nullptr && dtypes != nullptr;
    bool out = false;
    for (std::size_t i = 0; ok && i < law.parameters.size; ++i) {
        const ostrel::BulkParameter& p = law.parameters[i];
        out = out || p.role == BulkRole::out;
        PyObject* d = default_of(law, p);
        PyObject* item = d == nullptr ? nullptr
                                      : Py_BuildValue("(ssNO)", p.name, ostrel::bulk_role_name(p.role), d,
                                                      p.required ? Py_True : Py_False);
        ok = item != nullptr;
        if (ok) PyTuple_SET_ITEM(parameters, static_cast<Py_ssize_t>(i), item);
    }
    for (std::size_t i = 0; ok && i < law.checks.size; ++i) {
        PyObject* item =
            Py_BuildValue("(ss)", ostrel::bulk_constraint_name(law.checks[i].constraint), law.checks[i].name);
        ok = item != nullptr;
        if (ok) PyTuple_SET_ITEM(checks, static_cast<Py_ssize_t>(i), item);
    }
    for (std::size_t i = 0; ok && i < law.dtypes.size; ++i) {
        PyObject* item = PyUnicode_FromString(law.dtypes[i].name);
        ok = item != nullptr;
        if (ok) PyTuple_SET_ITEM(dtypes, static_cast<Py_ssize_t>(i), item);
    }
    if (!ok) {
        Py_XDECREF(parameters);
        Py_XDECREF(checks);
        Py_XDECREF(dtypes);
        return nullptr;
    }
    return Py_BuildValue("{s:s,s:s,s:N,s:N,s:N,s:O}", "name", law.name, "form", FORMS[static_cast<int>(law.form)],
                         "parameters", parameters, "checks", checks, "dtypes", dtypes, "out", out ? Py_True : Py_False);
}

}  // namespace

int ready_bulk_draws() {
    if (_import_array() < 0) return -1;
    g_first_law = ostrel::bulk_laws().begin();
    g_counts.assign(ostrel::bulk_laws().size, 0);
    g_small_counts.assign(ostrel::bulk_laws().size, 0);
    g_bit_generator = PyUnicode_InternFromString("bit_generator");
    if (g_bit_generator == nullptr) return -1;
    g_two_to_64 = PyLong_FromString("18446744073709551616", nullptr, 10);
    return g_two_to_64 == nullptr ? -1 : 0;
}

PyObject* draw_in_bulk(const BulkLaw& law, PyObject* self, PyObject* const* given, bool* numpys) {
    PyObject* result = bulk_call(law, self, given);
    *numpys = result == NUMPYS;
    return result;
}

namespace {

// Calls that shuffled (shuffle below), sampled (sample below) or drew vectors
// (multinomial and multivariate_hypergeometric below) in bulk, by the method that asked.
struct ShuffleCount {
    const char* method;
    unsigned long long calls;
} g_shuffles[] = {
    {"shuffle", 0}, {"permutation", 0}, {"choice", 0}, {"multinomial", 0}, {"multivariate_hypergeometric", 0}};
ShuffleCount& g_samples = g_shuffles[2];
ShuffleCount& g_multinomials = g_shuffles[3];
ShuffleCount& g_hypergeometric_vectors = g_shuffles[4];
// The shuffles drawn from a bit generator's buffered words, by the same methods.
ShuffleCount g_small_shuffles[] = {{"shuffle", 0}, {"permutation", 0}};

bool set_count(PyObject* counts, const char* name, unsigned long long calls) {
    PyObject* n = PyLong_FromUnsignedLongLong(calls);
    const bool ok = n != nullptr && PyDict_SetItemString(counts, name, n) == 0;
    Py_XDECREF(n);
    return ok;
}

}  // namespace

// bulk_counts(): {law: calls that drew in bulk}, by the rows of the table, then the shuffles.
PyObject* bulk_counts(PyObject*, PyObject*) {
    PyObject* counts = PyDict_New();
    if (counts == nullptr) return nullptr;
    std::size_t row = 0;
    bool ok = true;
    for (const BulkLaw& law : ostrel::bulk_laws()) ok = ok && set_count(counts, law.name, g_counts[row++]);
    for (const ShuffleCount& c : g_shuffles) ok = ok && set_count(counts, c.method, c.calls);
    if (!ok) Py_CLEAR(counts);
    return counts;
}

// small_counts(): {law: calls drawn from the buffered words (size None or below the
// threshold)}, by the rows of the table that draw so (bytes' small calls are NumPy's),
// then the shuffles.
PyObject* small_counts(PyObject*, PyObject*) {
    PyObject* counts = PyDict_New();
    if (counts == nullptr) return nullptr;
    std::size_t row = 0;
    bool ok = true;
    for (const BulkLaw& law : ostrel::bulk_laws()) {
        if (law.form != BulkForm::bytes) ok = ok && set_count(counts, law.name, g_small_counts[row]);
        ++row;
    }
    for (const ShuffleCount& c : g_small_shuffles) ok = ok && set_count(counts, c.method, c.calls);
    if (!ok) Py_CLEAR(counts);
    return counts;
}

namespace {

// The n items of item bytes at base in a uniformly random order: from the generator's
// buffered words below the bulk threshold, else under a fresh key; counted for `method`
// (0 shuffle, 1 permutation). False with the error set.
bool shuffle_items(void* base, std::size_t n, std::size_t item, std::size_t method, WordBuffer& words, PyObject* lock) {
    const bool small = n < static_cast<std::size_t>(g_bulk_threshold);
    const bool ok = small ? under_lock(words, lock, [&] { ostrel::shuffle_buffered(base, n, item, words); })
                          : guarded([&] { ostrel::shuffle_fresh_stream(base, n, item, true); });
    if (ok) ++(small ? g_small_shuffles : g_shuffles)[method].calls;
    return ok;
}

}  // namespace

PyObject* shuffle_call(PyObject* generator, PyObject* x, std::size_t method, bool* numpys) {
    *numpys = true;
    PyObject* values = nullptr;  // what is shuffled: x itself, or permutation's new array
    if (PyArray_CheckExact(x)) {
        auto* a = reinterpret_cast<PyArrayObject*>(x);
        const PyArray_Descr* descr = PyArray_DESCR(a);
        if (PyArray_NDIM(a) == 0 || PyDataType_REFCHK(descr) || PyDataType_HASFIELDS(descr)) return nullptr;
        constexpr int SHUFFLABLE = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_WRITEABLE;
        if (method == 0 && (PyArray_FLAGS(a) & SHUFFLABLE) != SHUFFLABLE) return nullptr;
        values = method == 0 ? Py_NewRef(x) : PyArray_NewCopy(a, NPY_CORDER);
    } else if (method == 1 && PyLong_CheckExact(x)) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(x, &overflow);
        if (overflow != 0 || n < 0) return nullptr;
        npy_intp dims[1] = {static_cast<npy_intp>(n)};
        values = PyArray_SimpleNew(1, dims, NPY_INTP);  // NumPy's permutation of an int: arange(n), shuffled
        if (values != nullptr) {
            auto* data = static_cast<npy_intp*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(values)));
            for (npy_intp i = 0; i < dims[0]; ++i) data[i] = i;
        }
    } else {
        return nullptr;
    }
    *numpys = false;
    if (values == nullptr) return nullptr;
    PyObject *capsule = nullptr, *lock = nullptr;
    WordBuffer* words = buffered_words(generator, &capsule, &lock);
    if (words == nullptr) {  // no bit generator of ours: NumPy's method
        Py_DECREF(values);
        *numpys = true;
        return nullptr;
    }
    auto* a = reinterpret_cast<PyArrayObject*>(values);
    const auto n = static_cast<std::size_t>(PyArray_DIM(a, 0));
    const std::size_t item = n == 0 ? 0 : static_cast<std::size_t>(PyArray_NBYTES(a)) / n;
    const bool ok = shuffle_items(PyArray_DATA(a), n, item, method, *words, lock);
    Py_DECREF(capsule);
    if (!ok) Py_CLEAR(values);
    if (method == 0 && ok) {
        Py_DECREF(values);
        Py_RETURN_NONE;
    }
    return values;
}

// shuffle(array, method, generator): the items along the first axis of a writable
// C-contiguous array (its rows, for more than one dimension) in a uniformly random
// order, as shuffle_call shuffles them (under a fresh key from the bulk threshold's
// items on, else from the generator's buffered words); counted as a bulk or a buffered
// call of `method` (shuffle or permutation). True, or False where the generator has
// no buffered words of ours (nothing moved: NumPy's method is the caller's). Arrays of
// Python objects are refused: their items are references, which NumPy's own method moves.
PyObject* shuffle(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3) {
        PyErr_SetString(PyExc_TypeError, "shuffle(array, method, generator) takes three arguments");
        return nullptr;
    }
    std::size_t method = 0;
    while (method < 2 &&
           !(PyUnicode_Check(args[1]) && PyUnicode_CompareWithASCIIString(args[1], g_shuffles[method].method) == 0))
        ++method;
    if (method == 2) {
        PyErr_SetString(PyExc_ValueError, "the method is shuffle or permutation");
        return nullptr;
    }
    PyObject *capsule = nullptr, *lock = nullptr;
    WordBuffer* words = buffered_words(args[2], &capsule, &lock);
    if (words == nullptr) Py_RETURN_FALSE;
    Py_buffer view;
    if (PyObject_GetBuffer(args[0], &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        Py_DECREF(capsule);
        return nullptr;
    }
    bool ok = view.ndim >= 1 && (view.format == nullptr || std::strchr(view.format, 'O') == nullptr);
    if (!ok) {
        PyErr_SetString(PyExc_TypeError, "an array of at least one dimension, without Python objects, is needed");
    } else {
        const auto n = static_cast<std::size_t>(view.shape[0]);
        ok = shuffle_items(view.buf, n, n == 0 ? 0 : static_cast<std::size_t>(view.len) / n, method, *words, lock);
    }
    PyBuffer_Release(&view);
    Py_DECREF(capsule);
    if (!ok) return nullptr;
    Py_RETURN_TRUE;
}

// sample(out, n, ordered): len(out) distinct values of [0, n) into out, a writable
// C-contiguous 1-d array of int64, each set equally likely (and each order too when
// `ordered`), under a fresh key; counted as a bulk call of choice.
PyObject* sample(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3) {
        PyErr_SetString(PyExc_TypeError, "sample(out, n, ordered) takes three arguments");
        return nullptr;
    }
    const unsigned long long n = PyLong_AsUnsignedLongLong(args[1]);
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    const int ordered = PyObject_IsTrue(args[2]);
    if (ordered < 0) return nullptr;
    Py_buffer view;
    if (PyObject_GetBuffer(args[0], &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) return nullptr;
    const auto k = static_cast<std::size_t>(view.len) / sizeof(std::int64_t);
    bool ok = view.ndim == 1 && view.itemsize == sizeof(std::int64_t) && view.format != nullptr &&
              (std::strcmp(view.format, "l") == 0 || std::strcmp(view.format, "q") == 0);
    if (!ok) {
        PyErr_SetString(PyExc_TypeError, "a 1-d array of int64 is needed");
    } else if (k > n) {
        ok = false;
        PyErr_SetString(PyExc_ValueError, "more values than [0, n) holds");
    } else {
        ok = guarded(
            [&] { ostrel::sample_fresh_stream(static_cast<std::int64_t*>(view.buf), n, k, ordered != 0, true); });
    }
    PyBuffer_Release(&view);
    if (!ok) return nullptr;
    ++g_samples.calls;
    Py_RETURN_NONE;
}

namespace {

// NumPy's sum of the probabilities but the last, compensated as its check sums them.
double kahan_sum(const double* p, std::size_t n) {
    if (n == 0) return 0.0;
    double sum = p[0], c = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double y = p[i] - c, t = sum + y;
        c = (t - sum) - y;
        sum = t;
    }
    return sum;
}

// Whether `parameter` is a 1-d C-contiguous aligned array of `type`, not empty, and out
// an int64 array of zeros' shape for vectors of as many values: writable, C-contiguous,
// its last axis that long.
bool vectors_of(PyArrayObject* out, PyArrayObject* parameter, int type) {
    constexpr int WRITABLE = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_WRITEABLE | NPY_ARRAY_ALIGNED;
    return PyArray_TYPE(parameter) == type && PyArray_NDIM(parameter) == 1 && PyArray_IS_C_CONTIGUOUS(parameter) &&
           PyArray_ISALIGNED(parameter) && PyArray_DIM(parameter, 0) > 0 && PyArray_TYPE(out) == NPY_INT64 &&
           PyArray_NDIM(out) > 0 && (PyArray_FLAGS(out) & WRITABLE) == WRITABLE &&
           PyArray_DIM(out, PyArray_NDIM(out) - 1) == PyArray_DIM(parameter, 0);
}

}  // namespace

// multinomial(out, n, pvals): multinomial vectors of n trials with the probabilities
// pvals (a 1-d C-contiguous float64 array of d values) into out, a writable
// C-contiguous int64 array of zeros whose last axis has d items, under a fresh key;
// counted as a bulk call of multinomial. True; False where NumPy's method would refuse
// pvals (a value outside [0, 1] or NaN; those but the last summing past 1 + 1e-12),
// with out untouched, for NumPy's method to say so.
PyObject* multinomial(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3 || !PyArray_CheckExact(args[0]) || !PyArray_CheckExact(args[2])) {
        PyErr_SetString(PyExc_TypeError, "multinomial(out, n, pvals) takes two arrays and an int");
        return nullptr;
    }
    auto* out = reinterpret_cast<PyArrayObject*>(args[0]);
    auto* pvals = reinterpret_cast<PyArrayObject*>(args[2]);
    const long long n = PyLong_AsLongLong(args[1]);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    if (!vectors_of(out, pvals, NPY_DOUBLE) || n < 0) {
        PyErr_SetString(PyExc_ValueError,
                        "multinomial needs n >= 0, a 1-d float64 pvals and an int64 out of d items a row");
        return nullptr;
    }
    const auto* p = static_cast<const double*>(PyArray_DATA(pvals));
    const auto d = static_cast<std::size_t>(PyArray_DIM(pvals, 0));
    for (std::size_t j = 0; j < d; ++j)
        if (!(p[j] >= 0.0 && p[j] <= 1.0)) Py_RETURN_FALSE;
    if (kahan_sum(p, d - 1) > 1.0 + 1e-12) Py_RETURN_FALSE;
    const auto vectors = static_cast<std::size_t>(PyArray_SIZE(out)) / d;
    auto* rows = static_cast<std::int64_t*>(PyArray_DATA(out));
    if (!guarded([&] { ostrel::multinomial_fresh_stream(rows, vectors, n, p, d, true); })) return nullptr;
    ++g_multinomials.calls;
    Py_RETURN_TRUE;
}

// multivariate_hypergeometric(out, colors, nsample): multivariate hypergeometric vectors
// of samples of nsample items from colors (a 1-d C-contiguous int64 array of d counts,
// none negative, their sum at least nsample) into out, a writable C-contiguous int64
// array of zeros whose last axis has d items, under a fresh key; counted as a bulk call.
// True; False, with out untouched, where NumPy's method draws such vectors more cheaply
// (multivariate_hypergeometric_in_bulk).
PyObject* multivariate_hypergeometric(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3 || !PyArray_CheckExact(args[0]) || !PyArray_CheckExact(args[1])) {
        PyErr_SetString(PyExc_TypeError,
                        "multivariate_hypergeometric(out, colors, nsample) takes two arrays and an int");
        return nullptr;
    }
    auto* out = reinterpret_cast<PyArrayObject*>(args[0]);
    auto* colors = reinterpret_cast<PyArrayObject*>(args[1]);
    const long long nsample = PyLong_AsLongLong(args[2]);
    if (nsample == -1 && PyErr_Occurred()) return nullptr;
    bool ok = vectors_of(out, colors, NPY_INT64) && nsample >= 0;
    const auto* c = static_cast<const std::int64_t*>(PyArray_DATA(colors));
    const auto d = ok ? static_cast<std::size_t>(PyArray_DIM(colors, 0)) : 0;
    std::int64_t total = 0;
    for (std::size_t j = 0; ok && j < d; ++j) ok = c[j] >= 0 && !__builtin_add_overflow(total, c[j], &total);
    if (!ok || nsample > total) {
        PyErr_SetString(PyExc_ValueError,
                        "multivariate_hypergeometric needs counts (int64, none negative) of at least nsample in all "
                        "and an int64 out of as many items a row");
        return nullptr;
    }
    const auto m = static_cast<std::uint64_t>(std::min(nsample, total - nsample));
    if (!ostrel::multivariate_hypergeometric_in_bulk(d, m)) Py_RETURN_FALSE;
    const auto vectors = static_cast<std::size_t>(PyArray_SIZE(out)) / d;
    auto* rows = static_cast<std::int64_t*>(PyArray_DATA(out));
    if (!guarded([&] { ostrel::multivariate_hypergeometric_fresh_stream(rows, vectors, c, d, nsample, true); }))
        return nullptr;
    ++g_hypergeometric_vectors.calls;
    Py_RETURN_TRUE;
}

// bulk_laws(): the table's rows, as dicts (see row_of).
PyObject* bulk_laws(PyObject*, PyObject*) {
    const auto laws = ostrel::bulk_laws();
    PyObject* rows = PyTuple_New(static_cast<Py_ssize_t>(laws.size));
    if (rows == nullptr) return nullptr;
    for (std::size_t i = 0; i < laws.size; ++i) {
        PyObject* row = row_of(laws[i]);
        if (row == nullptr) {
            Py_DECREF(rows);
            return nullptr;
        }
        PyTuple_SET_ITEM(rows, static_cast<Py_ssize_t>(i), row);
    }
    return rows;
}

Py_ssize_t bulk_threshold_now() { return g_bulk_threshold; }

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
