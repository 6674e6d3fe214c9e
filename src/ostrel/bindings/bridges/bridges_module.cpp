// The extension module ostrel._bridges: Ostrel's words where Python users already
// are. Plain CPython (no pybind11), because NumPy calls the bit-generator functions
// with the interpreter released and Random's methods are called in tight loops. One
// file per type: bit_generator.cpp (NumPy's bitgen_t capsule), lock.cpp (its
// lock), random_base.cpp (random.Random's base), random_alias.cpp (the type
// ostrel.random); here, the
// module, fill_words for the command line, and the choice of stream kernel. All of
// them draw the keyed stream (ostrel/stream/stream.hpp): a fresh 256-bit key for
// every buffer or long fill, wiped once the words are made.
#include "common.hpp"
#include "ostrel/base/add_chain.hpp"
#include "ostrel/core/fresh.hpp"
#include "ostrel/stream/stream.hpp"

namespace ostrel_bridges {
namespace {

// fill_words(out): a writable C-contiguous buffer of 8-byte items filled with
// words of the stream under a fresh key of its own (large fills use the threads set).
PyObject* fill_words(PyObject*, PyObject* arg) {
    return fill_buffer(arg, "fill_words", [](std::uint64_t* out, std::size_t n) {
        return guarded([&] { ostrel::fill_fresh_stream(out, n, true); });
    });
}

// stream_kernels(): ((name, primitive, supported), ...) in the order of preference.
PyObject* stream_kernels(PyObject*, PyObject*) {
    std::size_t count = 0;
    const ostrel::StreamKernel* kernels = ostrel::stream_kernels(&count);
    PyObject* table = PyTuple_New(static_cast<Py_ssize_t>(count));
    if (table == nullptr) return nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        PyObject* row = Py_BuildValue("(ssO)", kernels[k].name, kernels[k].primitive->name,
                                      kernels[k].supported() ? Py_True : Py_False);
        if (row == nullptr) {
            Py_DECREF(table);
            return nullptr;
        }
        PyTuple_SET_ITEM(table, static_cast<Py_ssize_t>(k), row);
    }
    return table;
}

// stream_kernel(): (name, primitive) of the kernel new stream keys are made for.
PyObject* stream_kernel(PyObject*, PyObject*) {
    const ostrel::StreamKernel& active = ostrel::active_stream_kernel();
    return Py_BuildValue("(ss)", active.name, active.primitive->name);
}

// use_stream_kernel(name): new stream keys are made for that kernel; ValueError for a
// name unknown or unsupported by this CPU.
PyObject* use_stream_kernel(PyObject*, PyObject* name) {
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(name, &length);
    if (text == nullptr) return nullptr;
    // The name whole: one with a NUL inside is no kernel's, whatever precedes the NUL.
    if (std::strlen(text) != static_cast<std::size_t>(length) || !ostrel::use_stream_kernel(text)) {
        PyErr_Format(PyExc_ValueError, "no stream kernel %R runs on this CPU", name);
        return nullptr;
    }
    Py_RETURN_NONE;
}

// _add_chain(n): nanoseconds of n dependent adds, the benchmarks' probe of the clock
// that a call leaves behind (ostrel/base/add_chain.hpp).
PyObject* add_chain(PyObject*, PyObject* arg) {
    const unsigned long long n = PyLong_AsUnsignedLongLong(arg);
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    return PyLong_FromUnsignedLongLong(ostrel::add_chain_ns(n));
}

PyMethodDef MODULE_METHODS[] = {
    {"new_bitgen", new_bitgen, METH_O,
     "new_bitgen(lock, /)\n--\n\nA new capsule \"BitGenerator\" with its own words, drawn under lock."},
    {"fill_raw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fill_raw)), METH_FASTCALL,
     "fill_raw(capsule, out, /)\n--\n\nFills a writable buffer of 8-byte items with words."},
    {"discard", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(discard)), METH_FASTCALL,
     "discard(capsule, n, /)\n--\n\nDraws n words and drops them."},
    {"addresses", addresses, METH_O,
     "addresses(capsule, /)\n--\n\n(state, next_uint64, next_uint32, next_double, bitgen) addresses."},
    {"refusals", refusals, METH_O, "refusals(capsule, /)\n--\n\nHow many refills of the capsule were refused."},
    {"check_refusals", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(check_refusals)), METH_FASTCALL,
     "check_refusals(capsule, count, /)\n--\n\nNone while refusals(capsule) == count, else the refusal's OSError."},
    {"fill_words", fill_words, METH_O,
     "fill_words(out, /)\n--\n\nFills a writable buffer of 8-byte items with stream words under a fresh key."},
    {"bulk_method", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(bulk_method)), METH_FASTCALL,
     "bulk_method(numpy_method, law, names, out, /)\n--\n\nA method of ostrel.Generator: NumPy's, drawn in "
     "bulk for large calls of a bulk law."},
    {"bulk_counts", bulk_counts, METH_NOARGS, "bulk_counts()\n--\n\n{law: calls that drew in bulk}."},
    {"bulk_laws", bulk_laws, METH_NOARGS, "bulk_laws()\n--\n\nThe rows of the table of bulk laws, as dicts."},
    {"small_counts", small_counts, METH_NOARGS, "small_counts()\n--\n\n{law: calls drawn from the buffered words}."},
    {"shuffle", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(shuffle)), METH_FASTCALL,
     "shuffle(array, method, generator, /)\n--\n\nShuffles a C-contiguous array along its first axis under a "
     "fresh key, or below the bulk threshold from the generator's buffered words."},
    {"sample", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sample)), METH_FASTCALL,
     "sample(out, n, ordered, /)\n--\n\nlen(out) distinct values of [0, n) into out (int64), under a fresh key."},
    {"multinomial", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(multinomial)), METH_FASTCALL,
     "multinomial(out, n, pvals, /)\n--\n\nMultinomial vectors into an int64 array of zeros under a fresh key."},
    {"multivariate_hypergeometric",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(multivariate_hypergeometric)), METH_FASTCALL,
     "multivariate_hypergeometric(out, colors, nsample, /)\n--\n\nMultivariate hypergeometric vectors into an "
     "int64 array of zeros under a fresh key."},
    {"bulk_threshold", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(bulk_threshold)), METH_FASTCALL,
     "bulk_threshold(n=None, /)\n--\n\nThe fewest values a bulk call draws, after setting it to n."},
    {"stream_kernels", stream_kernels, METH_NOARGS,
     "stream_kernels()\n--\n\n((name, primitive, supported), ...): the stream kernels, in the order of preference."},
    {"stream_kernel", stream_kernel, METH_NOARGS,
     "stream_kernel()\n--\n\n(name, primitive) of the kernel new stream keys are made for."},
    {"use_stream_kernel", use_stream_kernel, METH_O,
     "use_stream_kernel(name, /)\n--\n\nNew stream keys are made for that kernel (one this CPU supports)."},
    {"random_alias", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(random_alias)), METH_FASTCALL,
     "random_alias(function, default_rng, /)\n--\n\nThe type ostrel.random: calls function, carries default_rng."},
    {"words_slot", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(words_slot)), METH_FASTCALL,
     "words_slot(cls, name, /)\n--\n\nThe slot where instances of cls keep their bit generator's capsule."},
    {"bind_random_methods", bind_random_methods, METH_O,
     "bind_random_methods(cls, /)\n--\n\nRandomBase's methods as methods of cls, a subclass of it."},
    {"_add_chain", add_chain, METH_O,
     "_add_chain(n, /)\n--\n\nNanoseconds of n dependent adds (n / ns: the clock in GHz)."},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) {
    if (ready_random_alias() != 0 || ready_bulk_method(module) != 0 || ready_lock(module) != 0) return -1;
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
