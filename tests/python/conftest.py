"""Shared helpers for the Python tests."""

import faulthandler
import math
import os
import shutil
import signal
import subprocess
import sys
import textwrap

import pytest

from ostrel import _c_core

HERE = os.path.dirname(os.path.abspath(__file__))

# Every child interpreter a test starts dumps its threads' stacks on SIGABRT, which
# run_bounded sends to a child that outlives its time.
os.environ["PYTHONFAULTHANDLER"] = "1"

# pytest-timeout (pyproject.toml) fails a hung test with its stacks, but only once the
# main thread runs Python again. A hang inside native code holding the interpreter
# lock never does: faulthandler's own thread then dumps every stack and ends the run.
HARD_LIMIT_S = 420
_real_stderr = None


def pytest_configure():
    global _real_stderr
    _real_stderr = os.fdopen(os.dup(sys.stderr.fileno()), "w")  # pytest captures fd 2 in tests


def pytest_unconfigure():
    if _real_stderr is not None:
        _real_stderr.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol():
    faulthandler.dump_traceback_later(HARD_LIMIT_S, exit=True, file=_real_stderr)
    try:
        yield
    finally:
        faulthandler.cancel_dump_traceback_later()


def run_bounded(args, timeout, **kwargs):
    """subprocess.run(args, capture_output=True, ...), except that a child still running
    after `timeout` seconds is sent SIGABRT (a Python child prints its threads' stacks)
    and the test fails with what it printed."""
    with subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs) as proc:
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGABRT)
            try:
                out, err = proc.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
            pytest.fail(f"{args!r} still ran after {timeout} s\nstdout:\n{out!r}\nstderr:\n{err!r}")
    return subprocess.CompletedProcess(args, proc.returncode, out, err)


# The extension's law table, in registration order: every test meant to cover
# every law takes its list from here, so a new law is covered (or named) at once.
LAWS = [name for name, _ in _c_core._laws]

# Two-sided normal tail at 7 standard deviations: ~2.6e-12 per check, so a
# statistical assertion built on it fails by chance far less often than 1e-9.
Z = 7.0


@pytest.fixture
def g():
    return _c_core.OstrelCore()


def hits(gen, fn):
    """Cached doubles consumed by fn(), counted through the generator's statistics."""
    before = gen.get_stats().cache_hits
    fn()
    return gen.get_stats().cache_hits - before


def check_moments(samples, mean, var, excess_kurtosis):
    """Sample mean and variance within Z standard errors of the law's values."""
    n = len(samples)
    m = math.fsum(samples) / n
    s2 = math.fsum((x - m) ** 2 for x in samples) / (n - 1)
    assert abs(m - mean) < Z * math.sqrt(var / n), (m, mean)
    var_se = var * math.sqrt(2.0 / (n - 1) + excess_kurtosis / n)
    assert abs(s2 - var) < Z * var_se, (s2, var)


def run_helper(name, *args):
    """Runs helpers/NAME.py in a fresh interpreter (a crash shows as a failed test); its output."""
    proc = run_bounded([sys.executable, "-m", f"helpers.{name}", *args], 240, text=True, cwd=HERE)
    assert proc.returncode == 0, f"exit {proc.returncode}\nstdout:\n{proc.stdout}\nstderr:\n{proc.stderr}"
    return proc.stdout


def run_python(code):
    """Runs code in a fresh interpreter, so that a crash shows as a failed test."""
    proc = run_bounded([sys.executable, "-c", textwrap.dedent(code)], 120, text=True)
    assert proc.returncode == 0, f"exit {proc.returncode}\nstdout:\n{proc.stdout}\nstderr:\n{proc.stderr}"
    return proc.stdout


def compile_shim(tmp_path_factory, name):
    """helpers/NAME.c built as a shared library to preload; the test is skipped without a C compiler."""
    compiler = shutil.which(os.environ.get("CC", "cc")) or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler for the shim")
    library = str(tmp_path_factory.mktemp("shim") / f"{name}.so")
    source = os.path.join(HERE, "helpers", f"{name}.c")
    subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-o", library, source, "-ldl"], check=True)
    return library


def preloading(library):
    """This environment with `library` preloaded too: appended, so that the sanitizers'
    runtimes (preloaded under `make sanitize-py`) stay first."""
    return dict(os.environ, LD_PRELOAD=" ".join(filter(None, [os.environ.get("LD_PRELOAD"), library])))


@pytest.fixture(scope="session")
def late_threads(tmp_path_factory):
    """helpers/late_threads.c built to preload: its delay_threads(ms) makes every new
    thread start ms milliseconds late, as on a loaded machine."""
    return compile_shim(tmp_path_factory, "late_threads")


@pytest.fixture(scope="session")
def dask_client():
    """A Dask client on a local cluster of two worker processes, started once."""
    distributed = pytest.importorskip("distributed")
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cluster = distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=50
        )
        client = distributed.Client(cluster)
    yield client
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        client.close()
        cluster.close()
