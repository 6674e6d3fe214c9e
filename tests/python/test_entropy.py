"""Where the entropy comes from when the kernel refuses getrandom: from /dev/urandom,
and when that fails too (here after import, as a descriptor limit or a sandbox may
make it), the published formula's words from time and process id, with a
RuntimeWarning at that moment and in `ostrel info`, while the keyed stream refuses
to key itself (OSError, as os.urandom raises) and hands out nothing. The refusal is
made real in a child interpreter by a preloaded shim (helpers/refuse_entropy.c)."""

import os
import signal
import sys
import textwrap

import pytest

from conftest import compile_shim, preloading, run_bounded

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = """
    import ctypes, warnings
    import numpy as np
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        import ostrel
        from ostrel import _bridges, _c_core
        from ostrel.cli import main
        print(len(caught))  # nothing to say at import: /dev/urandom answers
        if {refuse_urandom}:
            ctypes.CDLL(None).refuse_urandom()
        batches = [_c_core.OstrelCore().random_uint64_batch(4).tolist() for _ in range(3)]
        print(len(caught), caught[0].message if caught else "")  # said when it happened, once
    print(_c_core._entropy_route())
    print(len({{w for b in batches for w in b}}))  # all distinct: by the clock, at least
    def shuffle_items(n):  # refused before any item moves: in bulk, and from buffered words
        items = np.arange(n)
        try:
            ostrel.Generator().shuffle(items)
        except OSError:
            if not (items == np.arange(n)).all():
                raise AssertionError("a refused shuffle moved items") from None
            raise
    stream_calls = [
        lambda: shuffle_items(2000),
        lambda: shuffle_items(10),
        lambda: ostrel.Generator().permutation(2000),
        lambda: ostrel.Generator().permutation(10),
        lambda: ostrel.Generator().choice(10**6, 2000, replace=False),
        lambda: ostrel.Generator().multinomial(10, [0.5, 0.5], 2000),
        lambda: ostrel.Generator().multivariate_hypergeometric([10, 20, 30], 12, 2000),
        lambda: ostrel.BitGenerator().random_raw(),
        lambda: ostrel.BitGenerator().random_raw(10**5),
        lambda: ostrel.Random().random(),
        lambda: ostrel.Random().getrandbits(64),
        lambda: ostrel.Random().randbytes(10**6),
        lambda: ostrel.Generator().random(),
        lambda: np.random.RandomState(ostrel.BitGenerator()).randint(0, 10),
        lambda: _bridges.fill_words(np.empty(10, np.uint64)),
    ]
    outcomes = []
    for call in stream_calls:
        try:
            call()
            outcomes.append("drew")
        except OSError:
            outcomes.append("OSError")
        except SystemError as e:  # NumPy's loops cannot raise: the error set surfaces so
            outcomes.append("OSError" if isinstance(e.__cause__, OSError) else repr(e))
    print(" ".join(sorted(set(outcomes))))
    main(["info"])
"""


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    return compile_shim(tmp_path_factory, "refuse_entropy")


def run_refused(shim, refuse_urandom):
    code = textwrap.dedent(CHILD.format(refuse_urandom=refuse_urandom))
    proc = run_bounded([sys.executable, "-c", code], 120, text=True, env=preloading(shim))
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.splitlines()


def test_a_refused_getrandom_reads_dev_urandom_quietly(shim):
    at_import, warned, route, distinct, stream, *info = run_refused(shim, False)
    assert (at_import, warned, route, distinct, stream) == ("0", "0 ", "/dev/urandom", "12", "drew")
    assert "kernel read     /dev/urandom" in info


def test_without_any_kernel_entropy_words_warn_and_stream_keys_are_refused(shim):
    at_import, warned, route, distinct, stream, *info = run_refused(shim, True)
    assert at_import == "0" and warned.startswith("1 ostrel: the kernel refused entropy")
    assert route == "time and process id" and distinct == "12"
    assert stream == "OSError"  # never a key from the time: every stream call refused
    assert "kernel read     time and process id: the kernel refused entropy, words are NOT unpredictable" in info


