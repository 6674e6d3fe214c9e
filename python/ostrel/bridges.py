"""Ostrel's words where Python users already are.

``BitGenerator`` plugs into NumPy (``numpy.random.Generator``, ``RandomState``,
and so SciPy's, scikit-learn's, pandas' and Dask's ``random_state=`` or
``rng=``); ``Generator`` is NumPy's ``Generator`` on it; ``Random`` is a
``random.Random`` in the way ``random.SystemRandom`` is one. All draw from the
keyed stream: every buffer refill (and every long fill) takes a fresh 256-bit
key from the kernel and a clock reading, and block j of the buffer is
BLAKE2s(key, j || clock) at its full 32-byte width, four words a block; the key
is wiped as soon as the words are made.

Nothing here has a seed or a state that could replay its output, yet each
passes where frameworks carry a generator across a boundary:

- ``state`` reads ``{"bit_generator": "ostrel.BitGenerator", "state": {}}`` and
  assigning that dict back does nothing, so ``RandomState`` and ``Generator``
  pickle, deep-copy and ``clone``; unpickling makes a fresh, independent bit
  generator (as pickling a ``SystemRandom`` does);
- a spawned ``numpy.random.SeedSequence`` child (what SciPy and Dask pass when
  they make one generator per task) is accepted and kept as ``seed_seq``, and
  changes nothing: the words still come from fresh kernel entropy, so such
  children make nothing reproducible.
"""

from __future__ import annotations

import builtins
import copy
import ctypes
import math
import operator
import os
from collections import namedtuple
from collections.abc import Callable, Sequence
from typing import Any, Literal, NoReturn, SupportsIndex, overload

import numpy as np
import numpy.typing as npt

from . import _bridges

_NAME = "ostrel.BitGenerator"
_NO_SEED = (
    f"{_NAME} takes no seed: its words come from fresh kernel entropy and cannot be replayed "
    "(only a spawned numpy.random.SeedSequence child is accepted, and it changes nothing)"
)
_STATE = {"bit_generator": _NAME, "state": {}}
_ShapeLike = SupportsIndex | Sequence[SupportsIndex]
# RandomState adds its own cached Gaussian to the dict it passes on; it restores that itself.
_RANDOM_STATE_KEYS = {"has_gauss", "gauss"}


def _interface_type() -> Any:
    """The namedtuple NumPy's own bit generators return from ``ctypes`` and ``cffi``."""
    try:
        from numpy.random._common import interface
    except ImportError:  # a NumPy that moved it: the same fields under the same name
        return namedtuple(
            "interface", ["state_address", "state", "next_uint64", "next_uint32", "next_double", "bit_generator"]
        )
    return interface


_Interface = _interface_type()


def _is_spawned_child(seed: object) -> bool:
    return isinstance(seed, np.random.SeedSequence) and len(seed.spawn_key) > 0


def _shape(size: Any) -> tuple[int, ...]:
    """``size`` as NumPy's bit generators read it: an integer or a sequence of integers, none negative."""
    try:
        dims: tuple[int, ...] = (operator.index(size),)
    except TypeError:
        try:
            dims = tuple(operator.index(d) for d in size)
        except TypeError:
            raise TypeError("size must be an integer or a tuple of integers") from None
    if any(d < 0 for d in dims):
        raise ValueError("negative dimensions are not allowed")
    return dims


class _Pointer(ctypes.c_void_p):
    """A ctypes pointer that can hold the bit generator it points into."""


def _owned_by(owner: Any, value: Any) -> Any:
    # The parts of a ctypes interface keep their bit generator alive, so that
    # next_uint64(state) can never run on a freed buffer.
    value._ostrel_owner = owner
    return value


