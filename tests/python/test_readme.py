"""Every Python example of the README and of the documentation site's pages runs as
written: each script block on its own in a fresh interpreter, as a reader copying one
of them would run it, and each page's interactive (pycon) blocks in turn, showing what
they give (the site's build runs those too)."""

import glob
import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
PAGES = [
    os.path.join(ROOT, "README.md"),
    *sorted(p for p in glob.glob(os.path.join(ROOT, "docs", "**", "*.md"), recursive=True) if "_build" not in p),
]
BLOCKS, IDS = [], []
for page in PAGES:
    with open(page) as f:
        found = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    BLOCKS += found
    IDS += [f"{os.path.relpath(page, ROOT)}:{i}" for i in range(len(found))]
GUIDE_DRAWS = os.path.join(ROOT, "docs", "guide", "draws.md")
sys.path.insert(0, os.path.join(ROOT, "docs", "_ext"))
import doc_examples  # noqa: E402

SESSIONS = doc_examples.page_blocks()


def test_the_pages_have_their_examples():
    assert {i.split(":")[0] for i in IDS} >= {"docs/guide/dask.md", "docs/guide/ai.md"}
    assert set(SESSIONS) >= {"README.md", "docs/guide/draws.md", "docs/guide/numpy-and-random.md"}


@pytest.mark.parametrize("page", sorted(SESSIONS))
def test_each_pages_sessions_show_what_they_give(page):
    for module in re.findall(r"^>>> (?:import|from) (\w+)", SESSIONS[page], re.M):
        if module != "ostrel":
            pytest.importorskip(module)
    assert doc_examples.run(SESSIONS[page], page, {}) == ""


@pytest.mark.parametrize("block", BLOCKS, ids=IDS)
def test_each_readme_block_runs_on_its_own(block, tmp_path):
    for module in re.findall(r"^(?:import|from) (\w+)", block, re.M):
        if module != "ostrel":
            pytest.importorskip(module)
    script = tmp_path / "example.py"
    script.write_text(block)
    proc = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=600, cwd=tmp_path)
    assert proc.returncode == 0, proc.stdout + proc.stderr


def test_the_law_lists_follow_the_law_table():
    # The guide and the package's map name every law of the extension's table, in
    # its order, with the two the free functions add: fifteen in all.
    import ostrel
    from ostrel import _c_core

    laws = [name for name, _ in _c_core._laws]
    with open(GUIDE_DRAWS) as f:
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
