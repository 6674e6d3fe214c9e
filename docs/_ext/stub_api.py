"""The API reference, written from the package's stubs and bridge source at every build.

The extension's own docstrings are its generated signatures, so the reference is
read where the words are written once: ``python/ostrel/_c_core/*.pyi`` (the
extension and its submodules), ``python/ostrel/__init__.pyi`` (what the package
adds) and ``python/ostrel/bridges.py`` (the NumPy and ``random`` bridges), each
docstring in NumPy's format (turned into reStructuredText by Sphinx's napoleon). The
bridges' classes have every public member of theirs documented: those they take from
NumPy and the standard library with the signatures of the code and the text of
``bridge_methods.py``. Each module gets a page of its functions, and each class a page
of its own, under ``api/`` (generated, not kept in the repository). No private name
reaches a page: private bases give way to their public ones, and private aliases in
signatures to what they stand for.
"""

from __future__ import annotations

import ast
import os
import re
from dataclasses import dataclass, field

import bridge_methods
from sphinx.ext.napoleon import Config
from sphinx.ext.napoleon.docstring import NumpyDocstring

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.dirname(HERE)
PACKAGE = os.path.join(os.path.dirname(DOCS), "python", "ostrel")

# (module users import, source, what the page says of it). The extension's public
# names are the package's own (``ostrel.X`` is ``ostrel._c_core.X``), so they are
# documented once, under the names users write.
MODULES = [
    ("ostrel", ["_c_core/__init__.pyi", "__init__.pyi", "bridges.py"], "The package."),
    ("ostrel.distributions", ["_c_core/distributions.pyi"], "The laws as free functions."),
    ("ostrel.arrays", ["_c_core/arrays.pyi"], "Arrays of draws."),
    ("ostrel.ai", ["_c_core/ai.pyi"], "Machine-learning helpers."),
    ("ostrel.integrations", ["_c_core/integrations.pyi"], "Adapters in the style of other frameworks' random APIs."),
    ("ostrel.cuda", ["_c_core/cuda.pyi"], "GPU availability."),
]
ALIASES = {
    "ostrel": "ostrel._c_core",
    "ostrel.distributions": "ostrel._c_core.distributions",
    "ostrel.arrays": "ostrel._c_core.arrays",
    "ostrel.ai": "ostrel._c_core.ai",
    "ostrel.integrations": "ostrel._c_core.integrations",
    "ostrel.cuda": "ostrel._c_core.cuda",
}
# Names of the bridge module that the package exports, and those users reach as ostrel.bridges.X.
BRIDGE_EXPORTS = {"BitGenerator", "Generator", "RandomState", "Random", "default_rng"}
# Sections rendered as text, not cross-references: the types name NumPy's and the
# standard library's classes, which this site does not document.
NAPOLEON = Config(napoleon_use_param=False, napoleon_use_rtype=False, napoleon_use_ivar=True)


def escape(text: str) -> str:
    """Prose as reStructuredText: ``literals`` kept, and a ``*`` or ``|`` outside them
    (``2**64``) taken literally."""
    parts = re.split(r"(``.+?``)", text)
    for i in range(0, len(parts), 2):
        parts[i] = re.sub(r"([*|])", r"\\\1", parts[i])
    return "".join(parts)


def rst(docstring: str) -> list[str]:
    """A docstring in NumPy's format as reStructuredText lines: the prose escaped, the
    examples (doctest blocks, taken literally) as they are."""
    lines, in_examples = [], False
    for line in docstring.splitlines():
        heading = line.strip()
        if heading in ("Examples", "Parameters", "Returns", "Raises", "Notes", "See Also", "Yields"):
            in_examples = heading == "Examples"
        lines.append(line if in_examples or line.lstrip().startswith(">>>") else escape(line))
    return "\n".join(NumpyDocstring("\n".join(lines), NAPOLEON).lines()).splitlines()


def body(docstring: str | None, indent: str) -> list[str]:
    """A docstring as the content of a directive."""
    if not docstring:
        return []
    return ["", *(indent + line if line.strip() else "" for line in rst(docstring)), ""]


@dataclass
class Entry:
    kind: str  # function, class, method, property, attribute, data
    name: str
    signatures: list[str] = field(default_factory=list)
    doc: str | None = None
    options: list[str] = field(default_factory=list)
    members: list[Entry] = field(default_factory=list)
    overloaded: bool = False
    group: str = ""  # the heading a class page shows it under
    bases: list[str] = field(default_factory=list)


