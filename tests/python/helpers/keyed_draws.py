"""Draws from every user of the keyed stream, then stops itself (SIGSTOP) for the
parent to read its memory; run with helpers/record_keys.c preloaded.

    python -m helpers.keyed_draws KEY_LOG [SIGNALS]

With SIGNALS ("signals"), a timer signal arrives every 50 microseconds during the
draws, in the middle of fills at many moments: the kernel saves the registers of the
interrupted code (key material among them) where the handler runs, on the alternate
signal stack when faulthandler has installed one. Prints how many signals arrived.

Keys are recorded from the draws on only (the shim reads OSTREL_KEY_LOG at each
read), so that what the interpreter and NumPy read at start-up is left out. Prints
the hex of a 32-byte marker it keeps alive, so the parent can show that its scan
finds what is really there."""

import os
import signal
import sys

import numpy as np

import ostrel
from ostrel import _bridges

marker = os.urandom(32)
signals = [0]
if sys.argv[2:] == ["signals"]:

    def on_alarm(_signum, _frame):
        signals[0] += 1

    signal.signal(signal.SIGALRM, on_alarm)
    signal.setitimer(signal.ITIMER_REAL, 50e-6, 50e-6)
os.environ["OSTREL_KEY_LOG"] = sys.argv[1]
ostrel.BitGenerator().random_raw(10**6)  # a long fill on this thread
ostrel.set_threads(2)
ostrel.BitGenerator().random_raw(10**6)  # split over a worker thread
ostrel.Generator().standard_normal(10**6)  # a bulk draw, on this thread and a worker
ostrel.set_threads(1)
ostrel.Generator().integers(0, 10, size=10**5)  # a bulk draw on this thread
ostrel.Random().random()  # a buffer refill through the standard library's API
ostrel.Generator().random(100)  # refills through NumPy's per-value calls
_bridges.fill_words(np.empty(2**17, np.uint64))  # the command line's chunks
signal.setitimer(signal.ITIMER_REAL, 0)
print(marker.hex(), signals[0], flush=True)
os.kill(os.getpid(), signal.SIGSTOP)
