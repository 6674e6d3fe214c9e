"""Fails when a C++ file includes a header of a layer that comes after its own in the table.

The layers are the table under "## Layers" in docs/ARCHITECTURE.md, read from
there so the map and the check cannot drift apart: its rows run from the bottom
layer up, and each row's `where` cell names directories (ending in /), files,
or file stems (`name.*`). A file belongs to the row of its most specific match
and may include files of its own row and of the rows before it in the table.
Includes are read in both spellings ("..." and <ostrel/...>); one that names no
file of the library, or a file in no layer, is a fault too, and only files under
src/ostrel/bindings/ may include Python's headers (Python.h, pybind11, NumPy).

    python tools/check_layers.py [ROOT]
"""

import os
import re
import sys


def read_layers(root):
    with open(os.path.join(root, "docs", "ARCHITECTURE.md")) as f:
        text = f.read()
    section = text.split("## Layers", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("|")][2:]  # past the header and rule
    layers = []
    for row in rows:
        cells = [c.strip() for c in row.strip("|").split("|")]
        layers.append((cells[0], re.findall(r"`([^`]+)`", cells[1])))
    return layers


def layer_of(path, layers):
    """(index, name) of the row whose pattern matches path most specifically, or None."""
    best = None
    for index, (name, patterns) in enumerate(layers):
        for pattern in patterns:
            if pattern.endswith("/"):
                hit = path.startswith(pattern)
            elif pattern.endswith(".*"):
                hit = os.path.splitext(path)[0] == pattern[:-2]
            else:
                hit = path == pattern
            if hit and (best is None or len(pattern) > best[0]):
                best = (len(pattern), index, name)
    return best and best[1:]


# Headers of the Python side: only the bindings may include them.
PYTHON_HEADERS = ("Python.h", "pybind11/", "numpy/")
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')


def include_faults(path, line, number, own, layers, root):
    """What is wrong with one include line of path (a list, empty when it is fine)."""
    m = INCLUDE.match(line)
    if not m:
        return []
    quoted, target = m.group(1) == '"', m.group(2)
    if target.startswith(PYTHON_HEADERS):
        if path.startswith("src/ostrel/bindings/"):
            return []
        return [f"{path}:{number}: includes {target}: only src/ostrel/bindings/ may include Python's headers"]
    if target.startswith("ostrel/"):
        target = os.path.join("src", target)
    elif quoted:
        target = os.path.normpath(os.path.join(os.path.dirname(path), target))
    else:
        return []  # a system or third-party header
    if not os.path.isfile(os.path.join(root, target)):
        return [f"{path}:{number}: includes {target}, which is no file of the library"]
    theirs = layer_of(target, layers)
    if theirs is None:
        return [f"{path}:{number}: includes {target}, which is in no layer of docs/ARCHITECTURE.md"]
    if theirs[0] > own[0]:
        return [
            f"{path}:{number}: includes {target} of the layer '{theirs[1]}', which comes after its own "
            f"'{own[1]}' in the table (a file includes only its own layer and those before it)"
        ]
    return []


def main(root):
    layers = read_layers(root)
    faults = []
    sources = []
    for folder, _, files in os.walk(os.path.join(root, "src", "ostrel")):
        sources += [os.path.join(folder, f) for f in files if f.endswith((".hpp", ".cpp"))]
    for source in sorted(sources):
        path = os.path.relpath(source, root)
        own = layer_of(path, layers)
        if own is None:
            faults.append(f"{path}: in no layer; add it to the table in docs/ARCHITECTURE.md")
            continue
        with open(source) as f:
            for number, line in enumerate(f, 1):
                faults += include_faults(path, line, number, own, layers, root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