def signature(node: ast.FunctionDef, drop_self: bool) -> str:
    args = node.args
    if drop_self and (args.posonlyargs or args.args):
        args = ast.arguments(
            posonlyargs=args.posonlyargs[1:] if args.posonlyargs else [],
            args=args.args if args.posonlyargs else args.args[1:],
            vararg=args.vararg,
            kwonlyargs=args.kwonlyargs,
            kw_defaults=args.kw_defaults,
            kwarg=args.kwarg,
            defaults=args.defaults,
        )
    returns = f" -> {ast.unparse(node.returns)}" if node.returns is not None and node.name != "__init__" else ""
    return f"{node.name}({ast.unparse(args)}){returns}"


def decorators(node: ast.FunctionDef) -> set[str]:
    return {ast.unparse(d) for d in node.decorator_list}


def public(name: str) -> bool:
    return not name.startswith("_")


def members_of(cls: ast.ClassDef) -> list[Entry]:
    found: dict[str, Entry] = {}
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            marks = decorators(node)
            if not public(node.name):
                continue
            if any(m.endswith(".setter") for m in marks):
                continue
            if "property" in marks:
                found[node.name] = Entry("property", node.name, doc=ast.get_docstring(node))
                if node.returns is not None:
                    found[node.name].options.append(f":type: {ast.unparse(node.returns)}")
                continue
            entry = found.setdefault(node.name, Entry("method", node.name))
            overloaded = "overload" in marks
            # After overloads, the implementation's signature adds nothing (its docstring does).
            if overloaded or not entry.overloaded:
                entry.signatures.append(signature(node, "staticmethod" not in marks))
            entry.overloaded = entry.overloaded or overloaded
            entry.doc = entry.doc or ast.get_docstring(node)
            if "staticmethod" in marks:
                entry.options.append(":staticmethod:")
            if "classmethod" in marks:
                entry.options.append(":classmethod:")
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and public(node.target.id):
            found[node.target.id] = Entry(
                "attribute", node.target.id, options=[f":type: {ast.unparse(node.annotation)}"]
            )
    return list(found.values())


def private_aliases(tree: ast.Module) -> dict[str, str]:
    """{private name: what a page shows for it} of a source's module level: an alias its
    value, a type variable its name unprefixed, an imported module its own name."""
    found = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name):
            name = node.targets[0].id
            if not name.startswith("_"):
                continue
            value = node.value
            if isinstance(value, ast.Call) and ast.unparse(value.func).endswith("TypeVar"):
                found[name] = name.lstrip("_")
            elif isinstance(value, (ast.BinOp, ast.Subscript, ast.Name, ast.Attribute)):
                found[name] = ast.unparse(value)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            for alias in node.names:
                if alias.asname and alias.asname.startswith("_"):
                    found[alias.asname] = alias.name
    return found


def unaliased(text: str, aliases: dict[str, str]) -> str:
    for name, shown in aliases.items():
        text = re.sub(rf"(?<![\w.]){re.escape(name)}\b", shown, text)
    return text


def public_bases(node: ast.ClassDef, classes: dict[str, ast.ClassDef]) -> list[str]:
    """The bases a page names: a private base gives way to its own public bases (those
    of a class of the same source, or of a private module's stub beside it)."""
    bases: list[str] = []
    for base in (ast.unparse(b) for b in node.bases):
        module, _, name = base.rpartition(".")
        if not any(part.startswith("_") for part in base.split(".")):
            bases.append("numpy" + base[2:] if base.startswith("np.") else base)
        elif not module and base in classes:
            bases += public_bases(classes[base], classes)
        elif module.startswith("_") and os.path.exists(os.path.join(PACKAGE, module + ".pyi")):
            with open(os.path.join(PACKAGE, module + ".pyi")) as f:
                stub = {n.name: n for n in ast.parse(f.read()).body if isinstance(n, ast.ClassDef)}
            bases += public_bases(stub[name], stub)
        else:
            raise ValueError(f"{node.name}: no public base stands for {base}")
    return list(dict.fromkeys(bases))


