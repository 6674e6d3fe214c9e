"""The site's examples, run: those of the reference (the stubs' and the bridges'
docstrings, and the entries of ``bridge_methods.py``) and the ``pycon`` blocks of the
pages, each compared with its shown output by doctest's comparison: ``...`` stands for any text
(values that differ at every run), whitespace is normalised, and a line of ``...`` alone
is output, not a continuation line. The reference's examples start with ``ostrel`` and
``numpy as np`` imported; a page's blocks run in turn in one namespace, as a reader
typing them would.

Sphinx runs them when it builds the site (a failure is a warning, an error under
``-W``); ``tests/docs/test_reference.py`` and ``tests/python/test_readme.py`` run them by name.
"""

from __future__ import annotations

import doctest
import glob
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.dirname(HERE)
ROOT = os.path.dirname(DOCS)


class Parser(doctest.DocTestParser):
    # doctest's own pattern, but a continuation line is "... " and more: a line of
    # "..." alone is expected output.
    _EXAMPLE_RE = re.compile(
        r"""
        (?P<source>
            (?:^(?P<indent> [ ]*) >>>    .*)    # the first line
            (?:\n           [ ]*  \.\.\.[ ] .*)*)  # continuation lines
        \n?
        (?P<want> (?:(?![ ]*$)
                     (?![ ]*>>>)
                     .+$\n?
                  )*)
        """,
        re.MULTILINE | re.VERBOSE,
    )


FLAGS = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE


def count(text: str) -> int:
    return len(Parser().get_examples(text))


def run(text: str, name: str, globs: dict | None = None) -> str:
    """Runs the examples of `text`; doctest's report of the failures ("" when none).
    `globs` (kept and added to) defaults to a namespace with ostrel and np."""
    import numpy as np

    import ostrel

    if globs is None:
        globs = {"ostrel": ostrel, "np": np}
    test = Parser().get_doctest(text, globs, name, None, 0)
    report: list[str] = []
    runner = doctest.DocTestRunner(optionflags=FLAGS, verbose=False)
    runner.run(test, out=report.append, clear_globs=False)
    return "".join(report)


def reference_docstrings() -> dict[str, str]:
    """{name: docstring} of every documented name of the reference, as the site shows it."""
    import stub_api

    found: dict[str, str] = {}

    def walk(entries, prefix):
        for e in entries:
            if e.doc:
                found[prefix + e.name] = e.doc
            walk(e.members, f"{prefix}{e.name}.")

    for module, entries in stub_api.documented_modules():
        walk(entries, f"{module}.")
    return found


def page_blocks() -> dict[str, str]:
    """{page: its pycon blocks, joined}, for the site's pages and the README."""
    pages = [os.path.join(ROOT, "README.md")]
    pages += sorted(p for p in glob.glob(os.path.join(DOCS, "**", "*.md"), recursive=True) if "_build" not in p)
    found = {}
    for page in pages:
        with open(page) as f:
            blocks = re.findall(r"```pycon\n(.*?)```", f.read(), re.S)
        if blocks:
            found[os.path.relpath(page, ROOT)] = "\n".join(blocks)
    return found


def failures() -> dict[str, str]:
    """{name: report} of every example that does not show what it gives."""
    out = {}
    for name, doc in reference_docstrings().items():
        if report := run(doc, name):
            out[name] = report
    for page, text in page_blocks().items():
        if report := run(text, page, {}):
            out[page] = report
    return out
