// ostrel._bridges' small calls: a bulk law's call of fewer values than a fresh key pays
// for (size None, or below the bulk threshold) drawn in C from the bit generator's
// buffered words, with the bulk paths' algorithms, under the bit generator's lock as
// NumPy's methods draw. NumPy's own path for such a call parses its arguments again,
// converts the dtype and enters its fill loop, which costs several times the draw.
#include <numpy/random/bitgen.h>

#include "common.hpp"
#include "ostrel/stream/stream_draws.hpp"

namespace ostrel_bridges {

namespace {

PyObject* g_bit_generator = nullptr;  // interned attribute names, made at first use
PyObject* g_capsule = nullptr;

bool names_ready() {
    if (g_capsule != nullptr) return true;
    g_bit_generator = PyUnicode_InternFromString("bit_generator");
    g_capsule = PyUnicode_InternFromString("_ostrel_capsule");
    if (g_capsule != nullptr) return true;
    PyErr_Clear();
    return false;
}

}  // namespace

WordBuffer* buffered_words(PyObject* generator, PyObject** capsule, PyObject** lock) {
    *capsule = nullptr;
    if (!names_ready()) return nullptr;
    PyObject* bit_generator = PyObject_GetAttr(generator, g_bit_generator);
    if (bit_generator == nullptr) {
        PyErr_Clear();  // a generator made without __init__: NumPy's method says so
        return nullptr;
    }
    // The capsule from the instance's own dict, where ostrel.BitGenerator keeps it: no
    // walk of the class's attributes (anything found is checked for one of ours).
    PyObject* dict = bit_generator == Py_None ? nullptr : PyObject_GenericGetDict(bit_generator, nullptr);
    PyObject* held = dict == nullptr || !PyDict_Check(dict) ? nullptr : PyDict_GetItemWithError(dict, g_capsule);
    Py_XINCREF(held);
    Py_XDECREF(dict);
    Py_DECREF(bit_generator);
    bitgen_t* bitgen = held == nullptr ? nullptr : our_bitgen(held, lock);
    if (bitgen == nullptr) {  // no bit generator of ours: NumPy's method on its own
        PyErr_Clear();
        Py_XDECREF(held);
        return nullptr;
    }
    *capsule = held;
    return static_cast<WordBuffer*>(bitgen->state);
}

bool draw_under_lock(const ostrel::StreamDraw& draw, void* data, std::size_t count, WordBuffer& words, PyObject* lock) {
    if (hold_lock(lock) != 0) return false;  // waits without the interpreter lock
    const bool drawn = guarded([&] { ostrel::draw_buffered(draw, data, count, words); });
    if (free_lock(lock) != 0) return false;
    // A refused refill: the buffer's failure hook set the error and handed out fillers.
    return drawn && PyErr_Occurred() == nullptr;
}

}  // namespace ostrel_bridges
