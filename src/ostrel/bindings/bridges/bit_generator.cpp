// ostrel._bridges' bit generator: a PyCapsule named "BitGenerator" around NumPy's
// bitgen_t, its state a WordBuffer (numpy/random/bitgen.h is NumPy's documented
// interface for new bit generators); ostrel.BitGenerator wraps it. NumPy calls the
// next_* functions with its lock held and possibly without the interpreter lock.
#include <numpy/random/bitgen.h>

#include <cerrno>

#include "common.hpp"
#include "ostrel/entropy/entropy.hpp"

namespace ostrel_bridges {

namespace {

constexpr const char* CAPSULE_NAME = "BitGenerator";

struct BitGenState {
    bitgen_t bitgen;
    WordBuffer words;
    PyObject* lock = nullptr;  // the lock NumPy holds while it draws these words (a strong reference)
};

// Called by NumPy with its lock held and possibly without the interpreter lock.
std::uint64_t next_uint64(void* st) { return static_cast<WordBuffer*>(st)->next_uint64(); }
std::uint32_t next_uint32(void* st) { return static_cast<WordBuffer*>(st)->next_uint32(); }
double next_double(void* st) { return static_cast<WordBuffer*>(st)->next_double(); }

void delete_state(PyObject* capsule) {
    auto* state = static_cast<BitGenState*>(PyCapsule_GetContext(capsule));
    Py_XDECREF(state->lock);
    delete state;
}

}  // namespace

// new_bitgen(lock): a capsule with words of its own, drawn under `lock`.
PyObject* new_bitgen(PyObject*, PyObject* lock) {
    auto* state = new (std::nothrow) BitGenState();
    if (state == nullptr) return PyErr_NoMemory();
    state->lock = Py_NewRef(lock);
    state->bitgen = bitgen_t{&state->words, &next_uint64, &next_uint32, &next_double, &next_uint64};
    PyObject* capsule = PyCapsule_New(&state->bitgen, CAPSULE_NAME, &delete_state);
    if (capsule == nullptr || PyCapsule_SetContext(capsule, state) != 0) {
        Py_XDECREF(capsule);
        delete state;
        return nullptr;
    }
    return capsule;
}

namespace {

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

}  // namespace

bitgen_t* our_bitgen(PyObject* capsule, PyObject** lock) {
    if (!PyCapsule_IsValid(capsule, CAPSULE_NAME) || PyCapsule_GetDestructor(capsule) != &delete_state) return nullptr;
    auto* state = static_cast<BitGenState*>(PyCapsule_GetContext(capsule));
    *lock = state->lock;
    return &state->bitgen;
}

namespace {

WordBuffer* words_of(PyObject* capsule) {
    bitgen_t* bitgen = bitgen_of(capsule);
    return bitgen == nullptr ? nullptr : static_cast<WordBuffer*>(bitgen->state);
}

// The capsule's words for a (capsule, argument) call, or null with the error set.
WordBuffer* words_of_call(const char* usage, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "%s takes two arguments", usage);
        return nullptr;
    }
    return words_of(args[0]);
}

}  // namespace

// fill_raw(capsule, out): out, a writable C-contiguous buffer of 8-byte items, filled with words.
PyObject* fill_raw(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    WordBuffer* words = words_of_call("fill_raw(capsule, out)", args, nargs);
    if (words == nullptr) return nullptr;
    return fill_buffer(args[1], "fill_raw",
                       [&](std::uint64_t* out, std::size_t n) { return fill_from(*words, out, n); });
}

// discard(capsule, n): draws n words and drops them, a stride at a time through
// the buffer as next_uint64 would hand them out; a refused key raises OSError.
PyObject* discard(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    WordBuffer* words = words_of_call("discard(capsule, n)", args, nargs);
    if (words == nullptr) return nullptr;
    const Py_ssize_t n = count_of(args[1], "n must be non-negative");
    if (n == -1) return nullptr;
    // A small stride: the caller's thread may have a small stack (threading.stack_size).
    constexpr std::size_t STRIDE = 512;
    static_assert(ostrel::INTERRUPT_STRIDE % STRIDE == 0, "polls fall on stride boundaries");
    std::uint64_t dropped[STRIDE];
    for (std::size_t done = 0; done < static_cast<std::size_t>(n); done += STRIDE) {
        if (interrupted(done)) return nullptr;
        const std::size_t take =
            static_cast<std::size_t>(n) - done < STRIDE ? static_cast<std::size_t>(n) - done : STRIDE;
        if (!guarded([&] { words->fill(dropped, take, false); })) return nullptr;
    }
    Py_RETURN_NONE;
}

// refusals(capsule): how many of the capsule's refills the kernel has refused.
PyObject* refusals(PyObject*, PyObject* capsule) {
    WordBuffer* words = words_of(capsule);
    return words == nullptr ? nullptr : PyLong_FromUnsignedLongLong(words->refusals());
}

// check_refusals(capsule, count): None while refusals(capsule) is still count, else
// the OSError of the last refusal.
PyObject* check_refusals(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    WordBuffer* words = words_of_call("check_refusals(capsule, count)", args, nargs);
    if (words == nullptr) return nullptr;
    const unsigned long long count = PyLong_AsUnsignedLongLong(args[1]);
    if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    if (words->refusals() == count) Py_RETURN_NONE;
    const int error = words->last_refusal_errno() != 0 ? words->last_refusal_errno() : EIO;
    set_os_error(std::system_error(error, std::generic_category(), ostrel::STREAM_KEY_REFUSED));
    return nullptr;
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

}  // namespace ostrel_bridges
