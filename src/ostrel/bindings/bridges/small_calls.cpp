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

// The class whose instances keep their bit generator's capsule in a slot, and where.
PyTypeObject* g_words_type = nullptr;
Py_ssize_t g_words_offset = 0;

}  // namespace

PyObject* words_slot(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2 || !PyType_Check(args[0]) || !PyUnicode_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "words_slot(cls, name) takes a class and a slot's name");
        return nullptr;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(args[0]);
    PyObject* descr = PyDict_GetItemWithError(type->tp_dict, args[1]);  // cls's own, not inherited
    if (descr == nullptr || !Py_IS_TYPE(descr, &PyMemberDescr_Type) ||
        reinterpret_cast<PyMemberDescrObject*>(descr)->d_member->type != Py_T_OBJECT_EX) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "words_slot(cls, name) takes a slot of cls");
        return nullptr;
    }
    Py_XSETREF(g_words_type, reinterpret_cast<PyTypeObject*>(Py_NewRef(args[0])));
    g_words_offset = reinterpret_cast<PyMemberDescrObject*>(descr)->d_member->offset;
    Py_RETURN_NONE;
}

WordBuffer* buffered_words(PyObject* generator, PyObject** capsule, PyObject** lock) {
    *capsule = nullptr;
    // Read from the slot as the interpreter's member descriptor reads it: a strong
    // reference, or null while unset (a generator made without __init__: NumPy's method
    // says so). Anything set there from Python is checked for one of our capsules.
    if (g_words_type == nullptr || !PyObject_TypeCheck(generator, g_words_type)) return nullptr;
    PyObject* held = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(generator) + g_words_offset);
    bitgen_t* bitgen = held == nullptr ? nullptr : our_bitgen(held, lock);
    if (bitgen == nullptr) return nullptr;  // no bit generator of ours: NumPy's method on its own
    *capsule = Py_NewRef(held);
    return static_cast<WordBuffer*>(bitgen->state);
}

bool draw_under_lock(const ostrel::StreamDraw& draw, void* data, std::size_t count, WordBuffer& words, PyObject* lock) {
    return under_lock(words, lock, [&] { ostrel::draw_buffered(draw, data, count, words); });
}

}  // namespace ostrel_bridges
