"""Ostrel's words for NumPy and the standard library (private: use ostrel.BitGenerator and ostrel.Random)."""

import random
from collections.abc import Callable
from typing import Any

class RandomBase(random.Random):
    def random(self) -> float:
        """A float in [0, 1) with 53 random bits: the top 53 bits of a word times 2**-53."""
    def getrandbits(self, k: int, /) -> int:
        """A non-negative int of ``k`` random bits, from whole 64-bit words.
        ValueError "number of bits must be non-negative"."""
    def randbytes(self, n: int, /) -> bytes:
        """``n`` random bytes, from whole 64-bit words. ValueError "negative argument not allowed"."""

def new_bitgen() -> Any:
    """A new capsule "BitGenerator" around NumPy's bitgen_t, with words of its own."""

def fill_raw(capsule: Any, out: Any, /) -> None:
    """Fills a writable contiguous buffer of 8-byte items with words."""

def discard(capsule: Any, n: int, /) -> None:
    """Draws ``n`` words and drops them."""

def fill_words(out: Any, /) -> None:
    """Fills a writable contiguous buffer of 8-byte items with stream words under a fresh key."""

def random_alias(function: Callable[[], float], default_rng: Callable[..., Any], /) -> Any:
    """The type ``ostrel.random``: calling it calls ``function`` (a fast-call builtin), and it
    carries ``default_rng``, where Dask looks for it."""

def addresses(capsule: Any, /) -> tuple[int, int, int, int, int]:
    """The state, next_uint64, next_uint32, next_double and bitgen_t addresses (for ctypes)."""
