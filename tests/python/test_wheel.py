"""The wheel `make wheel` builds installs and runs where there is no compiler:
a fresh Python 3.12 virtualenv whose PATH holds nothing but its own bin/."""

import os
import shutil
import subprocess
import sys

import pytest

WHEEL = os.environ.get("OSTREL_WHEEL")

pytestmark = pytest.mark.skipif(not WHEEL, reason="no wheel given: run `make wheel`")

SMOKE = """
import numpy as np, ostrel
assert 0.0 <= ostrel.random() <= 1.0 and len(set(ostrel.OstrelCore().random_uint64_batch(100).tolist())) == 100
assert ostrel.Generator().standard_normal(1000).shape == (1000,)
assert ostrel.Random().getrandbits(64) < 2**64 and ostrel.gamma(2.0) > 0
print("ok", ostrel.__version__)
"""


def test_the_wheel_is_manylinux_and_runs_without_a_compiler(tmp_path):
    assert "manylinux" in os.path.basename(WHEEL)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    env = dict(os.environ, PATH=str(venv / "bin"), CC="/nonexistent/cc", CXX="/nonexistent/c++")
    for compiler in ("cc", "c++", "gcc", "g++", "clang", "cmake"):
        assert shutil.which(compiler, path=env["PATH"]) is None
    # Only the wheel itself comes from here; NumPy comes from the package index.
    subprocess.run(
        [str(venv / "bin" / "python"), "-m", "pip", "install", "-q", WHEEL], check=True, env=env, timeout=600
    )
    run = subprocess.run(
        [str(venv / "bin" / "python"), "-c", SMOKE], capture_output=True, text=True, env=env, cwd=tmp_path, timeout=120
    )
    assert run.returncode == 0 and run.stdout.startswith("ok "), run.stderr
    info = subprocess.run([str(venv / "bin" / "ostrel"), "info"], capture_output=True, text=True, env=env, timeout=120)
    assert info.returncode == 0 and "hash kernel" in info.stdout, info.stderr
