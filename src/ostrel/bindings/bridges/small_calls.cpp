// ostrel._bridges' small calls: ostrel.Generator's scalar draws (size None) made in C
// from the bit generator's buffered words, with the bulk paths' algorithms (NumPy's
// unit conversion, the ziggurats), under the bit generator's lock, and returned as
// the Python float NumPy returns. NumPy's own scalar path parses its arguments,
// converts the dtype and enters its fill loop for one value, which costs several
// times the draw.
//
// Only plain calls are taken: no size (or size None), parameters that are Python
// floats or ints in the range where the law is plainly defined (a finite location, a
// positive finite scale or width), on a generator whose bit generator is an
// ostrel.BitGenerator. Anything else, errors included, is NumPy's own method.
#include <numpy/random/bitgen.h>

#include <cmath>
#include <cstring>

#include "common.hpp"
#include "ostrel/stream/stream_draws.hpp"

namespace ostrel_bridges {

namespace {

enum class Small { none, random, standard_normal, normal, standard_exponential, exponential, uniform };

struct SmallLaw {
    const char* name;
    Small law;
    const char* parameters[2];  // the law's own parameters, before size, in NumPy's order
    double defaults[2];
    unsigned long long calls;  // calls made here
} g_small[] = {
    {"random", Small::random, {nullptr, nullptr}, {0, 0}, 0},
    {"standard_normal", Small::standard_normal, {nullptr, nullptr}, {0, 0}, 0},
    {"normal", Small::normal, {"loc", "scale"}, {0.0, 1.0}, 0},
    {"standard_exponential", Small::standard_exponential, {nullptr, nullptr}, {0, 0}, 0},
    {"exponential", Small::exponential, {"scale", nullptr}, {1.0, 0}, 0},
    {"uniform", Small::uniform, {"low", "high"}, {0.0, 1.0}, 0},
};

// A parameter as a double when it is a Python float or int (not a bool) that a double
// holds; false for anything else (NumPy reads it then).
bool plain_real(PyObject* x, double* value) {
    if (PyFloat_CheckExact(x)) {
        *value = PyFloat_AS_DOUBLE(x);
        return true;
    }
    if (!PyLong_CheckExact(x)) return false;
    *value = PyLong_AsDouble(x);
    if (*value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// The words of the bit generator, for the ziggurats' rare extra words.
struct BitgenWords {
    bitgen_t* bitgen;
    std::uint64_t next() { return bitgen->next_uint64(bitgen->state); }
};

double draw(Small law, bitgen_t* bitgen, double a, double b) {
    BitgenWords words{bitgen};
    switch (law) {
        case Small::random:
            return bitgen->next_double(bitgen->state);
        case Small::uniform:
            return a + (b - a) * bitgen->next_double(bitgen->state);
        case Small::standard_normal:
        case Small::normal: {
            const auto& z = ostrel::detail::normal_ziggurat();
            const double x = ostrel::detail::ziggurat_normal(z, words.next(), words);
            return law == Small::normal ? a + b * x : x;
        }
        case Small::standard_exponential:
        case Small::exponential: {
            const auto& z = ostrel::detail::exponential_ziggurat();
            const double x = ostrel::detail::ziggurat_exponential(z, words.next(), words);
            return law == Small::exponential ? a * x : x;
        }
        case Small::none:
            break;
    }
    return 0.0;
}

// Whether the law is plainly defined at these parameters, as the bulk paths take them.
bool plainly_defined(Small law, double a, double b) {
    switch (law) {
        case Small::normal:
            return std::isfinite(a) && b > 0.0 && b < HUGE_VAL;
        case Small::exponential:
            return a > 0.0 && a < HUGE_VAL;
        case Small::uniform:
            return b - a > 0.0 && b - a < HUGE_VAL;
        default:
            return true;
    }
}

PyObject* g_bit_generator = nullptr;  // interned attribute names, made at first use
PyObject* g_capsule = nullptr;
PyObject* g_acquire = nullptr;
PyObject* g_release = nullptr;

bool names_ready() {
    if (g_release != nullptr) return true;
    g_bit_generator = PyUnicode_InternFromString("bit_generator");
    g_capsule = PyUnicode_InternFromString("_ostrel_capsule");
    g_acquire = PyUnicode_InternFromString("acquire");
    g_release = PyUnicode_InternFromString("release");
    if (g_release != nullptr) return true;
    PyErr_Clear();
    return false;
}

}  // namespace

int small_law_of(PyObject* name) {
    for (std::size_t i = 0; i < sizeof g_small / sizeof g_small[0]; ++i)
        if (PyUnicode_CompareWithASCIIString(name, g_small[i].name) == 0) return static_cast<int>(i);
    return -1;
}

// The call `generator.<law>(*args)` made here, or null with *taken false where NumPy's
// method is to run (nothing drawn, no error set), or null with *taken true and the
// error set (a refused refill, an interrupted wait for the lock).
PyObject* small_call(int law_index, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, bool* taken) {
    *taken = false;
    if (law_index < 0 || nargs < 1) return nullptr;
    SmallLaw& row = g_small[law_index];
    Py_ssize_t arity = 0;
    while (arity < 2 && row.parameters[arity] != nullptr) ++arity;
    double values[2] = {row.defaults[0], row.defaults[1]};
    bool given[2] = {false, false};
    const Py_ssize_t positional = nargs - 1;
    if (positional > arity + 1) return nullptr;
    for (Py_ssize_t i = 0; i < positional; ++i) {
        if (i == arity) {
            if (args[1 + i] != Py_None) return nullptr;  // a size: NumPy's (or the bulk path's)
            continue;
        }
        if (!plain_real(args[1 + i], &values[i])) return nullptr;
        given[i] = true;
    }
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        PyObject* value = args[nargs + k];
        if (PyUnicode_CompareWithASCIIString(key, "size") == 0 && positional <= arity) {
            if (value != Py_None) return nullptr;
            continue;
        }
        Py_ssize_t at = 0;
        while (at < arity && PyUnicode_CompareWithASCIIString(key, row.parameters[at]) != 0) ++at;
        if (at == arity || given[at] || !plain_real(value, &values[at])) return nullptr;
        given[at] = true;
    }
    if (!plainly_defined(row.law, values[0], values[1]) || !names_ready()) return nullptr;

    PyObject* bit_generator = PyObject_GetAttr(args[0], g_bit_generator);
    if (bit_generator == nullptr) {
        PyErr_Clear();  // a generator made without __init__: NumPy's method says so
        return nullptr;
    }
    PyObject* capsule = PyObject_GetAttr(bit_generator, g_capsule);
    Py_DECREF(bit_generator);
    PyObject* lock = nullptr;
    bitgen_t* bitgen = capsule == nullptr ? nullptr : our_bitgen(capsule, &lock);
    if (bitgen == nullptr) {  // no bit generator of ours: NumPy's method on its own
        PyErr_Clear();
        Py_XDECREF(capsule);
        return nullptr;
    }
    *taken = true;
    // The capsule keeps the lock and the words alive through the call.
    PyObject* held = PyObject_CallMethodNoArgs(lock, g_acquire);
    if (held == nullptr) {
        Py_DECREF(capsule);
        return nullptr;
    }
    Py_DECREF(held);
    const double x = draw(row.law, bitgen, values[0], values[1]);
    PyObject* released = PyObject_CallMethodNoArgs(lock, g_release);
    Py_DECREF(capsule);
    if (released == nullptr) return nullptr;
    Py_DECREF(released);
    if (PyErr_Occurred()) return nullptr;  // a refused refill: the hook set the error
    ++row.calls;
    return PyFloat_FromDouble(x);
}

// small_counts(): {law: scalar calls made in C}.
PyObject* small_counts(PyObject*, PyObject*) {
    PyObject* counts = PyDict_New();
    if (counts == nullptr) return nullptr;
    for (const auto& row : g_small) {
        PyObject* n = PyLong_FromUnsignedLongLong(row.calls);
        if (n == nullptr || PyDict_SetItemString(counts, row.name, n) != 0) {
            Py_XDECREF(n);
            Py_DECREF(counts);
            return nullptr;
        }
        Py_DECREF(n);
    }
    return counts;
}

}  // namespace ostrel_bridges
