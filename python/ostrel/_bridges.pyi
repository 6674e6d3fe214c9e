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

def draw(out: Any, law: int, a: float, b: float, /) -> None:
    """Fills a native float64 or float32 array with values of law 0 (unit), 1 (a + b U),
    2 (standard normal), 3 (a + b Z), 4 (standard exponential) or 5 (b E), from the
    stream under a fresh key, over the threads set."""

def draw_integers(out: Any, low: int, span_minus_1: int, /) -> None:
    """Fills a native integer array with low + an integer uniform in [0, span_minus_1]
    (both modulo 2**64, cut to the element's width), from the stream under a fresh key."""

def stream_bytes(n: int, /) -> bytes:
    """``n`` bytes of the stream under a fresh key. ValueError "negative argument not allowed"."""

def random_alias(function: Callable[[], float], default_rng: Callable[..., Any], /) -> Any:
    """The type ``ostrel.random``: calling it calls ``function`` (a fast-call builtin), and it
    carries ``default_rng``, where Dask looks for it."""

def addresses(capsule: Any, /) -> tuple[int, int, int, int, int]:
    """The state, next_uint64, next_uint32, next_double and bitgen_t addresses (for ctypes)."""

def stream_kernels() -> tuple[tuple[str, str, bool], ...]:
    """``(name, primitive, supported)`` of every stream kernel built in, in the order of
    preference: new stream keys are made for the first one this CPU supports."""

def stream_kernel() -> tuple[str, str]:
    """``(name, primitive)`` of the kernel new stream keys are made for."""

def use_stream_kernel(name: str, /) -> None:
    """New stream keys are made for that kernel from now on (tests and benchmarks run each
    in turn). ValueError for a name unknown or not supported by this CPU."""
