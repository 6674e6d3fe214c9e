"""The reference covers every public name: each function, class and method the stubs
and the bridges declare has an entry with Parameters (when it takes any) and an
example, and every example of the reference and the pages shows what it gives. The
names come from walking the stubs, so a name without them fails by name; the bridges'
classes are walked as Python sees them, every public member of theirs included.

The built pages are then read in headless Chromium (the browser of test_site.py): each
public member of the bridges' classes is on its class's page, with Parameters and an
example, in its "On this page" navigation, and no reference page shows a private name.
The facts the entries state about NumPy's code (which methods draw through a bulk
method, which keep NumPy's spare normal) are checked against NumPy here."""

import inspect
import os
import re
import sys

import numpy as np
import pytest
from test_site import SITE, open_at

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
sys.path.insert(0, os.path.join(DOCS, "_ext"))

import bridge_methods  # noqa: E402
import doc_examples  # noqa: E402
import stub_api  # noqa: E402

import ostrel  # noqa: E402
from ostrel import _bridges  # noqa: E402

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


def takes_parameters(entry):
    """Whether the entry's signature names any parameter but self (and the markers / and *)."""
    text = entry.signatures[0] if entry.signatures else "()"
    inside = text[text.index("(") + 1 : text.rindex(")")]
    names = [p.strip() for p in inside.split(",") if p.strip() not in ("", "/", "*", "self")]
    return bool(names)


CALLABLES = dict(callables())
BRIDGES = ("Generator", "RandomState", "BitGenerator", "Random")


def public_members(name):
    """The public members of ostrel.`name`, as Python sees them (inherited ones included)."""
    return sorted(n for n in dir(getattr(ostrel, name)) if not n.startswith("_"))


def takes_arguments(cls, name):
    """Whether ostrel.cls.name is a method that takes an argument (self aside)."""
    value = getattr(getattr(ostrel, cls), name)
    if not callable(value):
        return False
    return any(p.name != "self" for p in inspect.signature(value).parameters.values())


BRIDGE_MEMBERS = [(cls, name) for cls in BRIDGES for name in public_members(cls)]
ENTRIES = {
    (entry.name, member.name): member
    for module, entries in stub_api.documented_modules()
    if module == "ostrel"
    for entry in entries
    if entry.name in BRIDGES
    for member in entry.members
}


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


@pytest.mark.parametrize(("cls", "name"), BRIDGE_MEMBERS, ids=[f"{c}.{n}" for c, n in BRIDGE_MEMBERS])
def test_every_public_member_of_the_bridges_has_its_own_entry(cls, name):
    # Inherited members too: NumPy's and the standard library's methods are on the page
    # with Parameters and an example of their own, not as a link to another site.
    assert (cls, name) in ENTRIES, f"ostrel.{cls}.{name}: no entry"
    doc = inspect.cleandoc(ENTRIES[cls, name].doc or "")
    assert "\nExamples\n--------\n" in doc and doc_examples.count(doc) > 0, f"ostrel.{cls}.{name}: no example"
    if takes_arguments(cls, name):
        assert "\nParameters\n----------\n" in doc, f"ostrel.{cls}.{name}: no Parameters section"
    assert "page <https://" in doc, f"ostrel.{cls}.{name}: no link to NumPy's or the standard library's page"


def bulk_methods():
    """ostrel.Generator's methods with a bulk path, read here as test_generator_bulk.py reads them."""
    methods = vars(ostrel.Generator).items()
    return {
        name
        for name, v in methods
        if type(v) is _bridges.bulk_method_type and (v.bulk is not None or v.path is not None)
    }


@pytest.mark.parametrize("name", public_members("Generator"))
def test_each_generator_entry_says_whether_the_method_is_filled_in_bulk(name):
    doc = ENTRIES["Generator", name].doc
    if name in bulk_methods():
        assert f"Filled in bulk from {_bridges.bulk_threshold()} values on" in doc, name
        assert "nothing in bulk" not in doc, name
    else:
        assert "Filled in bulk" not in doc, name


