"""Places where inline code may wrap: a ``<wbr>`` after each dot or slash that joins
the parts of a dotted name or a path (``ostrel.integrations.<wbr>TorchGenerator``), so
that a long name in a title, a button or a sentence wraps between its parts on a
phone, where it would otherwise run past its box. Copied or searched, the text is the
same (a ``<wbr>`` is no character). A table header's code is left whole: a header
keeps its words on one line each.
"""

from __future__ import annotations

import re

from docutils import nodes
from sphinx.transforms import SphinxTransform

# After "." or "/" between a name (or a call's closing bracket) and a name: not in
# numbers (0.5), ellipses or a leading "./".
BREAK = re.compile(r"(?<=[\w)\]][./])(?=[A-Za-z_])")


class wbr(nodes.Inline, nodes.Element):
    """A line-break opportunity: ``<wbr>`` in HTML, nothing in text."""


def in_table_header(node: nodes.Node) -> bool:
    while node.parent is not None:
        node = node.parent
        if isinstance(node, nodes.thead):
            return True
    return False


class BreakInlineCode(SphinxTransform):
    # Before the doctree-read event (880), where the titles are taken for the
    # navigation, the prev/next buttons and the breadcrumbs.
    default_priority = 800

    def apply(self) -> None:
        for literal in list(self.document.findall(nodes.literal)):
            # Keyboard keys and highlighted code are rendered from their text alone.
            if "kbd" in literal["classes"] or literal.get("language") or in_table_header(literal):
                continue
            for text in list(literal.findall(nodes.Text)):
                head, *rest = BREAK.split(str(text))
                if rest:
                    parts: list[nodes.Node] = [nodes.Text(head)]
                    for part in rest:
                        parts += [wbr(), nodes.Text(part)]
                    text.parent.replace(text, parts)


def visit_wbr_html(self, _node: wbr) -> None:
    self.body.append("<wbr>")
    raise nodes.SkipNode


def skip(_self, _node: wbr) -> None:
    raise nodes.SkipNode


def setup(app):
    app.add_node(
        wbr,
        html=(visit_wbr_html, None),
        **{builder: (skip, None) for builder in ("latex", "text", "man", "texinfo")},
    )
    app.add_transform(BreakInlineCode)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
