# The package re-exports every public name of the extension (see _c_core/__init__.pyi),
# but for `random`, which is also a namespace here (see _RandomFunction).
# ruff: noqa: E402  (random is declared before the star import that would otherwise define it)
import numpy as _np
from numpy import arange as arange

class _RandomFunction:
    """The type of ``ostrel.random``: the extension's ``random()``, which is also the
    namespace where Dask finds ``default_rng``."""

    def __call__(self) -> float:
        """A float in [0, 1] from the module's shared generator (1.0 itself with
        probability 2**-54)."""
    @staticmethod
    def default_rng(seed: object = None) -> _np.random.Generator:
        """NumPy's ``default_rng`` for Ostrel's words (see ``ostrel.bridges.default_rng``)."""

random: _RandomFunction

from . import _c_core as _c_core
from ._c_core import *  # type: ignore[assignment]  # all but random, declared above
from ._c_core import __algorithm__ as __algorithm__
from ._c_core import __version__ as __version__
from .bridges import BitGenerator as BitGenerator
from .bridges import Generator as Generator
from .bridges import Random as Random
from .bridges import RandomState as RandomState

def set_threads(n: int) -> None:
    """Let fills of at least 2**15 words use up to ``n`` threads (1 to 256), started and
    joined within each call; the values are the same as with one. Default 1, or
    ``OSTREL_THREADS`` at import. ValueError outside 1 to 256."""

def get_threads() -> int:
    """How many threads a large fill may use."""