def entries_of(path: str, only: set[str] | None = None) -> list[Entry]:
    with open(path) as f:
        tree = ast.parse(f.read())
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
    aliases = private_aliases(tree)
    found = entries_in(tree, classes, only)
    for entry in [*found, *(m for e in found for m in e.members)]:
        entry.signatures = [unaliased(sig, aliases) for sig in entry.signatures]
        entry.options = [unaliased(option, aliases) for option in entry.options]
    return found


def entries_in(tree: ast.Module, classes: dict[str, ast.ClassDef], only: set[str] | None) -> list[Entry]:
    found: dict[str, Entry] = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and public(node.name):
            if only is not None and node.name not in only:
                continue
            entry = found.setdefault(node.name, Entry("function", node.name))
            overloaded = "overload" in decorators(node)
            if overloaded or not entry.signatures or not entry.overloaded:
                entry.signatures.append(signature(node, False))
            entry.overloaded = entry.overloaded or overloaded
            entry.doc = entry.doc or ast.get_docstring(node)
        elif isinstance(node, ast.ClassDef) and public(node.name):
            if only is not None and node.name not in only:
                continue
            init = next((n for n in node.body if isinstance(n, ast.FunctionDef) and n.name == "__init__"), None)
            bases = public_bases(node, classes)
            entry = Entry("class", node.name, doc=ast.get_docstring(node), members=members_of(node))
            entry.signatures.append(
                signature(init, True).replace("__init__", node.name, 1) if init else f"{node.name}()"
            )
            entry.bases = bases
            found[node.name] = entry
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and public(node.target.id):
            annotation = ast.unparse(node.annotation)
            helper = classes.get(annotation)
            if helper is not None:  # a module attribute typed by a private class: a callable namespace
                call = next(n for n in helper.body if isinstance(n, ast.FunctionDef) and n.name == "__call__")
                entry = Entry("function", node.target.id, doc=ast.get_docstring(helper))
                entry.signatures.append(signature(call, True).replace("__call__", node.target.id, 1))
                found[node.target.id] = entry
                for member in members_of(helper):  # what the namespace carries: random.default_rng
                    if member.name == "__call__":
                        continue
                    qualified_name = f"{node.target.id}.{member.name}"
                    found[qualified_name] = Entry(
                        "function",
                        qualified_name,
                        [sig.replace(member.name, qualified_name, 1) for sig in member.signatures],
                        member.doc,
                    )
            else:
                found[node.target.id] = Entry("data", node.target.id, options=[f":type: {annotation}"])
    return list(found.values())


# Classes by bare name -> the full name their page documents (filled by write_pages), so
# that an annotation naming one in another module's stub links to it.
QUALIFIED: dict[str, str] = {}


def qualified(sig: str) -> str:
    """The signature with the classes its annotations name written in full (not its own name)."""
    name, paren, rest = sig.partition("(")
    return name + paren + re.sub(r"(?<![\w.])([A-Z]\w*)\b", lambda m: QUALIFIED.get(m.group(1), m.group(1)), rest)


def directive(entry: Entry, indent: str = "") -> list[str]:
    kind = {"function": "function", "method": "method", "property": "property", "attribute": "attribute"}.get(
        entry.kind, entry.kind
    )
    heads = [qualified(s) for s in entry.signatures] or [entry.name]
    lines = [f"{indent}.. py:{kind}:: {heads[0]}"]
    lines += [f"{indent}             {s}" for s in heads[1:]]
    lines += [f"{indent}   {o}" for o in entry.options]
    if entry.bases:  # first, as autodoc shows them
        lines += ["", f"{indent}   Bases: " + ", ".join(f"``{b}``" for b in entry.bases)]
    lines += body(entry.doc, indent + "   ")
    return lines


def module_page(module: str, summary: str, entries: list[Entry]) -> str:
    title = f"``{module}``"
    lines = [title, "=" * len(title), "", f".. py:module:: {module}", ""]
    lines += [summary, ""]
    if module in ALIASES:
        lines += [
            f"Its names are those of the extension module ``{ALIASES[module]}``: "
            f"``{module}.X`` is ``{ALIASES[module]}.X``.",
            "",
        ]
    classes = [e for e in entries if e.kind == "class"]
    if classes:
        lines += ["Classes", "-------", "", ".. toctree::", "   :maxdepth: 1", ""]
        lines += [f"   {module}.{c.name}" for c in classes]
        lines += [""]
    others = [e for e in entries if e.kind != "class"]
    if others:
        lines += ["Functions and values", "--------------------", ""]
        for entry in others:
            lines += directive(entry)
    return "\n".join(lines) + "\n"


