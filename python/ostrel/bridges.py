"""Ostrel's words where Python users already are.

``BitGenerator`` plugs into NumPy (``numpy.random.Generator``, ``RandomState``,
and so SciPy's and pandas' ``random_state=``); ``Random`` is a
``random.Random`` in the way ``random.SystemRandom`` is one. Both draw from the
library's batch word pipeline: fresh kernel entropy for every refill, hashed
with BLAKE2s by the fastest kernel of the CPU.

Neither has a seed or a state that could replay its output: the constructors
take no seed, ``state`` names the bit generator and holds nothing else,
``spawn`` makes new independent bit generators, and pickling makes a fresh,
independent one on unpickling (as pickling a ``Random`` of the standard
library's ``SystemRandom`` kind would).
"""

from __future__ import annotations

import ctypes
import operator
import random as _random
from collections import namedtuple
from typing import Any, NoReturn

import numpy as np

from . import _bridges

_NO_SEED = ("ostrel.BitGenerator takes no seed: its words come from fresh kernel entropy "
            "and cannot be replayed")
_NO_STATE = "ostrel.BitGenerator has no state to set: its words cannot be replayed"

_Interface = namedtuple("_Interface", ["state_address", "state", "next_uint64", "next_uint32", "next_double",
                                       "bit_generator"])


class BitGenerator(np.random.BitGenerator):
    """A NumPy bit generator on Ostrel's words.

    Use it as any NumPy bit generator: ``numpy.random.Generator(BitGenerator())``
    (or ``ostrel.Generator()``), ``numpy.random.RandomState(BitGenerator())``.
    Words are buffered 2048 at a time, each refill from a fresh entropy read;
    ``next_double`` is the top 53 bits of a word times 2**-53, in [0, 1), and
    ``next_uint32`` hands out both halves of a word before drawing the next.
    A forked child never hands out words its parent buffered.

    There is no seed: passing one raises ``TypeError``.
    """

    def __init__(self, seed: None = None) -> None:
        if seed is not None:
            raise TypeError(_NO_SEED)
        super().__init__()  # the lock
        self._ostrel_capsule = _bridges.new_bitgen()

    @property
    def capsule(self) -> Any:  # type: ignore[override]
        """The PyCapsule "BitGenerator" around the bitgen_t that NumPy calls."""
        return self._ostrel_capsule

    @property
    def state(self) -> dict[str, Any]:
        """A dict naming the bit generator, and nothing that could replay it."""
        return {"bit_generator": "ostrel.BitGenerator"}

    @state.setter
    def state(self, value: object) -> NoReturn:
        raise NotImplementedError(_NO_STATE)

    @property
    def seed_seq(self) -> NoReturn:
        """There is none: raises ``AttributeError``."""
        raise AttributeError(_NO_SEED)

    def random_raw(self, size: Any = None, output: bool = True) -> Any:
        """Raw 64-bit words: one int for ``size=None``, else a uint64 array of that shape.
        With ``output=False`` the words are drawn and dropped, and None returned."""
        count = 1 if size is None else int(np.prod(size, dtype=np.int64))
        with self.lock:
            if not output:
                _bridges.discard(self._ostrel_capsule, count)
                return None
            out = np.empty(1 if size is None else size, dtype=np.uint64)
            _bridges.fill_raw(self._ostrel_capsule, out)
        return int(out[0]) if size is None else out

    def spawn(self, n_children: int) -> list[BitGenerator]:
        """``n_children`` new, independent bit generators."""
        n = operator.index(n_children)
        if n < 0:
            raise ValueError("n_children must be non-negative")
        return [type(self)() for _ in range(n)]

    def __reduce__(self) -> tuple[Any, ...]:
        # Unpickling makes a fresh, independent bit generator: there is no state to carry.
        return (type(self), ())

    def __getstate__(self) -> None:
        return None

    def __setstate__(self, state: object) -> None:
        pass

    @property
    def ctypes(self) -> Any:
        """The ctypes interface NumPy's bit generators offer (for numba and the like)."""
        state, u64, u32, dbl, bitgen = _bridges.addresses(self._ostrel_capsule)
        return _Interface(
            state, ctypes.c_void_p(state),
            ctypes.cast(u64, ctypes.CFUNCTYPE(ctypes.c_uint64, ctypes.c_void_p)),
            ctypes.cast(u32, ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p)),
            ctypes.cast(dbl, ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_void_p)),
            ctypes.c_void_p(bitgen))

    @property
    def cffi(self) -> NoReturn:
        """Not offered: use ``ctypes``."""
        raise NotImplementedError("ostrel.BitGenerator offers the ctypes interface, not cffi")

    def _benchmark(self, cnt: int, method: str = "uint64") -> None:
        # NumPy's own benchmark helper would read the base class's empty bitgen_t.
        if method not in ("uint64", "double"):
            raise ValueError("Unknown method")
        self.random_raw(cnt, output=False)


def Generator() -> np.random.Generator:
    """``numpy.random.Generator(ostrel.BitGenerator())``: all of NumPy's random API
    on Ostrel's words."""
    return np.random.Generator(BitGenerator())


class Random(_bridges.RandomBase):  # type: ignore[misc]
    """``random.Random`` on Ostrel's words, in the way ``random.SystemRandom`` is one.

    ``random()`` is in [0, 1) with 53 random bits (unlike ``ostrel.random()``,
    which may return 1.0); ``getrandbits(k)`` and ``randbytes(n)`` come from whole
    64-bit words. Every other method of ``random.Random`` (``choices``,
    ``randrange``, ``shuffle``, ``sample``, ``gauss``, ...) works on top of them.
    ``seed()`` does nothing; ``getstate()`` and ``setstate()`` raise
    ``NotImplementedError``: there is no state to save or restore.
    """

    def seed(self, a: object = None, version: int = 2) -> None:
        """Does nothing: there is no seed."""
        return None

    def getstate(self) -> NoReturn:
        """Raises ``NotImplementedError``: there is no state."""
        raise NotImplementedError("ostrel.Random has no state: its words cannot be replayed")

    def setstate(self, state: object) -> NoReturn:
        """Raises ``NotImplementedError``: there is no state."""
        raise NotImplementedError("ostrel.Random has no state: its words cannot be replayed")

    def __reduce__(self) -> tuple[Any, ...]:
        # A fresh instance on unpickling, as for the other objects with nothing to replay.
        return (type(self), ())
