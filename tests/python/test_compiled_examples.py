"""The pages' Cython examples, built and run as a reader would: a page's cython block
(whose first line names its file, `# NAME.pyx`) is written to that file and built by
the commands of the console block that follows it, then each of the page's scripts
that imports NAME runs beside the built module, in a fresh interpreter."""

import glob
import os
import re
import shutil
import sys

import pytest

from conftest import run_bounded

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
PAGES = sorted(p for p in glob.glob(os.path.join(ROOT, "docs", "**", "*.md"), recursive=True) if "_build" not in p)


def examples():
    """{page:module: (the .pyx source, the build commands, the scripts importing it)}."""
    found = {}
    for page in PAGES:
        with open(page) as f:
            text = f.read()
        for match in re.finditer(r"```cython\n# (\w+)\.pyx\n(.*?)```", text, re.S):
            module, source = match.groups()
            build = re.search(r"```console\n(.*?)```", text[match.end() :], re.S)
            assert build is not None, f"{page}: no console block builds {module}.pyx"
            commands = [line[2:] for line in build.group(1).splitlines() if line.startswith("$ ")]
            scripts = [
                block
                for block in re.findall(r"```python\n(.*?)```", text, re.S)
                if re.search(rf"^(?:import|from) {module}\b", block, re.M)
            ]
            found[f"{os.path.relpath(page, ROOT)}:{module}"] = (source, commands, scripts)
    return found


EXAMPLES = examples()


def test_the_parallel_page_has_its_cython_example():
    source, commands, scripts = EXAMPLES["docs/guide/parallel.md:ostrel_draws"]
    assert "bitgen_t" in source and any("cython" in c for c in commands) and len(scripts) == 1


@pytest.mark.parametrize("name", EXAMPLES)
def test_each_cython_example_builds_and_runs(name, tmp_path):
    pytest.importorskip("Cython")
    if shutil.which("cc") is None:
        pytest.skip("no C compiler (cc) for the page's build commands")
    module = name.rsplit(":", 1)[1]
    source, commands, scripts = EXAMPLES[name]
    (tmp_path / f"{module}.pyx").write_text(source)
    # The page's `python` is this interpreter.
    env = dict(os.environ, PATH=os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", ""))
    build = run_bounded(["bash", "-euo", "pipefail", "-c", "\n".join(commands)], 240, text=True, cwd=tmp_path, env=env)
    assert build.returncode == 0, build.stdout + build.stderr
    for i, script in enumerate(scripts):
        path = tmp_path / f"example_{i}.py"
        path.write_text(script)
        proc = run_bounded([sys.executable, str(path)], 120, text=True, cwd=tmp_path, env=env)
        assert proc.returncode == 0, proc.stdout + proc.stderr