def class_page(module: str, entry: Entry) -> str:
    title = f"``{module}.{entry.name}``"
    lines = [title, "=" * len(title), "", f".. py:currentmodule:: {module}", ""]
    lines += directive(Entry("class", entry.name, entry.signatures, entry.doc, entry.options, bases=entry.bases))
    group = ""
    for member in entry.members:
        if member.group != group:  # a heading over each group of related members
            group = member.group
            lines += ["", f"   .. rubric:: {group}", ""]
        lines += directive(member, "   ")
    return "\n".join(lines) + "\n"


def bridge_class(entry: Entry) -> Entry:
    """A class of the bridges with every public member of its own: bridges.py's
    entries where it documents them, bridge_methods.py's for the rest."""
    own = {m.name: m for m in entry.members}
    members = []
    for member in bridge_methods.class_members(entry.name, {n: (m.kind, m.doc or "") for n, m in own.items()}):
        if member.name in own:
            made = own[member.name]
            members.append(Entry(made.kind, made.name, made.signatures, member.doc, made.options, group=member.group))
        else:
            signatures = [member.signature] if member.signature else []
            members.append(Entry(member.kind, member.name, signatures, member.doc, group=member.group))
    note = bridge_methods.class_note(entry.name)
    doc = bridge_methods.add_note(entry.doc or "", note) if note else entry.doc
    return Entry(entry.kind, entry.name, entry.signatures, doc, entry.options, members, bases=entry.bases)


def documented_modules() -> list[tuple[str, list[Entry]]]:
    """(module, entries) of every page of the reference, as write_pages writes them."""
    bridges = os.path.join(PACKAGE, "bridges.py")
    pages = []
    for module, sources, _ in MODULES:
        by_name: dict[str, Entry] = {}
        for source in sources:  # a later source's name replaces an earlier one's (the package's `random`)
            path = os.path.join(PACKAGE, source)
            for e in entries_of(path, BRIDGE_EXPORTS if path == bridges else None):
                by_name[e.name] = bridge_class(e) if path == bridges and e.kind == "class" else e
        pages.append((module, list(by_name.values())))
    pages.append(("ostrel.bridges", [e for e in entries_of(bridges) if e.kind == "function"]))
    return pages


def write_pages(out_dir: str) -> list[str]:
    os.makedirs(out_dir, exist_ok=True)
    written = []

    def write(name: str, text: str) -> None:
        path = os.path.join(out_dir, f"{name}.rst")
        old = open(path).read() if os.path.exists(path) else None  # noqa: SIM115
        if old != text:  # unchanged pages keep their time, so Sphinx does not rebuild them
            with open(path, "w") as f:
                f.write(text)
        written.append(name)

    summaries = {module: summary for module, _, summary in MODULES}
    summaries["ostrel.bridges"] = "The NumPy and ``random`` bridges' module."
    pages = documented_modules()
    for module, entries in pages:
        QUALIFIED.update({e.name: f"{module}.{e.name}" for e in entries if e.kind == "class"})
    for module, entries in pages:
        write(module, module_page(module, summaries[module], entries))
        for entry in entries:
            if entry.kind == "class":
                write(f"{module}.{entry.name}", class_page(module, entry))
    index = [
        "API reference",
        "=============",
        "",
        "Every public name, in NumPy's docstring format. The examples start with ``import ostrel`` and",
        "``import numpy as np`` done; ``...`` in an output stands for values that differ at every run.",
        "",
        ".. toctree::",
        "   :maxdepth: 1",
        "",
    ]
    index += [f"   {module}" for module, _ in pages] + [""]
    write("index", "\n".join(index))
    for stale in set(os.listdir(out_dir)) - {f"{n}.rst" for n in written}:
        os.remove(os.path.join(out_dir, stale))
    return written


def check_examples(_app) -> None:
    """Runs every example of the reference and the pages: a failure is a warning."""
    import doc_examples
    from sphinx.util import logging

    log = logging.getLogger(__name__)
    for name, report in doc_examples.failures().items():
        log.warning("the example of %s does not show what it gives:\n%s", name, report)


def setup(app):
    app.connect("builder-inited", lambda app: write_pages(os.path.join(app.srcdir, "api")))
    app.connect("builder-inited", check_examples)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
