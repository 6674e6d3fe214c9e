"""Sphinx configuration of Ostrel's documentation site (`make docs`)."""

import os
import sys
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "_ext"))

with open(os.path.join(HERE, "..", "pyproject.toml"), "rb") as f:
    release = tomllib.load(f)["project"]["version"]

project = "Ostrel"
author = "The Ostrel developers"
copyright = "2026, The Ostrel developers"
version = release

extensions = ["myst_parser", "stub_api", "code_breaks"]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
# ARCHITECTURE.md is part of the contributors' page (included there); _ext is code.
exclude_patterns = ["_build", "_ext", "ARCHITECTURE.md"]
nitpicky = True
# Types the stubs name that this site does not document: NumPy's and the standard library's.
nitpick_ignore_regex = [
    (r"py:.*", r"(np|npt|numpy|_np|builtins|typing|collections|random|Any|Sequence|Callable)\b.*"),
    (r"py:class", r"_.*|T"),  # the stubs' private aliases and type variables
]
myst_heading_anchors = 3

html_theme = "pydata_sphinx_theme"
html_title = f"Ostrel {release}"
html_theme_options = {
    "navigation_with_keys": False,
    "show_prev_next": True,
}
html_show_sourcelink = False
html_static_path = ["_static"]
html_css_files = ["custom.css"]
html_context = {"default_mode": "light"}
# Apostrophes and quotes as written: the pages quote code and messages.
smartquotes = False
