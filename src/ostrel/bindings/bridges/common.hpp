// What the files of the extension module ostrel._bridges share: running a long fill
// with its failures turned into Python errors, filling a caller's buffer of words,
// reading a count argument, and the declarations of each file's entry points.
#pragma once

#include <Python.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "ostrel/base/interrupt.hpp"
#include "ostrel/stream/bulk_laws.hpp"
#include "ostrel/stream/word_buffer.hpp"

struct bitgen;  // NumPy's bitgen_t (numpy/random/bitgen.h)

namespace ostrel_bridges {

using ostrel::WordBuffer;

// Long loops under the interpreter lock answer Ctrl-C every stride of words.
inline bool interrupted(std::size_t done) {
    return done % ostrel::INTERRUPT_STRIDE == 0 && done != 0 && PyErr_CheckSignals() != 0;
}

// The library's long fills poll this check (installed at import): a pending
// signal's Python error is left set and the fill is abandoned by throwing.
inline void raise_pending_signal() {
    if (PyErr_CheckSignals() != 0) throw ostrel::Interrupted{};
}

// The kernel refused a stream key: OSError with its errno, as os.urandom raises.
inline void set_os_error(const std::system_error& e) {
    PyObject* args = Py_BuildValue("(is)", e.code().value(), e.what());
    if (args != nullptr) PyErr_SetObject(PyExc_OSError, args);
    Py_XDECREF(args);
}

// A refused refill for a caller that no Python error can reach: a native thread
// with no thread state of its own (numba's parallel loops, a pthread through ctypes),
// where an error would be set on a temporary thread state and thrown away with it.
// Any word handed to it would be a filler word passed off as random, so it gets none:
// as glibc's arc4random does when the kernel refuses entropy, the process ends with a
// message (one write, so that threads failing at once do not mix their lines; then
// abort, so that faulthandler shows where).
[[noreturn]] inline void abort_for_untold_caller(const std::exception& failure) {
    char message[512];
    const int length = std::snprintf(message, sizeof message,
                                     "ostrel: %s; the caller has no Python thread state to be told, so the process "
                                     "ends rather than hand it predictable words\n",
                                     failure.what());
    if (length > 0) {
        const ssize_t wrote = ::write(2, message, std::min(sizeof message - 1, static_cast<std::size_t>(length)));
        static_cast<void>(wrote);
    }
    std::abort();
}

// A word-buffer refill failed where no exception can leave (NumPy's per-value
// calls, perhaps without the interpreter lock): OSError is set for the caller.
inline void report_refill_failure(const std::exception& failure) {
    if (PyGILState_GetThisThreadState() == nullptr) abort_for_untold_caller(failure);
    const PyGILState_STATE gil = PyGILState_Ensure();
    if (!PyErr_Occurred()) {
        if (const auto* refused = dynamic_cast<const std::system_error*>(&failure)) {
            set_os_error(*refused);
        } else {
            PyErr_SetString(PyExc_OSError, failure.what());
        }
    }
    PyGILState_Release(gil);
}

// Whether the calling thread's call already fails (a Python error is set), so that
// the word buffer hands it filler words without another attempt at a key.
inline bool refill_failure_pending() {
    if (PyGILState_GetThisThreadState() == nullptr) return false;  // no error of its own to find
    const PyGILState_STATE gil = PyGILState_Ensure();
    const bool pending = PyErr_Occurred() != nullptr;
    PyGILState_Release(gil);
    return pending;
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
inline bool fill_from(WordBuffer& words, std::uint64_t* out, std::size_t n) {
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

// A count argument (an int, or anything with __index__): its value, or -1 with the
// error set: OverflowError past Py_ssize_t, ValueError `negative` below 0.
inline Py_ssize_t count_of(PyObject* arg, const char* negative) {
    const Py_ssize_t n = PyLong_CheckExact(arg) ? PyLong_AsSsize_t(arg) : PyNumber_AsSsize_t(arg, PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) return -1;
    if (n < 0) {
        PyErr_SetString(PyExc_ValueError, negative);
        return -1;
    }
    return n;
}

// The bytes object of `n_arg` (a count; ValueError `negative` below 0) bytes from
// ceil(n / 8) words of one call fill(words, count), which returns false with the
// Python error set: the words straight into the bytes object (its storage is
// word-aligned), little-endian, made up to whole words and then cut to n bytes.
// Null with the error set.
template <class Fill>
PyObject* bytes_from_words(PyObject* n_arg, const char* negative, Fill fill) {
    const Py_ssize_t n = count_of(n_arg, negative);
    if (n == -1) return nullptr;
    // Past what a bytes object can hold once made up to whole words: Python's own error.
    if (n > PY_SSIZE_T_MAX - 7) return PyBytes_FromStringAndSize(nullptr, n);
    const std::size_t words = (static_cast<std::size_t>(n) + 7) / 8;
    PyObject* result = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(8 * words));
    if (result == nullptr) return nullptr;
    static_assert(offsetof(PyBytesObject, ob_sval) % alignof(std::uint64_t) == 0, "bytes storage is word-aligned");
    if (words != 0 && !fill(reinterpret_cast<std::uint64_t*>(PyBytes_AS_STRING(result)), words)) {
        Py_DECREF(result);
        return nullptr;
    }
    if (8 * words != static_cast<std::size_t>(n) && _PyBytes_Resize(&result, n) != 0) return nullptr;
    return result;
}

// bit_generator.cpp: the capsule around NumPy's bitgen_t and the calls on it.
PyObject* new_bitgen(PyObject*, PyObject*);
PyObject* fill_raw(PyObject*, PyObject* const* args, Py_ssize_t nargs);
PyObject* discard(PyObject*, PyObject* const* args, Py_ssize_t nargs);
PyObject* addresses(PyObject*, PyObject* capsule);
PyObject* refusals(PyObject*, PyObject* capsule);
PyObject* check_refusals(PyObject*, PyObject* const* args, Py_ssize_t nargs);

// bulk_method.cpp: the type of ostrel.Generator's methods.
int ready_bulk_method(PyObject* module);
PyObject* bulk_method(PyObject*, PyObject* const* args, Py_ssize_t nargs);

// bulk_draws.cpp: a call of a bulk law read and drawn, or given back (*numpys set, for
// NumPy's method to answer); the counts, the threshold and the table exported.
int ready_bulk_draws();
PyObject* draw_in_bulk(const ostrel::BulkLaw& law, PyObject* self, PyObject* const* given, bool* numpys);
PyObject* bulk_counts(PyObject*, PyObject*);
PyObject* small_counts(PyObject*, PyObject*);
PyObject* bulk_laws(PyObject*, PyObject*);
PyObject* bulk_threshold(PyObject*, PyObject* const* args, Py_ssize_t nargs);
Py_ssize_t bulk_threshold_now();
PyObject* shuffle(PyObject*, PyObject* const* args, Py_ssize_t nargs);
// generator.shuffle(x) (method 0) or generator.permutation(x) (method 1) of the plainest
// forms (x an exact ndarray of plain items, C-contiguous and writable to be shuffled in
// place; for permutation also an exact int, at least 0): None or the permutation, or
// null with the error set; or null with *numpys set (no error), for the Python path.
PyObject* shuffle_call(PyObject* generator, PyObject* x, std::size_t method, bool* numpys);
PyObject* sample(PyObject*, PyObject* const* args, Py_ssize_t nargs);
PyObject* multinomial(PyObject*, PyObject* const* args, Py_ssize_t nargs);
PyObject* multivariate_hypergeometric(PyObject*, PyObject* const* args, Py_ssize_t nargs);

// bit_generator.cpp: the bitgen_t of one of our capsules and the lock its words are
// drawn under (borrowed from the capsule), or null (no error set).
bitgen* our_bitgen(PyObject* capsule, PyObject** lock);

// small_calls.cpp: words_slot(cls, name) names the slot where instances of cls keep
// their bit generator's capsule; the word buffer of that capsule when it is ours, with
// the lock its words are drawn under (*capsule, a new reference, keeps both alive), else
// null with no error set; and a small draw from it under that lock (false with the
// error set).
PyObject* words_slot(PyObject*, PyObject* const* args, Py_ssize_t nargs);
WordBuffer* buffered_words(PyObject* generator, PyObject** capsule, PyObject** lock);
bool draw_under_lock(const ostrel::StreamDraw& draw, void* data, std::size_t count, WordBuffer& words, PyObject* lock);

// lock.cpp: the type Lock, the reentrant lock of an ostrel.BitGenerator, for `module`;
// and holding and freeing a bit generator's lock from C (a Lock's directly, any other
// by its acquire and release): 0, or -1 with the error set.
int ready_lock(PyObject* module);
int hold_lock(PyObject* lock);
int free_lock(PyObject* lock);

// draw(), which takes words from `words`, under the bit generator's lock: false with the
// error set where the lock fails, draw throws, or a refill was refused (the buffer's
// failure hook set the error and handed out fillers: its count says so without a look
// at the thread's error state).
template <class Draw>
bool under_lock(WordBuffer& words, PyObject* lock, Draw draw) {
    if (hold_lock(lock) != 0) return false;  // waits without the interpreter lock
    const std::uint64_t refusals = words.refusals();
    const bool drawn = guarded(draw);
    if (free_lock(lock) != 0) return false;
    return drawn && words.refusals() == refusals;
}

// random_base.cpp: the type RandomBase, a subclass of random.Random, for `module`.
PyObject* make_random_base(PyObject* module);
// RandomBase's methods again, as methods of cls itself: the interpreter's fast call
// of a C method takes only an instance of the method's own class.
PyObject* bind_random_methods(PyObject* module, PyObject* cls);

// random_alias.cpp: the type ostrel.random.
PyObject* random_alias(PyObject*, PyObject* const* args, Py_ssize_t nargs);
int ready_random_alias();

}  // namespace ostrel_bridges