class BitGenerator(np.random.BitGenerator):
    """A NumPy bit generator on Ostrel's words.

    Use it as any NumPy bit generator: ``numpy.random.Generator(BitGenerator())``
    (or ``ostrel.Generator()``), ``numpy.random.RandomState(BitGenerator())``.
    Words are buffered 4096 at a time, each refill under a fresh 256-bit key (the
    buffer is allocated at the first draw); ``random_raw`` of a large size fills
    the array straight from the stream, over the threads ``ostrel.set_threads``
    allows. ``next_double`` is the top 53 bits of a word times 2**-53, in [0, 1),
    and ``next_uint32`` hands out both halves of a word before drawing the next.
    A forked child never hands out words its parent buffered.

    There is no seed: passing one raises ``TypeError``, except a spawned
    ``SeedSequence`` child, which frameworks pass and which changes nothing.
    """

    def __init__(self, seed: np.random.SeedSequence | None = None) -> None:
        # A second __init__ would free the words that every Generator made on
        # this bit generator still draws from.
        if "_ostrel_capsule" in self.__dict__:
            raise RuntimeError(f"{_NAME} is already initialised")
        if seed is not None and not _is_spawned_child(seed):
            raise TypeError(_NO_SEED)
        # The base keeps the lock and a SeedSequence (the child given, or a fresh
        # one) from which ``spawn`` and Dask derive children's keys.
        super().__init__(seed)
        self._ostrel_spawned = seed is not None
        self._ostrel_interfaces: dict[str, Any] = {}
        # Dask names a graph's keys after its inputs, so a bit generator's token
        # must be its own: two instances never draw the same words.
        self._ostrel_token = os.urandom(16).hex()
        self._ostrel_capsule = _bridges.new_bitgen()

    def _words(self) -> Any:
        """The capsule, or TypeError for an instance made by __new__ alone."""
        try:
            return self.__dict__["_ostrel_capsule"]
        except KeyError:
            raise TypeError(f"{_NAME} was made without __init__: make one with {_NAME}()") from None

    @property
    def capsule(self) -> Any:  # type: ignore[override]
        """The PyCapsule "BitGenerator" around the bitgen_t that NumPy calls."""
        return self._words()

    @property
    def state(self) -> dict[str, Any]:
        """``{"bit_generator": "ostrel.BitGenerator", "state": {}}``: the name and
        nothing that could replay it. Assigning that dict back does nothing."""
        return copy.deepcopy(_STATE)

    @state.setter
    def state(self, value: object) -> None:
        if not isinstance(value, dict):
            raise TypeError("state must be a dict")
        if (
            value.get("bit_generator") != _NAME
            or value.get("state", {}) != {}
            or set(value) - set(_STATE) - _RANDOM_STATE_KEYS
        ):
            raise ValueError(f"state must be {_STATE!r}: {_NAME} has nothing to restore")

    @property
    def seed_seq(self) -> np.random.SeedSequence:
        """The spawned SeedSequence child this bit generator was made with; without
        one there is none, and reading it raises ``AttributeError``."""
        if not self._ostrel_spawned:
            raise AttributeError(_NO_SEED)
        return self._seed_seq  # type: ignore[attr-defined,no-any-return]

    @overload
    def random_raw(self, size: None = None, output: Literal[True] = True) -> int: ...
    @overload
    def random_raw(self, size: _ShapeLike, output: Literal[True] = True) -> npt.NDArray[np.uint64]: ...
    @overload
    def random_raw(self, size: _ShapeLike | None, output: Literal[False]) -> None: ...
    @overload
    def random_raw(self, size: _ShapeLike | None = None, *, output: Literal[False]) -> None: ...
    def random_raw(self, size: _ShapeLike | None = None, output: bool = True) -> Any:
        """Raw 64-bit words: one int for ``size=None``, else a uint64 array of that shape.
        With ``output=False`` the words are drawn and dropped, and None returned.
        ``size`` is refused as NumPy's bit generators refuse it, whatever ``output``."""
        words = self._words()
        shape = None if size is None else _shape(size)
        with self.lock:
            if not output:
                _bridges.discard(words, 1 if shape is None else math.prod(shape))
                return None
            out = np.empty(1 if shape is None else shape, dtype=np.uint64)
            _bridges.fill_raw(words, out)
        return int(out[0]) if shape is None else out

    def spawn(self, n_children: int) -> list[BitGenerator]:
        """``n_children`` new, independent bit generators (on spawned children of
        this one's SeedSequence, as NumPy's own do; their words are fresh anyway)."""
        self._words()
        n = operator.index(n_children)
        if n < 0:
            raise ValueError("n_children must be non-negative")
        return [type(self)(child) for child in self._seed_seq.spawn(n)]  # type: ignore[attr-defined]

    def __reduce__(self) -> tuple[Any, ...]:
        # Unpickling makes a fresh, independent bit generator: there is no state to carry.
        return (type(self), ())

    def __dask_tokenize__(self) -> tuple[str, str]:
        # Two draws must never share a name (Dask would compute one and reuse it):
        # the token is this instance's own, stable for it, whatever SeedSequence it was given.
        self._words()
        return (_NAME, self._ostrel_token)

    def _interface(self, kind: str, make: Callable[[], Callable[[str, int], Any]]) -> Any:
        """NumPy's interface namedtuple of `kind`, built once: make() gives cast(c type,
        address), which makes each part so that it keeps this bit generator alive."""
        words = self._words()
        if kind not in self._ostrel_interfaces:
            cast = make()
            state, u64, u32, dbl, bitgen = _bridges.addresses(words)
            self._ostrel_interfaces[kind] = _Interface(
                state,
                cast("void *", state),
                cast("uint64_t (*)(void *)", u64),
                cast("uint32_t (*)(void *)", u32),
                cast("double (*)(void *)", dbl),
                cast("void *", bitgen),
            )
        return self._ostrel_interfaces[kind]

    @property
    def ctypes(self) -> Any:
        """NumPy's ctypes interface namedtuple (for numba and the like), built once; its
        parts keep this bit generator alive."""

        def make() -> Callable[[str, int], Any]:
            types: dict[str, Callable[[int], Any]] = {
                "void *": _Pointer,
                "uint64_t (*)(void *)": ctypes.CFUNCTYPE(ctypes.c_uint64, ctypes.c_void_p),
                "uint32_t (*)(void *)": ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p),
                "double (*)(void *)": ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_void_p),
            }
            return lambda ctype, address: _owned_by(self, types[ctype](address))

        return self._interface("ctypes", make)

    @property
    def cffi(self) -> Any:
        """NumPy's cffi interface namedtuple, built once; needs the cffi package. Its
        parts keep this bit generator alive."""

        def make() -> Callable[[str, int], Any]:
            try:
                import cffi  # type: ignore[import-not-found,import-untyped,unused-ignore]
            except ImportError:
                raise ImportError(
                    f"{_NAME}.cffi needs the cffi package (pip install cffi); ctypes needs nothing"
                ) from None
            ffi = cffi.FFI()
            # cdata carry no attributes: the destructor's default argument keeps the owner.
            return lambda ctype, address: ffi.gc(ffi.cast(ctype, address), lambda _cdata, _owner=self: None)

        return self._interface("cffi", make)

    def _benchmark(self, cnt: int, method: str = "uint64") -> None:
        # NumPy's own benchmark helper would read the base class's empty bitgen_t.
        if method == "uint64":
            self.random_raw(cnt, output=False)
        elif method == "double":
            Generator(self).random(cnt)  # next_double, once a value, as NumPy's helper times it
        else:
            raise ValueError("Unknown method")


