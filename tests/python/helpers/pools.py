"""multiprocessing's Pool and ProcessPoolExecutor on RandomStates of ostrel.BitGenerator:

    python -m helpers.pools fork|forkserver|spawn

Run in a fresh interpreter, so that a fork starts from a process that runs no other
Python thread. Prints True when no 64-bit word repeats across the parent and every
worker (the words of 12 x 1000 draws: a repeat by chance has p < 4e-12)."""

import concurrent.futures
import multiprocessing
import sys
import threading

import numpy as np

import ostrel

WORDS = 1000


def words_of(random_state):
    """Full-range uint64 draws: each is one whole word of the bit generator."""
    return random_state.randint(0, 2**64, WORDS, dtype=np.uint64)


def main(method):
    assert threading.active_count() == 1, threading.enumerate()
    context = multiprocessing.get_context(method)
    states = [np.random.RandomState(ostrel.BitGenerator()) for _ in range(4)]
    with context.Pool(2) as pool:
        pooled = pool.map(words_of, states)
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as executor:
        executed = list(executor.map(words_of, states))
    words = np.concatenate([*pooled, *executed, *(words_of(rs) for rs in states)])
    print(len(words) == 12 * WORDS and len(np.unique(words)) == len(words))


if __name__ == "__main__":
    main(sys.argv[1])
