"""Ostrel's words for NumPy and the standard library (private: use ostrel.BitGenerator and ostrel.Random)."""

import random
from collections.abc import Callable
from typing import Any, Literal, TypedDict, final

class RandomBase(random.Random):
    def random(self) -> float:
        """A float in [0, 1) with 53 random bits: the top 53 bits of a word times 2**-53."""
    def getrandbits(self, k: int, /) -> int:
        """A non-negative int of ``k`` random bits, from whole 64-bit words.
        ValueError "number of bits must be non-negative"."""
    def randbytes(self, n: int, /) -> bytes:
        """``n`` random bytes, from whole 64-bit words. ValueError "negative argument not allowed"."""

@final
class Lock:
    """The reentrant lock of an ``ostrel.BitGenerator``, as ``threading.RLock`` behaves."""

    def acquire(self, blocking: bool = True, timeout: float = -1) -> bool: ...
    def release(self) -> None: ...
    def __enter__(self) -> bool: ...
    def __exit__(self, *args: object) -> None: ...
    def _is_owned(self) -> bool: ...

def new_bitgen(lock: Any, /) -> Any:
    """A new capsule "BitGenerator" around NumPy's bitgen_t, with words of its own."""

def fill_raw(capsule: Any, out: Any, /) -> None:
    """Fills a writable contiguous buffer of 8-byte items with words."""

def discard(capsule: Any, n: int, /) -> None:
    """Draws ``n`` words and drops them."""

def fill_words(out: Any, /) -> None:
    """Fills a writable contiguous buffer of 8-byte items with stream words under a fresh key."""

def shuffle(array: Any, method: str, generator: Any, /) -> bool:
    """Shuffles a C-contiguous array along its first axis: under a fresh key from the bulk
    threshold's items on, counted as a bulk call of ``method`` ("shuffle" or
    "permutation"), else from the generator's buffered words, counted as a buffered call.
    False, with nothing moved, where that generator has no buffered words of ours."""

def multinomial(out: Any, n: int, pvals: Any, /) -> bool:
    """Multinomial vectors of ``n`` trials with the probabilities ``pvals`` (1-d float64)
    into ``out`` (C-contiguous int64 zeros, ``len(pvals)`` a row) under a fresh key,
    counted as a bulk call of multinomial; False, with ``out`` untouched, where NumPy's
    method would refuse ``pvals``."""

def multivariate_hypergeometric(out: Any, colors: Any, nsample: int, /) -> bool:
    """Multivariate hypergeometric vectors of samples of ``nsample`` items from ``colors``
    (1-d int64 counts) into ``out`` (C-contiguous int64 zeros, ``len(colors)`` a row)
    under a fresh key, counted as a bulk call of multivariate_hypergeometric; False, with
    ``out`` untouched, where NumPy's method draws such vectors more cheaply."""

def sample(out: Any, n: int, ordered: bool, /) -> None:
    """``len(out)`` distinct values of ``[0, n)`` into ``out`` (a 1-d C-contiguous int64
    array), each set equally likely and, when ``ordered``, each order too, under a fresh
    key; counted as a bulk call of "choice"."""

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

def words_slot(cls: type, name: str, /) -> None:
    """Names the slot (of ``cls`` itself) where instances of ``cls`` keep their bit
    generator's capsule, which the small calls of the bulk methods draw from."""

def bind_random_methods(cls: type[RandomBase], /) -> None:
    """``RandomBase``'s C methods again, as methods of ``cls`` itself: the interpreter's
    fast call of a C method takes only an instance of the method's own class, so the
    class users make instances of carries its own."""

def _add_chain(n: int, /) -> int:
    """Nanoseconds that ``n`` dependent adds take (one a cycle: ``n`` over it is the clock
    in GHz), the benchmarks' probe of the clock a call leaves behind."""

def use_stream_kernel(name: str, /) -> None:
    """New stream keys are made for that kernel from now on (tests and benchmarks run each
    in turn). ValueError for a name unknown or not supported by this CPU."""

class _BulkLaw(TypedDict):
    """A row of the table of bulk laws: NumPy's method ``name``; its ``form`` ("law": real
    parameters into a stream draw, "integers": NumPy's bounds, "bytes"); its
    ``parameters`` in NumPy's order as ``(name, role, default, required)``, the role one of
    "real", "integer", "size", "dtype", "out", "option", "flag", "length"; the ``checks``
    NumPy makes, ``(constraint, name)`` with the constraint kinds of NumPy's ``cont()``
    ("non_negative", "positive", "bounded_0_1", ...) and "finite", and the values a draw
    leaves to NumPy's method ("plain": NaN or an infinity; "moderate": above 1e10); the ``dtypes`` it
    fills, its default first; whether it takes ``out``."""

    name: str
    form: Literal["law", "integers", "bytes"]
    parameters: tuple[tuple[str, str, Any, bool], ...]
    checks: tuple[tuple[str, str], ...]
    dtypes: tuple[str, ...]
    out: bool

def bulk_laws() -> tuple[_BulkLaw, ...]:
    """The rows of the table of bulk laws, each a method of ``ostrel.Generator`` whose
    calls of ``bulk_threshold()`` values or more are drawn in bulk."""

@final
class bulk_method_type:
    """A method of ``ostrel.Generator``: NumPy's own (its ``__wrapped__``), with a call of
    a bulk law (``bulk``, the row's name) of at least ``bulk_threshold()`` values and of
    the forms its row reads drawn in bulk; with a Python ``path`` instead (shuffle and
    permutation), every call is the path's; with neither, always NumPy's own. A self
    that is no NumPy ``Generator`` and an ``out`` that is no array raise ``TypeError``."""

    @property
    def __wrapped__(self) -> Callable[..., Any]: ...
    @property
    def bulk(self) -> str | None: ...
    @property
    def path(self) -> Callable[..., Any] | None: ...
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
    law: str | Callable[..., Any] | None,
    names: tuple[str, ...],
    out: str | None,
    /,
) -> bulk_method_type:
    """A method of ``ostrel.Generator``: ``names`` are NumPy's parameters after self,
    ``law`` the row of ``bulk_laws()`` it draws (whose parameters are ``names``), a
    Python path that takes every call after the check of self, or None for a method that
    only checks self and ``out``, ``out`` the name of its output array."""

def bulk_counts() -> dict[str, int]:
    """How many calls drew in bulk, by the name of each row of ``bulk_laws()``, then
    ``shuffle`` and ``permutation``."""

def small_counts() -> dict[str, int]:
    """How many calls were drawn from the bit generator's buffered words (size None, or fewer
    values than the bulk threshold), by the name of each row of ``bulk_laws()`` but bytes,
    then shuffle and permutation (fewer items than the bulk threshold)."""

def bulk_threshold(n: int | None = None, /) -> int:
    """The fewest values a call draws in bulk, after setting it to ``n`` (at least 1) when given."""
