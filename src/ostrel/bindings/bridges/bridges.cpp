// The extension module ostrel._bridges: Ostrel's words where Python users
// already are. Plain CPython (no pybind11), because NumPy calls the bit-generator
// functions with the interpreter released and Random's methods are called in
// tight loops.
// - A PyCapsule named "BitGenerator" around NumPy's bitgen_t, its state a
//   WordBuffer (numpy/random/bitgen.h is NumPy's documented interface for new
//   bit generators); ostrel.BitGenerator wraps it.
// - RandomBase, a subclass of random.Random whose random(), getrandbits() and
//   randbytes() draw whole words from one process-wide WordBuffer.
// - fill_words for the command line.
// All of them draw the keyed stream (ostrel/hash/stream.hpp): a fresh 256-bit
// key for every buffer or long fill, wiped once the words are made.
#include <Python.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include <numpy/random/bitgen.h>

#include "ostrel/core/batch_fill.hpp"
#include "ostrel/core/fresh.hpp"
#include "ostrel/core/interrupt.hpp"
#include "ostrel/core/word_buffer.hpp"

namespace {

using ostrel::WordBuffer;

constexpr const char* CAPSULE_NAME = "BitGenerator";

// ---- the bit generator ----

struct BitGenState {
    bitgen_t bitgen;
    WordBuffer words;
};

// Called by NumPy with its lock held and possibly without the interpreter lock.
std::uint64_t next_uint64(void* st) { return static_cast<WordBuffer*>(st)->next_uint64(); }
std::uint32_t next_uint32(void* st) { return static_cast<WordBuffer*>(st)->next_uint32(); }
double next_double(void* st) { return static_cast<WordBuffer*>(st)->next_double(); }

void delete_state(PyObject* capsule) { delete static_cast<BitGenState*>(PyCapsule_GetContext(capsule)); }

PyObject* new_bitgen(PyObject*, PyObject*) {
    auto* state = new (std::nothrow) BitGenState();
    if (state == nullptr) return PyErr_NoMemory();
    state->bitgen = bitgen_t{&state->words, &next_uint64, &next_uint32, &next_double, &next_uint64};
    PyObject* capsule = PyCapsule_New(&state->bitgen, CAPSULE_NAME, &delete_state);
    if (capsule == nullptr || PyCapsule_SetContext(capsule, state) != 0) {
        Py_XDECREF(capsule);
        delete state;
        return nullptr;
    }
    return capsule;
}

// The bitgen_t of one of our capsules, or null with TypeError set. NumPy's own
// bit generators' capsules bear the same name, so the name alone proves nothing:
// ours are the ones whose destructor is ours.
bitgen_t* bitgen_of(PyObject* capsule) {
    if (!PyCapsule_IsValid(capsule, CAPSULE_NAME) || PyCapsule_GetDestructor(capsule) != &delete_state) {
        PyErr_SetString(PyExc_TypeError, "expected the capsule of an ostrel.BitGenerator");
        return nullptr;
    }
    return static_cast<bitgen_t*>(PyCapsule_GetPointer(capsule, CAPSULE_NAME));
}

WordBuffer* words_of(PyObject* capsule) {
    bitgen_t* bitgen = bitgen_of(capsule);
    return bitgen == nullptr ? nullptr : static_cast<WordBuffer*>(bitgen->state);
}

// Long loops under the interpreter lock answer Ctrl-C every stride of words.
bool interrupted(std::size_t done) {
    return done % ostrel::INTERRUPT_STRIDE == 0 && done != 0 && PyErr_CheckSignals() != 0;
}

// The library's long fills poll this check (installed at import): a pending
// signal's Python error is left set and the fill is abandoned by throwing.
void raise_pending_signal() {
    if (PyErr_CheckSignals() != 0) throw ostrel::Interrupted{};
}

// The kernel refused a stream key: OSError with its errno, as os.urandom raises.
void set_os_error(const std::system_error& e) {
    PyObject* args = Py_BuildValue("(is)", e.code().value(), e.what());
    if (args != nullptr) PyErr_SetObject(PyExc_OSError, args);
    Py_XDECREF(args);
}

// A word-buffer refill failed where no exception can leave (NumPy's per-value
// calls, perhaps without the interpreter lock): OSError is set for the caller.
void report_refill_failure(const char* what) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_OSError, what);
    PyGILState_Release(gil);
}