def test_entropy_refused_after_start_up_ends_every_draw_promptly_with_oserror(shim):
    # NumPy's rejection loops (bounded integers, poisson, beta, hypergeometric, ...) would
    # spin forever on a constant word handed out after a failed refill. Every drawing method
    # of NumPy's Generator fails (OSError, or SystemError caused by it where NumPy's
    # per-value loops cannot raise), a scalar draw after a failed call fails too (no half
    # word of it is left over), and once entropy is back every form draws again. The
    # child's time bound turns a spin into a failure with its stacks.
    proc = run_bounded([sys.executable, "-m", "helpers.refused_draws"], 120, text=True, cwd=HERE, env=preloading(shim))
    assert proc.returncode == 0, proc.stderr
    lines = [line.split(" ", 2) for line in proc.stdout.splitlines()]
    refused = [(f"{form} {name}", how) for form, name, how in lines if form != "after"]
    assert len(refused) > 100
    assert [(call, how) for call, how in refused if how not in ("OSError", "SystemError<-OSError")] == []
    assert ("other random_raw(output=False)", "OSError") in refused
    assert ("other ctypes.next_uint64", "SystemError<-OSError") in refused  # the C interface fails too
    assert [f"{form} {name} {how}" for form, name, how in lines if form == "after"] == [
        "after numpy.Generator drew",
        "after ostrel.Generator drew",
        "after ostrel.RandomState drew",
        "after Random drew",
    ]


@pytest.mark.parametrize("caller", ["pthread", "numba"])
def test_a_caller_without_a_thread_state_gets_no_word_when_its_key_is_refused(shim, caller):
    # No Python error can reach it, so a filler word would pass for a random one: the
    # process ends instead, with a message, before the caller has any word.
    if caller == "numba":
        pytest.importorskip("numba")
    proc = run_bounded(
        [sys.executable, "-m", "helpers.untold_callers", caller], 120, text=True, cwd=HERE, env=preloading(shim)
    )
    assert proc.returncode == -signal.SIGABRT, (proc.returncode, proc.stdout, proc.stderr)
    assert "returned" not in proc.stdout
    assert (
        "ostrel: no kernel entropy for a stream key (getrandom and /dev/urandom both failed): Permission denied; "
        "the caller has no Python thread state to be told, so the process ends rather than hand it predictable words"
    ) in proc.stderr


def test_no_spare_made_of_filler_words_outlives_a_failed_call(shim):
    # ostrel.RandomState drops the spare before its lock is free, so neither its next
    # call nor a thread waiting for the lock starts with it. NumPy's own RandomState
    # keeps it (the control: the detection works), which is why the guide gives ostrel's.
    # By chance, one of the 11 normals drawn after a refill that succeeds equals one of
    # the ~2.4 * 10**5 spares with probability far below 1e-9 (they are exact doubles).
    proc = run_bounded([sys.executable, "-m", "helpers.filler_spares"], 240, text=True, cwd=HERE, env=preloading(shim))
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.splitlines() == [
        "ostrel.RandomState 0",
        "ostrel.RandomState waiting thread 0",
        "numpy.random.RandomState 1",
    ]


def test_a_shuffle_whose_item_access_clears_the_refusal_still_raises_it(shim):
    # NumPy shuffles a sequence that is no array with Python's item access, whose type
    # lookups clear the OSError a refused refill set (list subclasses, UserList).
    proc = run_bounded(
        [sys.executable, "-c", SHUFFLES],
        120,
        text=True,
        env=preloading(shim),
    )
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split() == ["OSError"] * 4 + ["drew"] * 4


SHUFFLES = """
import collections, ctypes
import ostrel
class Items(list):
    pass
shim = ctypes.CDLL(None)
sequences = [lambda: list(range(100)), lambda: Items(range(100)), lambda: collections.UserList(range(100)),
             lambda: Items(range(5000))]
for refused in (True, False):
    for make in sequences:
        g, x = ostrel.Generator(), make()
        shim.refuse_next(1 if refused else 0)
        try:
            g.shuffle(x)
            print("drew" if sorted(x) == list(range(len(x))) else "lost items")
        except OSError as e:
            print("OSError" if e.errno else repr(e))
        except SystemError as e:
            print("OSError" if isinstance(e.__cause__, OSError) else repr(e))
"""
