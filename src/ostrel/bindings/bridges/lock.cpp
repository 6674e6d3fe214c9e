// ostrel._bridges' Lock: the reentrant lock of an ostrel.BitGenerator, which NumPy's
// methods hold while they draw (`with self.lock`) and the small draws of
// bulk_draws.cpp take from C. It behaves as threading.RLock does (acquire with
// blocking and timeout, release by its owner only, reentrant, a blocked wait that
// lets other threads run and answers Ctrl-C), but an uncontended acquire is one
// pthread_mutex_trylock: CPython's own lock reads the clock and parses its arguments
// at every acquire, which costs more than a small draw itself.
//
// The mutex is only ever locked and unlocked by its owner. A forked child keeps it as
// the parent left it, as it keeps an RLock: held by a thread of the parent, it is
// never free in the child (a non-blocking acquire answers False).
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cmath>

#include "common.hpp"

namespace ostrel_bridges {

namespace {

struct Lock {
    PyObject_HEAD pthread_mutex_t mutex;
    unsigned long owner;  // the owning thread's ident, while count > 0
    unsigned long count;  // acquisitions by the owner not yet released
};

PyTypeObject* g_lock_type = nullptr;

// Seconds a blocked wait sleeps at most between checks for a pending signal.
constexpr double SIGNAL_CHECK_SECONDS = 0.005;

timespec monotonic_after(double seconds) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const double whole = std::floor(seconds);
    t.tv_sec += static_cast<time_t>(whole);
    t.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        t.tv_sec += 1;
    }
    return t;
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Acquires the lock for the calling thread: 1 acquired, 0 not within the timeout
// (negative: none), -1 with the error set (a signal's handler raised).
int acquire(Lock* lock, bool blocking, double timeout) {
    const unsigned long me = PyThread_get_thread_ident();
    if (lock->count > 0 && lock->owner == me) {
        if (lock->count == ~0UL) {
            PyErr_SetString(PyExc_OverflowError, "Internal lock count overflowed");
            return -1;
        }
        ++lock->count;
        return 1;
    }
    int rc = pthread_mutex_trylock(&lock->mutex);
    if (rc == EBUSY && blocking) {
        const bool bounded = timeout >= 0.0;
        const timespec deadline = monotonic_after(bounded ? timeout : 0.0);
        while (rc == EBUSY || rc == ETIMEDOUT) {
            timespec until = monotonic_after(SIGNAL_CHECK_SECONDS);
            if (bounded && before(deadline, until)) until = deadline;
            Py_BEGIN_ALLOW_THREADS;
            rc = pthread_mutex_clocklock(&lock->mutex, CLOCK_MONOTONIC, &until);
            Py_END_ALLOW_THREADS;
            if (rc != ETIMEDOUT) break;
            if (PyErr_CheckSignals() != 0) return -1;
            if (bounded && !before(monotonic_after(0.0), deadline)) return 0;
        }
    }
    if (rc != 0) return 0;
    lock->owner = me;
    lock->count = 1;
    return 1;
}

// Releases one acquisition; false with RuntimeError when the caller does not own it.
bool release(Lock* lock) {
    if (lock->count == 0 || lock->owner != PyThread_get_thread_ident()) {
        PyErr_SetString(PyExc_RuntimeError, "cannot release un-acquired lock");
        return false;
    }
    if (--lock->count == 0) {
        lock->owner = 0;
        pthread_mutex_unlock(&lock->mutex);
    }
    return true;
}

PyObject* lock_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "Lock takes no arguments");
        return nullptr;
    }
    auto* lock = reinterpret_cast<Lock*>(type->tp_alloc(type, 0));
    if (lock == nullptr) return nullptr;
    pthread_mutex_init(&lock->mutex, nullptr);
    lock->owner = 0;
    lock->count = 0;
    return reinterpret_cast<PyObject*>(lock);
}

void lock_dealloc(PyObject* self) {
    auto* lock = reinterpret_cast<Lock*>(self);
    PyTypeObject* type = Py_TYPE(self);
    // A lock freed while held (its owner dropped the last reference inside `with`) is
    // unlocked first: destroying a locked mutex is undefined.
    if (lock->count > 0) pthread_mutex_unlock(&lock->mutex);
    pthread_mutex_destroy(&lock->mutex);
    type->tp_free(self);
    Py_DECREF(type);
}