// Runs a long, interruptible fill; false with the Python error set.
template <class Fill>
bool guarded(Fill fill) {
    try {
        fill();
        return true;
    } catch (const ostrel::Interrupted&) {
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::system_error& e) {
        set_os_error(e);
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return false;
}

// n words of `words` into out, interruptible; false with the Python error set.
bool fill_from(WordBuffer& words, std::uint64_t* out, std::size_t n) {
    return guarded([&] { words.fill(out, n, true); });
}

// Fills `target`, a writable C-contiguous buffer of 8-byte items, by fill(words, n),
// which returns false with the Python error set. None, or null with the error set.
template <class Fill>
PyObject* fill_buffer(PyObject* target, const char* name, Fill fill) {
    Py_buffer view;
    if (PyObject_GetBuffer(target, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) return nullptr;
    bool ok = view.itemsize == 8;
    if (!ok) {
        PyErr_Format(PyExc_TypeError, "%s needs a buffer of 8-byte items", name);
    } else {
        ok = fill(static_cast<std::uint64_t*>(view.buf), static_cast<std::size_t>(view.len / 8));
    }
    PyBuffer_Release(&view);
    if (!ok) return nullptr;
    Py_RETURN_NONE;
}

// The capsule's words for a (capsule, argument) call, or null with the error set.
WordBuffer* words_of_call(const char* usage, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "%s takes two arguments", usage);
        return nullptr;
    }
    return words_of(args[0]);
}

// fill_raw(capsule, out): out, a writable C-contiguous buffer of 8-byte items, filled with words.
PyObject* fill_raw(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    WordBuffer* words = words_of_call("fill_raw(capsule, out)", args, nargs);
    if (words == nullptr) return nullptr;
    return fill_buffer(args[1], "fill_raw",
                       [&](std::uint64_t* out, std::size_t n) { return fill_from(*words, out, n); });
}

// discard(capsule, n): draws n words and drops them.
PyObject* discard(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    WordBuffer* words = words_of_call("discard(capsule, n)", args, nargs);
    if (words == nullptr) return nullptr;
    const Py_ssize_t n = PyNumber_AsSsize_t(args[1], PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (interrupted(static_cast<std::size_t>(i))) return nullptr;
        words->next_uint64();
    }
    Py_RETURN_NONE;
}

// addresses(capsule): (state, next_uint64, next_uint32, next_double, bitgen), for ctypes.
PyObject* addresses(PyObject*, PyObject* capsule) {
    bitgen_t* bitgen = bitgen_of(capsule);
    if (bitgen == nullptr) return nullptr;
    auto address = [](const void* p) { return reinterpret_cast<unsigned long long>(p); };
    return Py_BuildValue("(KKKKK)", address(bitgen->state), address(reinterpret_cast<void*>(bitgen->next_uint64)),
                         address(reinterpret_cast<void*>(bitgen->next_uint32)),
                         address(reinterpret_cast<void*>(bitgen->next_double)), address(bitgen));
}

// ---- RandomBase: random.Random on whole words ----

WordBuffer& shared_words() {
    static WordBuffer words;  // the interpreter lock serialises every use
    return words;
}

// A word drawn one at a time: null when its refill failed (the error is then set).
PyObject* random_random(PyObject*, PyObject*) {
    const double x = shared_words().next_double();
    if (__builtin_expect(PyErr_Occurred() != nullptr, 0)) return nullptr;
    return PyFloat_FromDouble(x);
}

// k random bits from ceil(k / 64) whole words; the top word keeps its high bits.
PyObject* random_getrandbits(PyObject*, PyObject* arg) {
    // An exact int (the usual case) is read directly; anything else through __index__.
    const Py_ssize_t k = PyLong_CheckExact(arg) ? PyLong_AsSsize_t(arg) : PyNumber_AsSsize_t(arg, PyExc_OverflowError);
    if (k == -1 && PyErr_Occurred()) return nullptr;
    if (k < 0) {
        PyErr_SetString(PyExc_ValueError, "number of bits must be non-negative");
        return nullptr;
    }
    if (k <= 64) {
        if (k == 0) return PyLong_FromLong(0);
        const std::uint64_t word = shared_words().next_uint64();
        if (__builtin_expect(PyErr_Occurred() != nullptr, 0)) return nullptr;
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
    PyObject* result = _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(words), n_words * 8, 1, 0);
    PyMem_Free(words);
    return result;
}