# A large call of each of NumPy's own methods that an entry says draws through a bulk method.
THROUGH_CALLS = {
    ("choice", "integers"): lambda g: g.choice(10, 4096),
    ("choice", "random"): lambda g: g.choice(3, 4096, p=[0.2, 0.3, 0.5]),
    ("multivariate_normal", "standard_normal"): lambda g: g.multivariate_normal([0.0, 0.0], np.eye(2), 4096),
}


def test_the_methods_said_to_draw_through_a_bulk_method_do():
    claimed = {(m, t) for m, through in bridge_methods.GENERATOR_DRAWS_THROUGH.items() for t in through}
    assert claimed == set(THROUGH_CALLS)
    g = ostrel.Generator()
    for (method, through), call in THROUGH_CALLS.items():
        before = _bridges.bulk_counts()[through]
        call(g)
        assert _bridges.bulk_counts()[through] == before + 1, (method, through)


# A call of one value of each law of RandomState (the same code in ostrel.RandomState).
RANDOM_STATE_CALLS = {
    "beta": lambda r: r.beta(2.0, 3.0),
    "binomial": lambda r: r.binomial(100, 0.3),
    "bytes": lambda r: r.bytes(1),
    "chisquare": lambda r: r.chisquare(3.0),
    "choice": lambda r: r.choice(10),
    "dirichlet": lambda r: r.dirichlet([1.0, 2.0, 3.0]),
    "exponential": lambda r: r.exponential(),
    "f": lambda r: r.f(3.0, 4.0),
    "gamma": lambda r: r.gamma(2.0),
    "geometric": lambda r: r.geometric(0.3),
    "gumbel": lambda r: r.gumbel(),
    "hypergeometric": lambda r: r.hypergeometric(50, 50, 30),
    "laplace": lambda r: r.laplace(),
    "logistic": lambda r: r.logistic(),
    "lognormal": lambda r: r.lognormal(),
    "logseries": lambda r: r.logseries(0.5),
    "multinomial": lambda r: r.multinomial(10, [0.5, 0.5]),
    "multivariate_normal": lambda r: r.multivariate_normal([0.0, 0.0, 0.0], np.eye(3)),
    "negative_binomial": lambda r: r.negative_binomial(3, 0.5),
    "noncentral_chisquare": lambda r: r.noncentral_chisquare(3.0, 1.0),
    "noncentral_f": lambda r: r.noncentral_f(3.0, 4.0, 1.0),
    "normal": lambda r: r.normal(),
    "pareto": lambda r: r.pareto(3.0),
    "permutation": lambda r: r.permutation(6),
    "poisson": lambda r: r.poisson(40.0),
    "power": lambda r: r.power(3.0),
    "rand": lambda r: r.rand(),
    "randint": lambda r: r.randint(0, 9),
    "randn": lambda r: r.randn(),
    "random": lambda r: r.random(),
    "random_integers": lambda r: r.randint(1, 10),  # what the deprecated method calls
    "random_sample": lambda r: r.random_sample(),
    "rayleigh": lambda r: r.rayleigh(),
    "shuffle": lambda r: r.shuffle(np.arange(6)),
    "standard_cauchy": lambda r: r.standard_cauchy(),
    "standard_exponential": lambda r: r.standard_exponential(),
    "standard_gamma": lambda r: r.standard_gamma(2.0),
    "standard_normal": lambda r: r.standard_normal(),
    "standard_t": lambda r: r.standard_t(5.0),
    "tomaxint": lambda r: r.tomaxint(),
    "triangular": lambda r: r.triangular(0.0, 1.0, 2.0),
    "uniform": lambda r: r.uniform(),
    "vonmises": lambda r: r.vonmises(0.0, 1.0),
    "wald": lambda r: r.wald(1.0, 1.0),
    "weibull": lambda r: r.weibull(2.0),
    "zipf": lambda r: r.zipf(2.0),
}