# Below this many values NumPy's own per-value loop costs about what a fresh key
# does, so small draws (and scalars) keep NumPy's path.
_BULK_MIN = 1024
_FLOATS = (np.dtype(np.float64), np.dtype(np.float32))
# Laws of _bridges.draw, by number.
_UNIT, _UNIFORM, _STANDARD_NORMAL, _NORMAL, _STANDARD_EXPONENTIAL, _EXPONENTIAL = range(6)


def _real(x: object) -> float | None:
    """x as a float when it is a plain real scalar (what NumPy reads as a scalar
    parameter), else None: arrays and anything unusual take NumPy's own path."""
    if isinstance(x, (float, int, np.floating, np.integer)) and not isinstance(x, (bool, np.bool_)):
        try:
            return float(x)
        except OverflowError:  # an int past the double range: NumPy's own error
            return None
    return None


def _integer(x: object) -> int | None:
    if isinstance(x, (int, np.integer)) and not isinstance(x, (bool, np.bool_)):
        return int(x)
    return None


def _native_integer(dtype: Any) -> np.dtype[Any] | None:
    """``dtype`` when it is a native-order integer type (not bool), else None."""
    try:
        kind = np.dtype(dtype)
    except (TypeError, ValueError):
        return None
    return kind if kind.kind in "iu" and kind.isnative else None


