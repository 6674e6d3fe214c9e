"""multiprocessing's Pool and ProcessPoolExecutor on RandomStates of ostrel.BitGenerator:

    python -m helpers.pools fork|forkserver|spawn

Run in a fresh interpreter, so that a fork starts from a process that runs no other
Python thread. Prints True when no 64-bit word repeats across the parent and every
worker (the words of 12 x 1000 draws: a repeat by chance has p < 4e-12), and True
when the normal each worker draws first differs from every other and from the
parent's next ones (each RandomState sent had a pair's second normal cached: equal by
chance with p < 2^-40)."""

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


def normal_of(random_state):
    return random_state.standard_normal()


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
    for random_state in states:
        random_state.standard_normal()  # a spare now cached in each
    with context.Pool(2) as pool:
        normals = pool.map(normal_of, states * 2) + [normal_of(rs) for rs in states]
    print(len(set(normals)) == len(normals))


if __name__ == "__main__":
    main(sys.argv[1])