def test_the_random_state_methods_said_to_keep_a_spare_normal_draw_through_it():
    # NumPy's own RandomState, seeded, runs the same legacy code as ostrel.RandomState
    # and shows its spare: a planted one that changes was drawn through.
    assert set(RANDOM_STATE_CALLS) == set(public_members("RandomState")) - {"seed", "get_state", "set_state"}
    through = set()
    for name, call in RANDOM_STATE_CALLS.items():
        for seed in range(10):
            r = np.random.RandomState(seed)
            r.set_state({**r.get_state(legacy=False), "has_gauss": 1, "gauss": 12345.0})
            call(r)
            if r.get_state(legacy=False)["gauss"] != 12345.0 or not r.get_state(legacy=False)["has_gauss"]:
                through.add(name)
    assert through == bridge_methods.RANDOM_STATE_PAIRED_NORMALS


@pytest.mark.parametrize("name", sorted(DOCSTRINGS))
def test_every_reference_example_shows_what_it_gives(name):
    assert doc_examples.run(DOCSTRINGS[name], name) == ""


@pytest.mark.parametrize("page", sorted(doc_examples.page_blocks()))
def test_every_page_example_shows_what_it_gives(page):
    assert doc_examples.run(doc_examples.page_blocks()[page], page, {}) == ""


# What the page shows of a member: its block, and the headings inside it.
READ_MEMBERS = """
return Array.from(document.querySelectorAll('dl.py.method, dl.py.property, dl.py.attribute')).map((dl) => {
  const dt = dl.querySelector(':scope > dt');
  const dd = dl.querySelector(':scope > dd');
  return {
    id: dt.id,
    fields: Array.from(dd.querySelectorAll(':scope > dl.field-list > dt')).map((e) => e.textContent.trim()),
    rubrics: Array.from(dd.querySelectorAll(':scope > p.rubric')).map((e) => e.textContent.trim()),
    examples: Array.from(dd.querySelectorAll(':scope > div pre'))
      .map((e) => e.textContent).filter((t) => t.includes('>>>')).length,
    text: dd.textContent,
  };
});
"""
TOC = "return Array.from(document.querySelectorAll('#pst-page-toc-nav a')).map((a) => a.getAttribute('href'));"
# Every text of the page but its scripts and styles, hidden parts (the collapsed navigation) included.
PAGE_TEXT = """
const body = document.body.cloneNode(true);
body.querySelectorAll('script, style, noscript').forEach((e) => e.remove());
return body.textContent;
"""


@pytest.mark.parametrize("cls", BRIDGES)
def test_each_bridge_page_shows_every_public_member_with_parameters_and_an_example(browser, cls):
    open_at(browser, f"api/ostrel.{cls}.html", 1280)
    shown = {m["id"].removeprefix(f"ostrel.{cls}."): m for m in browser.execute_script(READ_MEMBERS)}
    assert sorted(shown) == public_members(cls)
    toc = set(browser.execute_script(TOC))
    for name, block in shown.items():
        assert f"#ostrel.{cls}.{name}" in toc, f"{cls}.{name}: not in On this page"
        assert "Examples" in block["rubrics"] and block["examples"] > 0, f"{cls}.{name}: no example"
        if takes_arguments(cls, name):
            assert "Parameters:" in block["fields"], f"{cls}.{name}: no Parameters"
        assert "page" in block["text"] and "for the whole story" in block["text"], f"{cls}.{name}: no link"
    if cls == "Generator":
        for name, block in shown.items():
            assert ("Filled in bulk" in block["text"]) == (name in bulk_methods()), name


# A private name: an identifier that starts with one underscore (dunders are public), alone
# or after a dot. The extension module ostrel._c_core is the one users may import by name.
PRIVATE = re.compile(r"(?<![\w])(?:[A-Za-z]\w*\.)*_(?!_)\w+")
PUBLIC_BY_NAME = {"ostrel._c_core", "_c_core"}


def test_no_reference_page_shows_a_private_name(browser):
    pages = sorted(p for p in os.listdir(os.path.join(SITE, "api")) if p.endswith(".html"))
    assert {f"ostrel.{cls}.html" for cls in BRIDGES} <= set(pages)
    found = {}
    for page in pages:
        open_at(browser, f"api/{page}", 1280)
        names = set(PRIVATE.findall(browser.execute_script(PAGE_TEXT))) - PUBLIC_BY_NAME
        if names:
            found[page] = sorted(names)
    assert found == {}
