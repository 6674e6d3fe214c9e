"""A child forked by a signal handler in the middle of a long fill:

    python -m helpers.fork_during_fill CALL [late]

For each thread count (1, 2, 4; 2 and 4 with `late`), SIGALRM fires 1 ms into CALL (a fill of 2**23
words, some milliseconds), and its handler forks at the fill's next poll.
With `late` (helpers/late_threads.c preloaded), every worker starts 300 ms late, as
on a loaded machine, and SIGALRM fires 50 ms into CALL: the calling thread has done
its share by then and polls while it waits for the workers.
Both processes finish the call; the child sends its words to the parent. Prints,
per thread count: whether the fork fell inside the call (a fork after it, when the
alarm came late on a loaded machine, is tried again, up to TRIES times), at how many positions
parent and child hold the same word (a child that went on with its parent's key
and clock would match it word for word), and how many zero words either holds
(memory never written). By chance either count is above 0 with probability below
2**-40, so any count above 0 is a fault."""

import os
import signal
import sys
import tempfile

import numpy as np

import ostrel
from ostrel import _bridges, _c_core

N = 2**23  # words

CALLS = {
    "random_raw": lambda: ostrel.BitGenerator().random_raw(N),
    "getrandbits": lambda: np.frombuffer(ostrel.Random().getrandbits(64 * N).to_bytes(8 * N, "little"), np.uint64),
    "randbytes": lambda: np.frombuffer(ostrel.Random().randbytes(8 * N), np.uint64),
    "fill_words": lambda: _fill_words(),
    "random_uint64_batch": lambda: _c_core.OstrelCore().random_uint64_batch(N),
    # Generator's bulk paths, their values read as words
    "Generator.random": lambda: ostrel.Generator().random(N).view(np.uint64),
    "Generator.integers": lambda: ostrel.Generator().integers(0, 2**64, size=N, dtype=np.uint64),
}


def _fill_words():
    words = np.empty(N, np.uint64)
    _bridges.fill_words(words)  # the command line's chunks
    return words


# Tries of each thread count: on a loaded machine the alarm may come only after the call
# has ended; such a try is made again, and the last one is reported.
TRIES = 5


def run(call, threads, alarm_s):
    for _ in range(TRIES):
        outcome = one_try(call, threads, alarm_s)
        if outcome[1]:
            break
    print(*outcome)


def one_try(call, threads, alarm_s):
    ostrel.set_threads(threads)
    state = {"in_call": False, "forked_in_call": None, "child": None}

    def on_alarm(_signum, _frame):
        state["forked_in_call"] = state["in_call"]
        state["child"] = os.fork()

    signal.signal(signal.SIGALRM, on_alarm)
    path = os.path.join(tempfile.gettempdir(), f"fork_during_fill_{os.getpid()}.npy")
    signal.setitimer(signal.ITIMER_REAL, alarm_s)
    state["in_call"] = True
    words = CALLS[call]()
    state["in_call"] = False
    if state["child"] == 0:  # the child: its words to the parent, then gone
        np.save(path, words)
        os._exit(0)
    _, status = os.waitpid(state["child"], 0)
    child_words = np.load(path)
    os.unlink(path)
    shared = int(np.count_nonzero(words == child_words))
    zeros = int(np.count_nonzero(words == 0) + np.count_nonzero(child_words == 0))
    return threads, state["forked_in_call"], os.waitstatus_to_exitcode(status), shared, zeros


if __name__ == "__main__":
    late = sys.argv[2:] == ["late"]
    if late:
        import ctypes

        ctypes.CDLL(None).delay_threads(300)
    for threads in (2, 4) if late else (1, 2, 4):  # one thread has no workers to be late
        run(sys.argv[1], threads, 0.05 if late else 0.001)
