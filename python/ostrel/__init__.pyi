# The package re-exports every public name of the extension (see _c_core/__init__.pyi),
# but for `random`, which is also a namespace here (see _RandomFunction).
# ruff: noqa: E402  (random is declared before the star import that would otherwise define it)
import numpy as _np
from numpy import arange as arange

class _RandomFunction:
    """A float in [0, 1] from the module's shared generator.

    ``ostrel.random()`` is the extension's ``random()`` (the same call, at the same
    cost). It also carries ``default_rng`` (``ostrel.default_rng``): Dask finds a bit
    generator's ``default_rng`` as ``<package>.random.default_rng``, so this is where
    it finds Ostrel's, and ``from ostrel.random import default_rng`` works as NumPy's
    ``from numpy.random import default_rng`` does.

    Notes
    -----
    1.0 itself comes out with probability 2**-54; the last mantissa bit is a
    rounding, not a random bit (for bits, use ``random_uint64``).

    Examples
    --------
    >>> 0.0 <= ostrel.random() <= 1.0
    True
    >>> from ostrel.random import default_rng
    >>> default_rng is ostrel.default_rng
    True
    """

    def __call__(self) -> float: ...
    @staticmethod
    def default_rng(seed: object = None) -> _np.random.Generator:
        """NumPy's ``default_rng`` for Ostrel's words: ``ostrel.default_rng`` itself.

        Parameters
        ----------
        seed : None, BitGenerator, numpy.random.Generator or numpy.random.SeedSequence, optional
            As ``ostrel.default_rng`` takes it (an int raises ``TypeError``).

        Returns
        -------
        numpy.random.Generator

        Examples
        --------
        >>> ostrel.random.default_rng().random(2).shape
        (2,)
        """

random: _RandomFunction

from . import _c_core as _c_core
from ._c_core import *  # type: ignore[assignment]  # all but random, declared above
from ._c_core import __algorithm__ as __algorithm__
from ._c_core import __version__ as __version__
from .bridges import BitGenerator as BitGenerator
from .bridges import Generator as Generator
from .bridges import Random as Random
from .bridges import RandomState as RandomState
from .bridges import default_rng as default_rng

def set_threads(n: int) -> None:
    """Lets large fills use up to ``n`` threads.

    Parameters
    ----------
    n : int
        1 to 256. The default, 1, starts no thread; ``OSTREL_THREADS`` in the
        environment sets it at import.

    Raises
    ------
    ValueError
        "threads must be between 1 and 256, got ...".

    Notes
    -----
    Fills of 2**15 words or more (``random_batch``, ``random_uint64_batch``,
    ``random_array``, cache refills, the stream's long fills and
    ``ostrel.Generator``'s bulk paths) are split over threads started for the call and
    joined before it returns. The published formula's values are the same on any
    number of threads; the stream's bulk draws are fresh at every call anyway.

    Examples
    --------
    >>> ostrel.set_threads(2)
    >>> ostrel.get_threads()
    2
    >>> ostrel.set_threads(1)
    """

def get_threads() -> int:
    """How many threads a large fill may use (see ``set_threads``).

    Returns
    -------
    int

    Examples
    --------
    >>> ostrel.get_threads()
    1
    """