def _bulk_target(size: Any, dtype: Any, out: Any, allowed: tuple[np.dtype[Any], ...]) -> np.ndarray[Any, Any] | None:
    """The array a bulk draw fills (``out`` itself when given), or None where NumPy's
    own path runs instead: few values, or anything NumPy would refuse, which it then
    refuses with its own error."""
    try:
        kind = np.dtype(dtype)
    except (TypeError, ValueError):
        return None
    if kind not in allowed:
        return None
    try:
        shape = None if size is None else _shape(size)
    except (TypeError, ValueError):
        return None
    if out is None:
        if shape is None or math.prod(shape) < _BULK_MIN:
            return None
        return np.empty(shape, kind)
    if (
        type(out) is not np.ndarray
        or out.dtype != kind
        or not (out.flags.c_contiguous and out.flags.writeable and out.flags.aligned)
        or (shape is not None and shape != out.shape)
        or out.size < _BULK_MIN
    ):
        return None
    return out


class Generator(np.random.Generator):
    """``numpy.random.Generator`` on an ``ostrel.BitGenerator``: all of NumPy's random
    API on Ostrel's words. ``Generator()`` makes its own bit generator; pickling,
    copying and ``spawn`` give generators on fresh, independent ones.

    ``random``, ``uniform``, ``standard_normal``, ``normal``, ``standard_exponential``,
    ``exponential``, ``integers`` and ``bytes`` fill arrays of 1024 values or more
    in bulk: one fresh stream key a call, the values made in C++ (NumPy's unit
    conversions, ziggurats for normals and exponentials, unbiased bounded integers),
    over the threads ``ostrel.set_threads`` allows, and Ctrl-C ends them. Their
    signatures, shapes, dtypes, ``out=`` and errors are NumPy's; scalars, smaller
    sizes and array parameters take NumPy's own path on the bit generator."""

    def __init__(self, bit_generator: BitGenerator | None = None) -> None:
        if bit_generator is None:
            bit_generator = BitGenerator()
        elif not isinstance(bit_generator, BitGenerator):
            raise TypeError(
                "ostrel.Generator draws from an ostrel.BitGenerator; "
                "for another bit generator use numpy.random.Generator"
            )
        super().__init__(bit_generator)

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), (self.bit_generator,))

    def _drawn(self, target: np.ndarray[Any, Any], law: int, a: float = 0.0, b: float = 1.0) -> Any:
        _bridges.draw(target, law, a, b)
        return target

    def random(self, size: Any = None, dtype: Any = np.float64, out: Any = None) -> Any:
        target = _bulk_target(size, dtype, out, _FLOATS)
        if target is None:
            return super().random(size, dtype, out)
        return self._drawn(target, _UNIT)

    def uniform(self, low: Any = 0.0, high: Any = 1.0, size: Any = None) -> Any:
        a, b = _real(low), _real(high)
        # NumPy refuses a range that is negative or not finite; an empty one is left to it too.
        if a is not None and b is not None and 0.0 < b - a < math.inf:
            target = _bulk_target(size, np.float64, None, _FLOATS[:1])
            if target is not None:
                return self._drawn(target, _UNIFORM, a, b - a)
        return super().uniform(low, high, size)

    def standard_normal(self, size: Any = None, dtype: Any = np.float64, out: Any = None) -> Any:
        target = _bulk_target(size, dtype, out, _FLOATS)
        if target is None:
            return super().standard_normal(size, dtype, out)
        return self._drawn(target, _STANDARD_NORMAL)

    def normal(self, loc: Any = 0.0, scale: Any = 1.0, size: Any = None) -> Any:
        a, b = _real(loc), _real(scale)
        if a is not None and b is not None and math.isfinite(a) and 0.0 < b < math.inf:
            target = _bulk_target(size, np.float64, None, _FLOATS[:1])
            if target is not None:
                return self._drawn(target, _NORMAL, a, b)
        return super().normal(loc, scale, size)

    def standard_exponential(
        self, size: Any = None, dtype: Any = np.float64, method: Any = "zig", out: Any = None
    ) -> Any:
        if isinstance(method, str) and method == "zig":
            target = _bulk_target(size, dtype, out, _FLOATS)
            if target is not None:
                return self._drawn(target, _STANDARD_EXPONENTIAL)
        return super().standard_exponential(size, dtype, method, out)

    def exponential(self, scale: Any = 1.0, size: Any = None) -> Any:
        b = _real(scale)
        if b is not None and 0.0 < b < math.inf:
            target = _bulk_target(size, np.float64, None, _FLOATS[:1])
            if target is not None:
                return self._drawn(target, _EXPONENTIAL, 0.0, b)
        return super().exponential(scale, size)

    def integers(
        self, low: Any, high: Any = None, size: Any = None, dtype: Any = np.int64, endpoint: bool = False
    ) -> Any:
        lo, hi = _integer(low), _integer(high)
        if high is None and lo is not None:
            lo, hi = 0, lo
        kind = _native_integer(dtype)
        if lo is not None and hi is not None and kind is not None and isinstance(endpoint, bool):
            last = hi if endpoint else hi - 1
            if np.iinfo(kind).min <= lo <= last <= np.iinfo(kind).max:
                target = _bulk_target(size, kind, None, (kind,))
                if target is not None:
                    _bridges.draw_integers(target, lo & 0xFFFF_FFFF_FFFF_FFFF, last - lo)
                    return target
        return super().integers(low, high, size, dtype, endpoint)

    def bytes(self, length: Any) -> builtins.bytes:
        n = _integer(length)
        if n is None or n < _BULK_MIN:
            return super().bytes(length)
        return _bridges.stream_bytes(n)  # type: ignore[no-any-return]


