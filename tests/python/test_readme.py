"""Every Python example of the README runs as written, each block on its own in
a fresh interpreter, as a reader copying one of them would run it."""

import os
import re
import subprocess
import sys

import pytest

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
with open(README) as f:
    BLOCKS = re.findall(r"```python\n(.*?)```", f.read(), re.S)


def test_the_readme_has_its_examples():
    assert len(BLOCKS) >= 8


@pytest.mark.parametrize("block", BLOCKS, ids=[f"block{i}" for i in range(len(BLOCKS))])
def test_each_readme_block_runs_on_its_own(block, tmp_path):
    for module in re.findall(r"^(?:import|from) (\w+)", block, re.M):
        if module != "ostrel":
            pytest.importorskip(module)
    script = tmp_path / "example.py"
    script.write_text(block)
    proc = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=600, cwd=tmp_path)
    assert proc.returncode == 0, proc.stdout + proc.stderr
