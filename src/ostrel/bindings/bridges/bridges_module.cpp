// The extension module ostrel._bridges: Ostrel's words where Python users already
// are. Plain CPython (no pybind11), because NumPy calls the bit-generator functions
// with the interpreter released and Random's methods are called in tight loops. One
// file per type: bit_generator.cpp (NumPy's bitgen_t capsule), random_base.cpp
// (random.Random's base), random_alias.cpp (the type ostrel.random); here, the
// module and fill_words for the command line. All of them draw the keyed stream
// (ostrel/hash/stream.hpp): a fresh 256-bit key for every buffer or long fill,
// wiped once the words are made.
#include "common.hpp"
#include "ostrel/core/fresh.hpp"

namespace ostrel_bridges {
namespace {

// fill_words(out): a writable C-contiguous buffer of 8-byte items filled with
// words of the stream under a fresh key of its own (large fills use the threads set).
PyObject* fill_words(PyObject*, PyObject* arg) {
    return fill_buffer(arg, "fill_words", [](std::uint64_t* out, std::size_t n) {
        return guarded([&] { ostrel::fill_fresh_stream(out, n, true); });
    });
}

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
    {"draw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(draw)), METH_FASTCALL,
     "draw(out, law, a, b, /)\n--\n\nFills a float64 or float32 array with a law's values under a fresh key."},
    {"draw_integers", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(draw_integers)), METH_FASTCALL,
     "draw_integers(out, low, span_minus_1, /)\n--\n\nFills an integer array with low + [0, span_minus_1]."},
    {"stream_bytes", stream_bytes, METH_O, "stream_bytes(n, /)\n--\n\nn bytes of the stream under a fresh key."},
    {"random_alias", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(random_alias)), METH_FASTCALL,
     "random_alias(function, default_rng, /)\n--\n\nThe type ostrel.random: calls function, carries default_rng."},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) {
    if (ready_random_alias() != 0) return -1;
    ostrel::set_interrupt_check(&raise_pending_signal);
    ostrel::WordBuffer::set_failure_hook(&report_refill_failure, &refill_failure_pending);
    PyObject* type = make_random_base(module);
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
}  // namespace ostrel_bridges

PyMODINIT_FUNC PyInit__bridges() { return PyModuleDef_Init(&ostrel_bridges::MODULE_DEF); }
