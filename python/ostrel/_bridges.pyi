"""Ostrel's words for NumPy and the standard library (private: use ostrel.BitGenerator and ostrel.Random)."""

import random
from collections.abc import Callable
from typing import Any, final

class RandomBase(random.Random):
    def random(self) -> float:
        """A float in [0, 1) with 53 random bits: the top 53 bits of a word times 2**-53."""
    def getrandbits(self, k: int, /) -> int:
        """A non-negative int of ``k`` random bits, from whole 64-bit words.
        ValueError "number of bits must be non-negative"."""
    def randbytes(self, n: int, /) -> bytes:
        """``n`` random bytes, from whole 64-bit words. ValueError "negative argument not allowed"."""

def new_bitgen(lock: Any, /) -> Any:
    """A new capsule "BitGenerator" around NumPy's bitgen_t, with words of its own."""

def fill_raw(capsule: Any, out: Any, /) -> None:
    """Fills a writable contiguous buffer of 8-byte items with words."""

def discard(capsule: Any, n: int, /) -> None:
    """Draws ``n`` words and drops them."""

def fill_words(out: Any, /) -> None:
    """Fills a writable contiguous buffer of 8-byte items with stream words under a fresh key."""

def draw(out: Any, law: str, a: float, b: float, /) -> None:
    """Fills a native float64 or float32 array with values of the law named as the method
    of ``ostrel.Generator`` that draws it: "random" (unit), "uniform" (a + b U),
    "standard_normal", "normal" (a + b Z), "standard_exponential" or "exponential" (b E),
    from the stream under a fresh key, over the threads set."""

def draw_integers(out: Any, low: int, span_minus_1: int, /) -> None:
    """Fills a native integer array with low + an integer uniform in [0, span_minus_1]
    (both modulo 2**64, cut to the element's width), from the stream under a fresh key;
    a bool array too, where the values must lie in [0, 1] (ValueError otherwise)."""

def shuffle(array: Any, law: str, /) -> None:
    """Shuffles a C-contiguous array along its first axis under a fresh key."""

def stream_bytes(n: int, /) -> bytes:
    """``n`` bytes of the stream under a fresh key. ValueError "negative argument not allowed"."""

def random_alias(function: Callable[[], float], default_rng: Callable[..., Any], /) -> Any:
    """The type ``ostrel.random``: calling it calls ``function`` (a fast-call builtin), and it
    carries ``default_rng``, where Dask looks for it."""

def addresses(capsule: Any, /) -> tuple[int, int, int, int, int]:
    """The state, next_uint64, next_uint32, next_double and bitgen_t addresses (for ctypes)."""

def refusals(capsule: Any, /) -> int:
    """How many refills of the capsule the kernel refused."""

def check_refusals(capsule: Any, count: int, /) -> None:
    """None while ``refusals(capsule) == count``, else raises the last refusal's ``OSError``."""

def stream_kernels() -> tuple[tuple[str, str, bool], ...]:
    """``(name, primitive, supported)`` of every stream kernel built in, in the order of
    preference: new stream keys are made for the first one this CPU supports."""

def stream_kernel() -> tuple[str, str]:
    """``(name, primitive)`` of the kernel new stream keys are made for."""

def _add_chain(n: int, /) -> int:
    """Nanoseconds that ``n`` dependent adds take (one a cycle: ``n`` over it is the clock
    in GHz), the benchmarks' probe of the clock a call leaves behind."""

def use_stream_kernel(name: str, /) -> None:
    """New stream keys are made for that kernel from now on (tests and benchmarks run each
    in turn). ValueError for a name unknown or not supported by this CPU."""

@final
class bulk_method_type:
    """A method of ``ostrel.Generator``: NumPy's own (its ``__wrapped__``) for a call asking
    for fewer values than ``bulk_threshold()``, the bulk path for a larger one; without a
    bulk path, always NumPy's own. A self that is no NumPy ``Generator`` raises
    ``TypeError``."""

    @property
    def __wrapped__(self) -> Callable[..., Any]: ...
    @property
    def bulk(self) -> Callable[..., Any] | None: ...
    @property
    def __objclass__(self) -> type: ...
    @property
    def __name__(self) -> str: ...  # type: ignore[override]
    @property
    def __qualname__(self) -> str: ...  # type: ignore[override]
    def __call__(self, *args: Any, **kwargs: Any) -> Any: ...
    def __get__(self, instance: object, owner: type | None = None, /) -> Any: ...

def bulk_method(
    numpy_method: Callable[..., Any],
    bulk: Callable[..., Any] | None,
    names: tuple[str, ...],
    count: str | None,
    out: str | None,
    /,
) -> bulk_method_type:
    """A method of ``ostrel.Generator``: ``names`` are its parameters after self, ``count``
    the one that says how many values a call asks for, ``out`` that of its output array.
    With ``bulk`` None (and ``()``, None, None), it only checks self."""

def bulk_counts() -> dict[str, int]:
    """How many calls drew in bulk, by law (named as ``ostrel.Generator``'s method)."""

def small_counts() -> dict[str, int]:
    """How many scalar calls (size None) were drawn in C, by law."""

def bulk_threshold(n: int | None = None, /) -> int:
    """The fewest values a call draws in bulk, after setting it to ``n`` (at least 1) when given."""
