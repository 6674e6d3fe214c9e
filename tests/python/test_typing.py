"""The shipped stubs match the built module, and typical typed code checks clean."""

import os
import subprocess
import sys

import pytest

pytest.importorskip("mypy")

HERE = os.path.dirname(os.path.abspath(__file__))


def _run(*args):
    # From a neutral directory, so only the installed package is seen.
    proc = subprocess.run(
        [sys.executable, "-m", *args], capture_output=True, text=True, cwd=HERE + "/typing", timeout=600
    )
    assert proc.returncode == 0, proc.stdout + proc.stderr


def test_stubs_match_the_module():
    _run("mypy.stubtest", "ostrel", "--allowlist", os.path.join(HERE, "stubtest-allowlist.txt"))


def test_typed_usage_is_strict_clean():
    _run("mypy", "--strict", "--no-incremental", "typed_usage.py")
    _run("typed_usage")  # and it runs


def test_typed_usage_passes_pyright():
    pytest.importorskip("pyright")
    _run("pyright", "--pythonpath", sys.executable, "typed_usage.py")
