// ostrel._bridges' RandomBase: a subclass of random.Random whose random(),
// getrandbits() and randbytes() draw whole words from one process-wide WordBuffer
// (ostrel.Random builds on it; every other method is the standard library's own).
#include "common.hpp"

namespace ostrel_bridges {

namespace {

WordBuffer& shared_words() {
    static WordBuffer words;  // the interpreter lock serialises every use
    return words;
}

// A word drawn one at a time: null when its refill failed (the error is then set).
PyObject* random_random(PyObject*, PyObject*) {
    WordBuffer& words = shared_words();
    const double x = words.next_double();
    if (__builtin_expect(words.take_failure(), 0)) return nullptr;
    return PyFloat_FromDouble(x);
}

// k random bits from ceil(k / 64) whole words; the top word keeps its high bits.
PyObject* random_getrandbits(PyObject*, PyObject* arg) {
    const Py_ssize_t k = count_of(arg, "number of bits must be non-negative");
    if (k == -1) return nullptr;
    if (k <= 64) {
        if (k == 0) return PyLong_FromLong(0);
        WordBuffer& words = shared_words();
        const std::uint64_t word = words.next_uint64();
        if (__builtin_expect(words.take_failure(), 0)) return nullptr;
        return PyLong_FromUnsignedLongLong(word >> (64 - k));
    }
    const std::size_t n_words = (static_cast<std::size_t>(k) + 63) / 64;
    auto* words = static_cast<std::uint64_t*>(PyMem_Malloc(n_words * 8));
    if (words == nullptr) return PyErr_NoMemory();
    if (!fill_from(shared_words(), words, n_words)) {
        PyMem_Free(words);
        return nullptr;
    }
    const unsigned spare = static_cast<unsigned>(n_words * 64 - static_cast<std::size_t>(k));
    words[n_words - 1] >>= spare;  // the last (most significant, little-endian) word
    // Little-endian words in memory: the int's bytes, least significant first.
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* result = PyLong_FromUnsignedNativeBytes(words, n_words * 8, Py_ASNATIVEBYTES_LITTLE_ENDIAN);
#else
    PyObject* result = _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(words), n_words * 8, 1, 0);
#endif
    PyMem_Free(words);
    return result;
}

// n bytes from ceil(n / 8) whole words.
PyObject* random_randbytes(PyObject*, PyObject* arg) {
    return bytes_from_words(arg, "negative argument not allowed",
                            [](std::uint64_t* out, std::size_t n) { return fill_from(shared_words(), out, n); });
}

PyMethodDef RANDOM_METHODS[] = {
    {"random", random_random, METH_NOARGS, "random($self, /)\n--\n\nA float in [0, 1) with 53 random bits."},
    {"getrandbits", random_getrandbits, METH_O,
     "getrandbits($self, k, /)\n--\n\nA non-negative int with k random bits, from whole words."},
    {"randbytes", random_randbytes, METH_O, "randbytes($self, n, /)\n--\n\nn random bytes, from whole words."},
    {nullptr, nullptr, 0, nullptr},
};

// Instances are made as object() makes them, not by _random.Random's allocator:
// the interpreter can then keep their attributes inline, which is what lets it
// specialise method lookups on them (the Mersenne Twister state of the base is
// never used: random() and getrandbits() are ours). Arguments go to __init__.
PyObject* random_new(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* no_arguments = PyTuple_New(0);
    if (no_arguments == nullptr) return nullptr;
    PyObject* self = PyBaseObject_Type.tp_new(type, no_arguments, nullptr);
    Py_DECREF(no_arguments);
    return self;
}

PyType_Slot RANDOM_SLOTS[] = {
    {Py_tp_new, reinterpret_cast<void*>(random_new)},
    {Py_tp_methods, RANDOM_METHODS},
    {Py_tp_doc, const_cast<char*>("random.Random on Ostrel's words (the class ostrel.Random builds on).")},
    {0, nullptr},
};

PyType_Spec RANDOM_SPEC = {"ostrel._bridges.RandomBase", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, RANDOM_SLOTS};

}  // namespace

PyObject* bind_random_methods(PyObject* module, PyObject* cls) {
    PyObject* base = PyObject_GetAttrString(module, "RandomBase");
    if (base == nullptr) return nullptr;
    const int derived = PyType_Check(cls) ? PyObject_IsSubclass(cls, base) : 0;
    Py_DECREF(base);
    if (derived <= 0) {
        if (derived == 0) PyErr_SetString(PyExc_TypeError, "bind_random_methods() takes a subclass of RandomBase");
        return nullptr;
    }
    for (PyMethodDef* def = RANDOM_METHODS; def->ml_name != nullptr; ++def) {
        PyObject* method = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls), def);
        if (method == nullptr) return nullptr;
        const int rc = PyObject_SetAttrString(cls, def->ml_name, method);
        Py_DECREF(method);
        if (rc != 0) return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* make_random_base(PyObject* module) {
    PyObject* random_module = PyImport_ImportModule("random");
    if (random_module == nullptr) return nullptr;
    PyObject* base = PyObject_GetAttrString(random_module, "Random");
    Py_DECREF(random_module);
    if (base == nullptr) return nullptr;
    PyObject* type = PyType_FromModuleAndSpec(module, &RANDOM_SPEC, base);
    Py_DECREF(base);
    return type;
}

}  // namespace ostrel_bridges
