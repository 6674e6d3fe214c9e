"""Opt-in threads for large fills: set_threads / get_threads, OSTREL_THREADS,
and the same behaviour (shapes, ranges, interruption) with threads on."""

import sys

import numpy as np
import pytest

import ostrel
from conftest import preloading, run_bounded, run_python


@pytest.fixture
def two_threads():
    ostrel.set_threads(2)
    yield
    ostrel.set_threads(1)


def test_default_is_one_thread_and_the_setting_is_checked():
    assert ostrel.get_threads() == 1
    for bad in (0, -1, 257):
        with pytest.raises(ValueError, match="threads must be between 1 and 256"):
            ostrel.set_threads(bad)
    with pytest.raises(TypeError):
        ostrel.set_threads(2.0)
    assert ostrel.get_threads() == 1


@pytest.mark.parametrize(
    ("value", "expected", "warns"), [("3", 3, False), ("", 1, False), ("zero", 1, True), ("0", 1, True)]
)
def test_ostrel_threads_is_read_at_import(value, expected, warns):
    out = run_python(f"""
        import os, warnings
        os.environ["OSTREL_THREADS"] = {value!r}
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            import ostrel
        print(ostrel.get_threads(), any("OSTREL_THREADS" in str(w.message) for w in caught))
        """)
    assert out.split() == [str(expected), str(warns)]


@pytest.mark.usefixtures("two_threads")
def test_threaded_fills_keep_shape_range_and_uniformity():
    g = ostrel.OstrelCore()
    x = g.random_batch(3 * 10**5)
    assert x.shape == (3 * 10**5,) and ((x >= 0) & (x <= 1)).all()
    # Every tenth of [0, 1] holds its share: a bin beyond 7 standard deviations has p < 1e-11.
    counts = np.bincount((x * 10).astype(int).clip(0, 9), minlength=10)
    assert (abs(counts - 3 * 10**4) < 7 * np.sqrt(3 * 10**5 * 0.1 * 0.9)).all()
    words = g.random_uint64_batch(2 * 10**5)
    assert len(np.unique(words)) == len(words)
    assert ostrel.random_array((400, 300)).shape == (400, 300)


def test_threaded_fill_still_answers_ctrl_c():
    # 10**9 values take seconds on two threads: ending early is the proof that it answered.
    out = run_python("""
        import os, subprocess, time
        import ostrel
        ostrel.set_threads(2)
        g = ostrel.OstrelCore()
        killer = subprocess.Popen(["sh", "-c", f"sleep 0.3; kill -INT {os.getpid()}"])
        sent = time.monotonic() + 0.3
        try:
            g.random_batch(10**9)
            print("finished")
        except KeyboardInterrupt:
            print(round(time.monotonic() - sent, 3))
        killer.wait()
        print(len(g.random_batch(10**6)))
        """)
    delay, after = out.split()
    assert delay != "finished", delay
    assert after == "1000000"


LATE_CTRL_C = """
import ctypes, signal, time
import ostrel
from ostrel import _c_core
ostrel.set_threads({threads})
call = {{
    "random_raw": lambda: ostrel.BitGenerator().random_raw(2**24),
    "Generator.standard_normal": lambda: ostrel.Generator().standard_normal(2**24),
    "random_batch": lambda: _c_core.OstrelCore().random_batch(2**24),
}}[{call!r}]
shim = ctypes.CDLL(None)
shim.delay_threads(1200)
# The kernel's timer sends the signal (no other process or thread need run), and
# Python's default SIGINT handler raises KeyboardInterrupt for it, as for Ctrl-C.
signal.signal(signal.SIGALRM, signal.default_int_handler)
signal.setitimer(signal.ITIMER_REAL, 0.15)
sent = time.monotonic() + 0.15
try:
    call()
    print("finished")
except KeyboardInterrupt:
    print(round(time.monotonic() - sent, 3))
shim.delay_threads(0)
print(len(call()))
"""


@pytest.mark.parametrize("call", ["random_raw", "Generator.standard_normal", "random_batch"])
@pytest.mark.parametrize("threads", [2, 15])
def test_ctrl_c_does_not_wait_for_workers_that_start_late(late_threads, threads, call):
    # Every worker starts 1.2 s late; the calling thread has done its share long before
    # the signal at 0.15 s, and answers it while it waits: well within 0.6 s, where
    # waiting for the workers would take over 1 s.
    code = LATE_CTRL_C.format(threads=threads, call=call)
    proc = run_bounded([sys.executable, "-c", code], 120, text=True, env=preloading(late_threads))
    assert proc.returncode == 0, proc.stderr
    delay, after = proc.stdout.split()
    assert delay != "finished" and float(delay) < 0.6, delay
    assert after == str(2**24)
