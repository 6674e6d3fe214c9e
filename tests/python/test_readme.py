"""Every Python example of the README and of the documentation site's pages runs as
written: each script block on its own in a fresh interpreter, as a reader copying one
of them would run it, and each page's interactive (pycon) blocks in turn, showing what
they give (the site's build runs those too). A script that imports a module a page
builds from its Cython block runs after that build, in test_compiled_examples.py."""

import glob
import os
import re
import sys

import pytest

from conftest import run_bounded

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
PAGES = [
    os.path.join(ROOT, "README.md"),
    *sorted(p for p in glob.glob(os.path.join(ROOT, "docs", "**", "*.md"), recursive=True) if "_build" not in p),
]
BLOCKS, IDS, BUILT = [], [], set()
for page in PAGES:
    with open(page) as f:
        text = f.read()
    found = re.findall(r"```python\n(.*?)```", text, re.S)
    BLOCKS += found
    IDS += [f"{os.path.relpath(page, ROOT)}:{i}" for i in range(len(found))]
    BUILT.update(re.findall(r"```cython\n# (\w+)\.pyx\n", text))
GUIDE_DRAWS = os.path.join(ROOT, "docs", "guide", "draws.md")
sys.path.insert(0, os.path.join(ROOT, "docs", "_ext"))
import doc_examples  # noqa: E402

SESSIONS = doc_examples.page_blocks()


def test_the_pages_have_their_examples():
    assert {i.split(":")[0] for i in IDS} >= {"docs/guide/dask.md", "docs/guide/ai.md", "docs/guide/parallel.md"}
    assert set(SESSIONS) >= {"README.md", "docs/guide/draws.md", "docs/guide/numpy-and-random.md"}
    assert "docs/guide/parallel.md" in SESSIONS


@pytest.mark.parametrize("page", sorted(SESSIONS))
def test_each_pages_sessions_show_what_they_give(page):
    for module in re.findall(r"^>>> (?:import|from) (\w+)", SESSIONS[page], re.M):
        if module != "ostrel":
            pytest.importorskip(module)
    assert doc_examples.run(SESSIONS[page], page, {}) == ""


def imports(block):
    return set(re.findall(r"^(?:import|from) (\w+)", block, re.M))


SCRIPTS = {i: b for b, i in zip(BLOCKS, IDS) if not imports(b) & BUILT}


@pytest.mark.parametrize("block", SCRIPTS.values(), ids=SCRIPTS.keys())
def test_each_readme_block_runs_on_its_own(block, tmp_path):
    for module in imports(block) - {"ostrel"}:
        pytest.importorskip(module)
    script = tmp_path / "example.py"
    script.write_text(block)
    # The examples start pools, clusters and DataLoader workers: a hang shows its stacks.
    proc = run_bounded([sys.executable, str(script)], 240, text=True, cwd=tmp_path)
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