// n bytes from ceil(n / 8) whole words, little-endian: the whole words straight into
// the bytes object (its storage is word-aligned), the last word's low bytes after them.
PyObject* random_randbytes(PyObject*, PyObject* arg) {
    const Py_ssize_t n = PyNumber_AsSsize_t(arg, PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    if (n < 0) {
        PyErr_SetString(PyExc_ValueError, "negative argument not allowed");
        return nullptr;
    }
    PyObject* result = PyBytes_FromStringAndSize(nullptr, n);
    if (result == nullptr) return nullptr;
    char* out = PyBytes_AS_STRING(result);
    const std::size_t whole = static_cast<std::size_t>(n) / 8, tail = static_cast<std::size_t>(n) % 8;
    static_assert(offsetof(PyBytesObject, ob_sval) % alignof(std::uint64_t) == 0, "bytes storage is word-aligned");
    std::uint64_t last = 0;
    if (!fill_from(shared_words(), reinterpret_cast<std::uint64_t*>(out), whole) ||
        (tail != 0 && !fill_from(shared_words(), &last, 1))) {
        Py_DECREF(result);
        return nullptr;
    }
    std::memcpy(out + 8 * whole, &last, tail);
    return result;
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

// ---- the command line's words, and threads ----

// fill_words(out): a writable C-contiguous buffer of 8-byte items filled with
// words of the stream under a fresh key of its own (large fills use the threads set).
PyObject* fill_words(PyObject*, PyObject* arg) {
    return fill_buffer(arg, "fill_words", [](std::uint64_t* out, std::size_t n) {
        return guarded([&] { ostrel::fill_fresh_stream(out, n, true); });
    });
}

// ---- ostrel.random: the module's random() that is also a namespace ----
//
// Dask draws each chunk with `import_module(<package of the bit generator's
// class>).random.default_rng(bit_generator)`, as it does for NumPy, so
// `ostrel.random` must both be the module's random() and carry `default_rng`.
// A function object can carry no attribute, and a wrapper would slow the
// library's most frequent call. A type can carry both: calling it runs its
// vectorcall, which calls the extension's own random() entry directly, and the
// interpreter specialises calls of immutable types with a vectorcall as it
// does calls of builtins, so `ostrel.random()` costs what `_c_core.random()` does.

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

// ---- the module ----

PyMethodDef MODULE_METHODS[] = {
    {"new_bitgen", new_bitgen, METH_NOARGS, "new_bitgen()\n--\n\nA new capsule \"BitGenerator\" with its own words."},
    {"fill_raw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fill_raw)), METH_FASTCALL,
     "fill_raw(capsule, out, /)\n--\n\nFills a writable buffer of 8-byte items with words."},
    {"discard", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(discard)), METH_FASTCALL,
     "discard(capsule, n, /)\n--\n\nDraws n words and drops them."},
    {"addresses", addresses, METH_O,
     "addresses(capsule, /)\n--\n\n(state, next_uint64, next_uint32, next_double, bitgen) addresses."},
    {"fill_words", fill_words, METH_O,
     "fill_words(out, /)\n--\n\nFills a writable buffer of 8-byte items with stream words under a fresh key."},
    {"random_alias", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(random_alias)), METH_FASTCALL,
     "random_alias(function, default_rng, /)\n--\n\nThe type ostrel.random: calls function, carries default_rng."},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) {
    if (ready_random_alias() != 0) return -1;
    ostrel::set_interrupt_check(&raise_pending_signal);
    ostrel::WordBuffer::set_failure_hook(&report_refill_failure);
    PyObject* random_module = PyImport_ImportModule("random");
    if (random_module == nullptr) return -1;
    PyObject* base = PyObject_GetAttrString(random_module, "Random");
    Py_DECREF(random_module);
    if (base == nullptr) return -1;
    PyObject* type = PyType_FromModuleAndSpec(module, &RANDOM_SPEC, base);
    Py_DECREF(base);
    if (type == nullptr) return -1;
    const int rc = PyModule_AddObjectRef(module, "RandomBase", type);
    Py_DECREF(type);
    return rc;
}

PyModuleDef_Slot MODULE_SLOTS[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef MODULE_DEF = {PyModuleDef_HEAD_INIT,
                          "_bridges",
                          "Ostrel's words for NumPy and the standard library.",
                          0,
                          MODULE_METHODS,
                          MODULE_SLOTS,
                          nullptr,
                          nullptr,
                          nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__bridges() { return PyModuleDef_Init(&MODULE_DEF); }