// acquire(blocking=True, timeout=-1): as threading.RLock's, with its errors.
PyObject* lock_acquire(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const char* const NAMES[] = {"blocking", "timeout"};
    PyObject* given[2] = {nullptr, nullptr};
    if (nargs > 2) {
        PyErr_Format(PyExc_TypeError, "acquire() takes at most 2 arguments (%zd given)", nargs);
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) given[i] = args[i];
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        int at = -1;
        for (int i = 0; i < 2; ++i)
            if (PyUnicode_CompareWithASCIIString(key, NAMES[i]) == 0) at = i;
        if (at < 0 || given[at] != nullptr) {
            PyErr_Format(PyExc_TypeError,
                         at < 0 ? "'%U' is an invalid keyword argument for acquire()"
                                : "argument for acquire() given by name ('%U') and position",
                         key);
            return nullptr;
        }
        given[at] = args[nargs + k];
    }
    bool blocking = true;
    if (given[0] != nullptr) {
        const int truth = PyObject_IsTrue(given[0]);
        if (truth < 0) return nullptr;
        blocking = truth != 0;
    }
    double timeout = -1.0;
    if (given[1] != nullptr) {
        timeout = PyFloat_AsDouble(given[1]);
        if (timeout == -1.0 && PyErr_Occurred()) return nullptr;
        if (std::isnan(timeout)) {
            PyErr_SetString(PyExc_ValueError, "Invalid value NaN (not a number)");
            return nullptr;
        }
    }
    if (!blocking && timeout != -1.0) {
        PyErr_SetString(PyExc_ValueError, "can't specify a timeout for a non-blocking call");
        return nullptr;
    }
    if (timeout < 0.0 && timeout != -1.0) {
        PyErr_SetString(PyExc_ValueError, PY_VERSION_HEX >= 0x030D0000 ? "timeout value must be a non-negative number"
                                                                       : "timeout value must be positive");
        return nullptr;
    }
    if (timeout > 9223372036.0) {  // past what a wait in nanoseconds can count
        PyErr_SetString(PyExc_OverflowError, "timeout value is too large");
        return nullptr;
    }
    const int rc = acquire(reinterpret_cast<Lock*>(self), blocking, timeout);
    if (rc < 0) return nullptr;
    return PyBool_FromLong(rc);
}

PyObject* lock_enter(PyObject* self, PyObject*) {
    const int rc = acquire(reinterpret_cast<Lock*>(self), true, -1.0);
    if (rc < 0) return nullptr;
    Py_RETURN_TRUE;
}

// Released, a call that left an error set is told so: NumPy's Cython code calls
// __exit__ straight after a fill whose refused refill set one (its loops cannot raise),
// and a result with an error set would pass that error on to the next call.
PyObject* lock_release(PyObject* self, PyObject*) {
    if (!release(reinterpret_cast<Lock*>(self)) || PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* lock_exit(PyObject* self, PyObject* const*, Py_ssize_t) { return lock_release(self, nullptr); }

PyObject* lock_is_owned(PyObject* self, PyObject*) {
    const auto* lock = reinterpret_cast<Lock*>(self);
    return PyBool_FromLong(lock->count > 0 && lock->owner == PyThread_get_thread_ident());
}

PyObject* lock_repr(PyObject* self) {
    const auto* lock = reinterpret_cast<Lock*>(self);
    return PyUnicode_FromFormat("<%s %s object owner=%lu count=%lu at %p>", lock->count > 0 ? "locked" : "unlocked",
                                Py_TYPE(self)->tp_name, lock->owner, lock->count, self);
}

PyMethodDef LOCK_METHODS[] = {
    {"acquire", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(lock_acquire)),
     METH_FASTCALL | METH_KEYWORDS,
     "acquire($self, /, blocking=True, timeout=-1)\n--\n\nAcquire the lock, as threading.RLock's acquire: True once "
     "held (again, by its owner), False when not within the timeout or when not blocking and another "
     "thread holds it."},
    {"release", lock_release, METH_NOARGS,
     "release($self, /)\n--\n\nRelease one acquisition; RuntimeError when the calling thread does not hold the lock."},
    {"__enter__", lock_enter, METH_NOARGS, "__enter__($self, /)\n--\n\nAcquire the lock, waiting for it."},
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(lock_exit)), METH_FASTCALL,
     "__exit__($self, /, *args)\n--\n\nRelease the lock."},
    {"_is_owned", lock_is_owned, METH_NOARGS, "_is_owned($self, /)\n--\n\nWhether the calling thread holds the lock."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot LOCK_SLOTS[] = {
    {Py_tp_new, reinterpret_cast<void*>(lock_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(lock_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(lock_repr)},
    {Py_tp_methods, LOCK_METHODS},
    {Py_tp_doc, const_cast<char*>("Lock()\n--\n\nThe reentrant lock of an ostrel.BitGenerator.")},
    {0, nullptr},
};

PyType_Spec LOCK_SPEC = {"ostrel._bridges.Lock", sizeof(Lock), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                         LOCK_SLOTS};

}  // namespace

int ready_lock(PyObject* module) {
    PyObject* type = PyType_FromModuleAndSpec(module, &LOCK_SPEC, nullptr);
    if (type == nullptr) return -1;
    g_lock_type = reinterpret_cast<PyTypeObject*>(type);  // the module keeps it
    const int rc = PyModule_AddObjectRef(module, "Lock", type);
    Py_DECREF(type);
    return rc;
}

int hold_lock(PyObject* lock) {
    if (Py_TYPE(lock) == g_lock_type) {
        const int rc = acquire(reinterpret_cast<Lock*>(lock), true, -1.0);
        if (rc == 0) PyErr_SetString(PyExc_RuntimeError, "the bit generator's lock could not be taken");
        return rc > 0 ? 0 : -1;
    }
    PyObject* held = PyObject_CallMethod(lock, "acquire", nullptr);
    if (held == nullptr) return -1;
    Py_DECREF(held);
    return 0;
}

int free_lock(PyObject* lock) {
    if (Py_TYPE(lock) == g_lock_type) return release(reinterpret_cast<Lock*>(lock)) ? 0 : -1;
    PyObject* released = PyObject_CallMethod(lock, "release", nullptr);
    if (released == nullptr) return -1;
    Py_DECREF(released);
    return 0;
}

}  // namespace ostrel_bridges
