"""The reference covers every public name: each function, class and method the stubs
and the bridges declare has an entry with Parameters (when it takes any) and an
example, and every example of the reference and the pages shows what it gives. The
names come from walking the stubs, so a name without them fails by name."""

import inspect
import os
import sys

import pytest

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
sys.path.insert(0, os.path.join(DOCS, "_ext"))

import doc_examples  # noqa: E402
import stub_api  # noqa: E402

DOCSTRINGS = doc_examples.reference_docstrings()


def callables():
    """(name, entry) of every function, class and method of the reference."""
    for module, entries in stub_api.documented_modules():
        for entry in entries:
            if entry.kind in ("function", "class"):
                yield f"{module}.{entry.name}", entry
            for member in entry.members:
                if member.kind == "method":
                    yield f"{module}.{entry.name}.{member.name}", member
    for entry in stub_api.generator_methods_entries():
        yield f"ostrel.Generator.{entry.name}", entry


def takes_parameters(entry):
    """Whether the entry's signature names any parameter but self (and the markers / and *)."""
    text = entry.signatures[0] if entry.signatures else "()"
    inside = text[text.index("(") + 1 : text.rindex(")")]
    names = [p.strip() for p in inside.split(",") if p.strip() not in ("", "/", "*", "self")]
    return bool(names)


CALLABLES = dict(callables())


def test_the_walk_sees_every_public_name():
    import ostrel

    documented = {name.split(".", 1)[1] for name in CALLABLES if name.startswith("ostrel.")}
    missing = {n for n in ostrel.__all__ if n not in documented and not n.isupper()}
    missing -= {n for n in ostrel.__all__ if not callable(getattr(ostrel, n))}  # values, not callables
    assert missing == set(), missing
    # Each surface: methods of classes, submodules' functions, the bulk methods, the namespace.
    for name in (
        "ostrel.OstrelCore.gamma",
        "ostrel.distributions.poisson",
        "ostrel.ai.LatentSampler.interpolate",
        "ostrel.integrations.TorchGenerator.manual_seed",
        "ostrel.Generator.integers",
        "ostrel.RandomState",
        "ostrel.random.default_rng",
    ):
        assert name in CALLABLES, name


@pytest.mark.parametrize("name", sorted(CALLABLES))
def test_every_entry_has_parameters_and_an_example(name):
    entry = CALLABLES[name]
    doc = inspect.cleandoc(entry.doc or "")
    assert "\nExamples\n--------\n" in doc and doc_examples.count(doc) > 0, f"{name}: no example"
    if takes_parameters(entry):
        assert "\nParameters\n----------\n" in doc, f"{name}: no Parameters section"


@pytest.mark.parametrize("name", sorted(DOCSTRINGS))
def test_every_reference_example_shows_what_it_gives(name):
    assert doc_examples.run(DOCSTRINGS[name], name) == ""


@pytest.mark.parametrize("page", sorted(doc_examples.page_blocks()))
def test_every_page_example_shows_what_it_gives(page):
    assert doc_examples.run(doc_examples.page_blocks()[page], page, {}) == ""
