"""A caller with no Python thread state of its own draws while the kernel refuses
the key of its refill (run with helpers/refuse_entropy.c preloaded):

    python -m helpers.untold_callers pthread|numba

`pthread`: a thread started through ctypes runs the bit generator's next_uint64 as its
start routine; `numba`: a parallel loop (prange) of next_uint64 over bit generators of
their own, on numba's worker threads. Nothing could tell such a caller that its word
is no random word, so the process must end (SIGABRT, a message on standard error)
before any word comes back: a line "returned ..." is the fault."""

import ctypes
import os
import sys

import numpy as np

import ostrel

libc = ctypes.CDLL(None)


def pthread():
    bit_generator = ostrel.BitGenerator()
    state, next_uint64, *_ = ostrel._bridges.addresses(bit_generator.capsule)
    libc.pthread_create.argtypes = [ctypes.POINTER(ctypes.c_ulong), ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    libc.pthread_join.argtypes = [ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
    thread, word = ctypes.c_ulong(), ctypes.c_void_p()
    libc.refuse_urandom()
    if libc.pthread_create(ctypes.byref(thread), None, next_uint64, state) != 0:
        sys.exit("pthread_create failed")
    libc.pthread_join(thread, ctypes.byref(word))
    print("returned", word.value)


def numba_loop():
    import numba

    warm, cold = ([ostrel.BitGenerator() for _ in range(64)] for _ in range(2))
    next_uint64 = warm[0].ctypes.next_uint64

    @numba.njit(parallel=True)
    def draw(states):
        out = np.empty(len(states), np.uint64)
        for i in numba.prange(len(states)):
            out[i] = next_uint64(states[i])
        return out

    draw(np.array([b.ctypes.state_address for b in warm], np.uintp))  # compiled while entropy answers
    states = np.array([b.ctypes.state_address for b in cold], np.uintp)
    libc.refuse_urandom()
    print("returned", draw(states)[:4])


if __name__ == "__main__":
    os.environ.setdefault("NUMBA_NUM_THREADS", "4")
    {"pthread": pthread, "numba": numba_loop}[sys.argv[1]]()
