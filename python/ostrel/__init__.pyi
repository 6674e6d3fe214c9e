# The package re-exports every public name of the extension (see _c_core/__init__.pyi).
from . import _c_core as _c_core
from ._c_core import *
from ._c_core import __algorithm__ as __algorithm__
from ._c_core import __version__ as __version__
from .bridges import BitGenerator as BitGenerator
from .bridges import Generator as Generator
from .bridges import Random as Random

def set_threads(n: int) -> None:
    """Let fills of at least 2**15 words use up to ``n`` threads (1 to 256), started and
    joined within each call; the values are the same as with one. Default 1, or
    ``OSTREL_THREADS`` at import. ValueError outside 1 to 256."""

def get_threads() -> int:
    """How many threads a large fill may use."""
