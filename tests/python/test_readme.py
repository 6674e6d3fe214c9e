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


def test_the_law_lists_follow_the_law_table():
    # The README and the package's map name every law of the extension's table, in
    # its order, with the two the free functions add: fifteen in all.
    import ostrel
    from ostrel import _c_core

    laws = [name for name, _ in _c_core._laws]
    with open(README) as f:
        text = " ".join(f.read().split())
    listed = re.search(
        r"((?:\w+, )+\w+ and \w+) exist in all three; the free functions add `normal` and `uniform`", text
    )
    assert listed is not None
    assert re.split(r", | and ", listed.group(1)) == laws
    count = {13: "Thirteen", 14: "Fourteen", 15: "Fifteen", 16: "Sixteen"}[len(laws) + 2]
    assert f"{count} laws, three ways" in text
    doc = " ".join(ostrel.__doc__.split())
    assert f"{count} laws: " + ", ".join(f"``{name}``" for name in laws[:-1]) + f", ``{laws[-1]}`` here" in doc
