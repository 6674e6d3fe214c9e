"""Every Python example of the README runs as written: the blocks, top to bottom,
as one script, as a reader following the README would run them."""

import os
import re
import subprocess
import sys

import pytest

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def test_the_readme_runs_top_to_bottom_as_one_script(tmp_path):
    pytest.importorskip("pandas")
    pytest.importorskip("distributed")
    with open(README) as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    assert len(blocks) >= 8
    script = tmp_path / "readme.py"
    script.write_text("\n".join(blocks))
    proc = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=600, cwd=tmp_path)
    assert proc.returncode == 0, proc.stdout + proc.stderr