def default_rng(seed: Any = None) -> np.random.Generator:
    """NumPy's ``default_rng`` for Ostrel's words: a new ``Generator()`` for None, a
    generator on ``seed`` when it is an ``ostrel.BitGenerator``, ``seed`` itself when it
    is a NumPy generator on one, and for a spawned SeedSequence child a generator on a
    new bit generator made with it. Any other seed raises ``TypeError``. Dask finds it
    as ``ostrel.random.default_rng`` when it draws a chunk."""
    if isinstance(seed, np.random.Generator) and isinstance(seed.bit_generator, BitGenerator):
        return seed
    if isinstance(seed, BitGenerator):
        return Generator(seed)
    return Generator(None if seed is None else BitGenerator(seed))


class Random(_bridges.RandomBase):  # type: ignore[misc]
    """``random.Random`` on Ostrel's words, in the way ``random.SystemRandom`` is one.

    ``random()`` is in [0, 1) with 53 random bits (unlike ``ostrel.random()``,
    which may return 1.0); ``getrandbits(k)`` and ``randbytes(n)`` come from whole
    64-bit words. Every other method of ``random.Random`` (``choices``,
    ``randrange``, ``shuffle``, ``sample``, ``gauss``, ...) works on top of them.
    ``seed()`` does nothing; ``getstate()`` and ``setstate()`` raise
    ``NotImplementedError``: there is no state to save or restore.
    """

    def seed(self, a: object = None, version: int = 2) -> None:  # noqa: ARG002  (random.Random's signature)
        """Does nothing: there is no seed."""
        return

    def getstate(self) -> NoReturn:
        """Raises ``NotImplementedError``: there is no state."""
        raise NotImplementedError("ostrel.Random has no state: its words cannot be replayed")

    def setstate(self, state: object) -> NoReturn:
        """Raises ``NotImplementedError``: there is no state."""
        raise NotImplementedError("ostrel.Random has no state: its words cannot be replayed")

    def __reduce__(self) -> tuple[Any, ...]:
        # A fresh instance on unpickling, as for the other objects with nothing to replay.
        return (type(self), ())
