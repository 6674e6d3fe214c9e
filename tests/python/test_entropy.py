"""Where the entropy words come from when the kernel refuses getrandom: from
/dev/urandom, and only when that fails too from time and process id, which the
package and `ostrel info` then say. The refusal is made real in a child
interpreter by a preloaded shim (helpers/refuse_entropy.c)."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = """
    import ctypes, warnings
    import numpy.random  # seeds itself while /dev/urandom still answers
    if {refuse_urandom}:
        ctypes.CDLL(None).refuse_urandom()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        import ostrel
        from ostrel import _c_core
        from ostrel.cli import main
        batches = [_c_core.OstrelCore().random_uint64_batch(4).tolist() for _ in range(3)]
        words = [ostrel.BitGenerator().random_raw() for _ in range(3)]
    print(_c_core._entropy_route())
    print(len({{w for b in batches for w in b}} | set(words)))  # all distinct: by the clock, at least
    print(len(caught), caught[0].message if caught else "")
    main(["info"])
"""


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    compiler = shutil.which(os.environ.get("CC", "cc")) or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler for the shim")
    library = str(tmp_path_factory.mktemp("shim") / "refuse_entropy.so")
    subprocess.run(
        [compiler, "-shared", "-fPIC", "-O1", "-o", library, os.path.join(HERE, "helpers", "refuse_entropy.c"), "-ldl"],
        check=True,
    )
    return library


def run_refused(shim, refuse_urandom):
    # Appended, so that the sanitizers' runtimes (preloaded under `make sanitize-py`) stay first.
    env = dict(os.environ, LD_PRELOAD=" ".join(filter(None, [os.environ.get("LD_PRELOAD"), shim])))
    code = textwrap.dedent(CHILD.format(refuse_urandom=refuse_urandom))
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.splitlines()


def test_a_refused_getrandom_reads_dev_urandom_quietly(shim):
    route, distinct, warned, *info = run_refused(shim, False)
    assert route == "/dev/urandom" and distinct == "15" and warned == "0 "
    assert "kernel read     /dev/urandom" in info


def test_without_any_kernel_entropy_the_fallback_is_said(shim):
    route, distinct, warned, *info = run_refused(shim, True)
    assert route == "time and process id" and distinct == "15"
    assert warned.startswith("1 ostrel: the kernel refused entropy")
    assert "kernel read     time and process id: the kernel refused entropy, words are NOT unpredictable" in info
