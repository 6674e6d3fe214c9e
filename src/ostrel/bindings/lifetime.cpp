// Thread tokens of the lifetime rule (see lifetime.hpp).
#include "lifetime.hpp"

#include <string>

namespace ostrel_py {

namespace {
constexpr const char* THREAD_TOKEN_KEY = "ostrel._c_core.thread_token";

void delete_thread_token(PyObject* capsule) {
    delete static_cast<std::shared_ptr<const int>*>(PyCapsule_GetPointer(capsule, THREAD_TOKEN_KEY));
}
}  // namespace

Liveness Liveness::of_this_thread() {
    // The token lives in the Python thread state's dict, which is cleared with the
    // interpreter lock held when the thread finishes: before join() returns and
    // before the thread's own generator is destroyed at its exit. So a check made
    // under the lock never races with that destruction.
    ostrel::get_thread_local_instance();
    PyObject* dict = PyThreadState_GetDict();
    if (dict == nullptr) throw std::runtime_error("no Python thread state for this thread");
    PyObject* capsule = PyDict_GetItemString(dict, THREAD_TOKEN_KEY);
    if (capsule == nullptr) {
        auto* owned = new std::shared_ptr<const int>(std::make_shared<const int>(0));
        capsule = PyCapsule_New(owned, THREAD_TOKEN_KEY, &delete_thread_token);
        if (capsule == nullptr) {
            delete owned;
            throw py::error_already_set();
        }
        const int rc = PyDict_SetItemString(dict, THREAD_TOKEN_KEY, capsule);
        Py_DECREF(capsule);  // the dict holds it now
        if (rc != 0) throw py::error_already_set();
    }
    Liveness live;
    live.m_tracked = true;
    live.m_token = *static_cast<std::shared_ptr<const int>*>(PyCapsule_GetPointer(capsule, THREAD_TOKEN_KEY));
    return live;
}

CoreRef CoreRef::thread_local_instance() {
    Liveness live = Liveness::of_this_thread();
    return CoreRef(&ostrel::get_thread_local_instance(), std::move(live));
}

}  // namespace ostrel_py
