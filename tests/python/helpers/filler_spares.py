"""The legacy RandomState's cached normal after a call that failed (run with
helpers/refuse_entropy.c preloaded): the next key is refused, a call fails, and the
next successful call of the same generator (or of a thread that waited for it) must
not start with a spare NumPy's polar method made from filler words.

    python -m helpers.filler_spares

Each refused call draws from a fresh bit generator, whose filler words are known
(SplitMix64's output mix over a Weyl counter from 0): every normal the polar method
can make from them is listed, and a value among them is the fault. Prints one line a
case: its name and how many of its first values after a failed call were such a spare."""

import ctypes
import itertools
import math
import threading

import numpy as np

import ostrel

libc = ctypes.CDLL(None)
M64 = 2**64 - 1
# A failing call of 200001 normals takes about 2.6 * 10**5 filler words.
FILLER_WORDS = 3 * 10**5


def filler_words(n):
    words, counter = [], 0
    for _ in range(n):
        counter = (counter + 0x9E3779B97F4A7C15) & M64
        z = counter
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
        words.append(z ^ (z >> 31))
    return words


def polar_spares(words):
    """The spare NumPy's legacy polar method keeps from each pair of consecutive words
    it accepts, at either parity (the fillers may start in the middle of a pair)."""
    doubles = [(w >> 11) * 2.0**-53 for w in words]
    spares = set()
    for x, y in itertools.pairwise(doubles):
        x1, x2 = 2.0 * x - 1.0, 2.0 * y - 1.0
        r2 = x1 * x1 + x2 * x2
        if 0.0 < r2 < 1.0:
            spares.add(math.sqrt(-2.0 * math.log(r2) / r2) * x1)
    return spares


SPARES = polar_spares(filler_words(FILLER_WORDS))


def failed(call):
    try:
        call()
    except (OSError, SystemError):
        return True
    return False


def same_generator(make):
    """A scalar call fails, then the same generator draws again."""
    rs = make()
    libc.refuse_next(1)
    assert failed(rs.standard_normal)
    return int(rs.standard_normal() in SPARES)


def waiting_thread(trials=10):
    """A long failing call in one thread while another waits for the same lock."""
    hits = 0
    for _ in range(trials):
        rs = ostrel.RandomState()
        lock = rs._bit_generator.lock
        drawn = []
        libc.refuse_next(1)
        first = threading.Thread(target=failed, args=(lambda: rs.standard_normal(200001),))
        first.start()
        while first.is_alive() and lock.acquire(blocking=False):  # until the failing call holds the lock
            lock.release()
        second = threading.Thread(target=lambda: drawn.append(rs.standard_normal()))
        second.start()
        first.join()
        second.join()
        hits += drawn[0] in SPARES
    return hits


if __name__ == "__main__":
    print("ostrel.RandomState", same_generator(ostrel.RandomState))
    print("ostrel.RandomState waiting thread", waiting_thread())
    # NumPy's own RandomState cannot be told: the control that shows the spare is seen.
    print("numpy.random.RandomState", same_generator(lambda: np.random.RandomState(ostrel.BitGenerator())))
