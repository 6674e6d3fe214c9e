"""Ostrel's words where Python users already are.

``BitGenerator`` plugs into NumPy (``numpy.random.Generator``, ``RandomState``,
and so SciPy's, scikit-learn's, pandas' and Dask's ``random_state=`` or
``rng=``); ``Generator`` is NumPy's ``Generator`` on it; ``RandomState`` is NumPy's
``RandomState`` on it (for scikit-learn); ``Random`` is a ``random.Random`` in the
way ``random.SystemRandom`` is one. All draw from the keyed stream: every buffer
refill (and every long fill) takes a fresh 256-bit key K from the kernel and a clock
reading tau; where the CPU has AES instructions, block j is AES-256 under K of
BE64(tau) || BE64(j) (the standard counter-mode keystream), two words a block, and
elsewhere keyed BLAKE2s of j and tau, four words a block. The key and its schedule
are wiped as soon as the words are made.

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

import ctypes
import functools
import inspect
import math
import operator
import os
import sys
import weakref
from collections import namedtuple
from collections.abc import Callable, Sequence
from typing import Any, Literal, NoReturn, SupportsIndex, overload

import numpy as np
import numpy.typing as npt

from . import _bridges

_NAME = "ostrel.BitGenerator"
_TWO_PI = 2.0 * math.pi
# The page that says what to do when a run must be repeatable, as the docs name it.
_SEEDS_PAGE = "Seeds and reproducibility (docs/guide/seeds.md)"
_FOR_A_RUN = f"for a reproducible run see {_SEEDS_PAGE}"
_NO_SEED = f"ostrel has no seed; {_FOR_A_RUN}"
_STATE = {"bit_generator": _NAME, "state": {}}
_ShapeLike = SupportsIndex | Sequence[SupportsIndex]
# RandomState adds its own cached Gaussian to the dict it passes on; it restores that itself.
_RANDOM_STATE_KEYS = {"has_gauss", "gauss"}


class _State(dict):  # type: ignore[type-arg]
    """The dict ``state`` reads. ``RandomState`` writes its cached second Gaussian into
    it before pickling or copying itself, and restores it from there: here the spare
    is written as absent, so that no pickle or copy hands out its original's next
    normal. (A dict subclass, as ``json`` and equality see a plain dict.)"""

    def __setitem__(self, key: Any, value: Any) -> None:
        if key in _RANDOM_STATE_KEYS:
            value = 0 if key == "has_gauss" else 0.0
        super().__setitem__(key, value)


class _Unreplayable:
    """What every generator object here shares: nothing to carry across a pickle or a
    copy, and a Dask token of its own.

    Dask names a graph's keys after its inputs (by pickling them when they have no
    ``__dask_tokenize__``): two generators with one token would be one task, and one
    generator's values reused for the other. Each instance's token is its own and
    stable (made at its first use); its pickle carries it, so the pickles of two
    instances differ, and unpickling or copying makes a fresh instance, with a token
    of its own."""

    __slots__ = ()

    def _token(self) -> str:
        token: str | None = getattr(self, "_ostrel_token", None)
        if token is None:
            token = os.urandom(16).hex()
            setattr(self, "_ostrel_token", token)  # noqa: B010  (a slot of the subclass, or the instance's dict)
        return token

    def __dask_tokenize__(self) -> tuple[str, str]:
        return (f"{type(self).__module__}.{type(self).__qualname__}", self._token())

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), (), self._token())

    def __setstate__(self, state: object) -> None:
        """Restores nothing: the unpickled instance is fresh, with a token of its own."""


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


def _is_seed(value: object) -> bool:
    """Whether NumPy would read `value` as a seed: an integer, a SeedSequence, or a
    sequence or array of integers (its items are looked at, never converted)."""
    if isinstance(value, (int, np.integer, np.random.bit_generator.ISeedSequence)):
        return True
    if isinstance(value, np.ndarray):
        return value.dtype.kind in "iu"
    if type(value) is list or type(value) is tuple:  # no subclass's own iteration runs here
        return all(isinstance(v, (int, np.integer)) for v in value)
    return False


def _name_of(cls: type) -> str:
    """A class's name in reprs and messages: ``ostrel.X`` for the bridges' classes (the
    name users reach them by), else the bare name, as NumPy's reprs write it."""
    return f"ostrel.{cls.__name__}" if cls.__module__ == __name__ else cls.__name__


def _count_of(size: Any) -> int:
    """How many words ``random_raw(size, output=False)`` draws: ``size`` read as NumPy's
    bit generators read it there (an integer or a sequence of integers, none negative),
    with their errors."""
    try:
        if isinstance(size, (bool, np.bool_)):
            raise TypeError
        if isinstance(size, (tuple, list, range, np.ndarray)):
            dims = [operator.index(d) for d in size]
        else:
            dims = [operator.index(size)]
    except TypeError:
        raise TypeError("size must be an integer or a tuple of integers") from None
    if any(d < 0 for d in dims):
        raise ValueError("negative dimensions are not allowed")
    return math.prod(dims)


class _Pointer(ctypes.c_void_p):
    """A ctypes pointer that can hold the bit generator it points into."""


def _owned_by(owner: Any, value: Any) -> Any:
    # The parts of a ctypes interface keep their bit generator alive, so that
    # next_uint64(state) can never run on a freed buffer.
    value._ostrel_owner = owner
    return value


class _LazySeedSequence(np.random.bit_generator.ISpawnableSeedSequence):
    """The SeedSequence NumPy's BitGenerator keeps for ``spawn`` (and Dask), made at
    its first use: making a bit generator reads no OS entropy, since its words never
    derive from a seed."""

    def __init__(self) -> None:
        self._made: np.random.SeedSequence | None = None

    def _sequence(self) -> np.random.SeedSequence:
        if self._made is None:
            self._made = np.random.SeedSequence()
        return self._made

    def generate_state(self, n_words: int, dtype: Any = np.uint32) -> Any:
        return self._sequence().generate_state(n_words, dtype)

    def spawn(self, n_children: int) -> list[Any]:
        return self._sequence().spawn(n_children)


class BitGenerator(_Unreplayable, np.random.BitGenerator):
    """A NumPy bit generator on Ostrel's words (the keyed stream).

    Use it as any NumPy bit generator: ``numpy.random.Generator(BitGenerator())``
    (or ``ostrel.Generator()``), ``ostrel.RandomState(BitGenerator())``.

    Parameters
    ----------
    seed : None or numpy.random.SeedSequence, optional
        There is no seed: anything but None raises ``TypeError``, except a spawned
        ``SeedSequence`` child (what SciPy and Dask pass when they make one generator
        per task), which is kept as ``seed_seq`` and changes nothing.

    Raises
    ------
    TypeError
        For a seed ("ostrel has no seed; for a reproducible run see ...").

    Notes
    -----
    Words are buffered, 64 at the first draw and then up to 16384 at a time, each
    refill under a fresh 256-bit key; ``random_raw`` of a large size fills the array
    straight from the stream, over the threads ``ostrel.set_threads`` allows.
    ``next_double`` is the top 53 bits of a word times 2**-53, in [0, 1), as NumPy's
    own; ``next_uint32`` hands out both halves of a word before drawing the next. A
    forked child never hands out words its parent buffered. ``state`` round-trips
    without restoring anything, so NumPy's generators on it pickle and copy (to
    fresh, independent ones).

    Examples
    --------
    >>> bg = ostrel.BitGenerator()
    >>> bg.random_raw(2)
    array([..., ...], dtype=uint64)
    >>> np.random.Generator(bg).standard_normal(3).shape
    (3,)
    >>> ostrel.BitGenerator(42)
    Traceback (most recent call last):
    TypeError: ostrel has no seed; for a reproducible run see Seeds and reproducibility (docs/guide/seeds.md)
    """

    def __init__(self, seed: np.random.SeedSequence | None = None) -> None:
        # A second __init__ would free the words that every Generator made on
        # this bit generator still draws from.
        if "_ostrel_capsule" in self.__dict__:
            raise RuntimeError(f"{_NAME} is already initialised: make another with {_NAME}()")
        if seed is not None and not _is_spawned_child(seed):
            raise TypeError(_NO_SEED)
        # The base keeps the lock and a SeedSequence (the child given, or one made at
        # first use) from which ``spawn`` and Dask derive children's keys.
        super().__init__(_LazySeedSequence() if seed is None else seed)  # type: ignore[arg-type]
        self._ostrel_lock = _bridges.Lock()
        self._ostrel_spawned = seed is not None
        self._ostrel_interfaces: dict[str, Any] = {}
        self._ostrel_capsule = _bridges.new_bitgen(self._ostrel_lock)

    def __repr__(self) -> str:
        return f"<{_name_of(type(self))} object at {id(self):#x}>"

    @property
    def lock(self) -> Any:  # type: ignore[override]
        """The lock NumPy's generators on this bit generator hold while they draw:
        reentrant, so that ``ostrel.RandomState`` can hold it around NumPy's call (which
        takes it too) until it has dropped the spare normal a failed call left.

        Examples
        --------
        >>> bg = ostrel.BitGenerator()
        >>> with bg.lock:  # no other thread draws meanwhile
        ...     bg.random_raw(2).shape
        (2,)
        """
        try:
            return self.__dict__["_ostrel_lock"]
        except KeyError:
            raise TypeError(f"{_NAME} was made without __init__: make one with {_NAME}()") from None

    def _words(self) -> Any:
        """The capsule, or TypeError for an instance made by __new__ alone."""
        try:
            return self.__dict__["_ostrel_capsule"]
        except KeyError:
            raise TypeError(f"{_NAME} was made without __init__: make one with {_NAME}()") from None

    @property
    def capsule(self) -> Any:  # type: ignore[override]
        """The PyCapsule "BitGenerator" around the bitgen_t that NumPy calls.

        Examples
        --------
        >>> ostrel.BitGenerator().capsule
        <capsule object "BitGenerator" at 0x...>
        """
        return self._words()

    @property
    def state(self) -> dict[str, Any]:
        """``{"bit_generator": "ostrel.BitGenerator", "state": {}}``: the name and
        nothing that could replay it. Assigning that dict back does nothing (any other
        dict raises ``ValueError``, anything else ``TypeError``), which is what lets
        NumPy's generators on it pickle and copy, to fresh, independent ones.

        Examples
        --------
        >>> bg = ostrel.BitGenerator()
        >>> bg.state
        {'bit_generator': 'ostrel.BitGenerator', 'state': {}}
        >>> bg.state = bg.state  # restores nothing
        >>> bg.state = {"bit_generator": "PCG64", "state": {}}
        Traceback (most recent call last):
        ValueError: ostrel.BitGenerator has no state to restore: ...
        """
        return _State(bit_generator=_NAME, state={})

    @state.setter
    def state(self, value: object) -> None:
        if not isinstance(value, dict):
            raise TypeError(
                f"state must be a dict, not {type(value).__name__}: {_NAME} has no state to restore; {_FOR_A_RUN}"
            )
        given = value.get("bit_generator")
        if given != _NAME or value.get("state", {}) != {} or set(value) - set(_STATE) - _RANDOM_STATE_KEYS:
            what = f"a state of {given}" if isinstance(given, str) and given != _NAME else "another dict"
            raise ValueError(
                f"{_NAME} has no state to restore: it takes back only {_STATE!r}, not {what}; {_FOR_A_RUN}"
            )

    @property
    def seed_seq(self) -> np.random.SeedSequence:
        """The spawned SeedSequence child this bit generator was made with; without
        one there is none, and reading it raises ``AttributeError``.

        Examples
        --------
        >>> child = np.random.SeedSequence().spawn(1)[0]
        >>> ostrel.BitGenerator(child).seed_seq is child
        True
        >>> ostrel.BitGenerator().seed_seq
        Traceback (most recent call last):
        AttributeError: this ostrel.BitGenerator has no seed_seq, as ostrel has no seed ...
        """
        self._words()
        if not self._ostrel_spawned:
            raise AttributeError(
                f"this {_NAME} has no seed_seq, as ostrel has no seed (one made from a spawned SeedSequence "
                f"child keeps that child): for independent bit generators use spawn(n); {_FOR_A_RUN}"
            )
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
        """Raw 64-bit words of the stream.

        Parameters
        ----------
        size : int or tuple of int, optional
            The output's shape; None for one word.
        output : bool, default True
            False draws the words and drops them, and returns None.

        Returns
        -------
        int or numpy.ndarray or None
            One int for ``size=None``, else a uint64 array of that shape.

        Raises
        ------
        TypeError, ValueError
            For a size NumPy's bit generators refuse, with their messages.
        OSError
            When the kernel refuses the entropy of a key.

        Examples
        --------
        >>> bg = ostrel.BitGenerator()
        >>> bg.random_raw() < 2**64
        True
        >>> bg.random_raw((2, 3)).shape
        (2, 3)
        """
        words = self._words()
        if not output:
            n = 1 if size is None else _count_of(size)
            with self.lock:
                _bridges.discard(words, n)
            return None
        # NumPy's own reading of size, with its errors.
        out = np.empty(1 if size is None else size, dtype=np.uint64)
        with self.lock:
            _bridges.fill_raw(words, out)
        return int(out[0]) if size is None else out

    def spawn(self, n_children: int) -> list[BitGenerator]:
        """New, independent bit generators, as NumPy's own ``spawn`` makes them.

        Parameters
        ----------
        n_children : int
            How many, >= 0.

        Returns
        -------
        list of BitGenerator
            Each on a spawned child of this one's SeedSequence (their words are fresh anyway).

        Examples
        --------
        >>> [type(b).__name__ for b in ostrel.BitGenerator().spawn(2)]
        ['BitGenerator', 'BitGenerator']
        """
        self._words()
        n = operator.index(n_children)
        if n < 0:
            raise ValueError("n_children must be non-negative")  # NumPy's bit generators' own words
        return [type(self)(child) for child in self._seed_seq.spawn(n)]  # type: ignore[attr-defined]

    def __dask_tokenize__(self) -> tuple[str, str]:
        # The instance's own token, whatever SeedSequence it was given.
        self._words()
        return (_NAME, self._token())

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
        parts keep this bit generator alive.

        Examples
        --------
        >>> iface = ostrel.BitGenerator().ctypes
        >>> 0.0 <= iface.next_double(iface.state) < 1.0
        True
        >>> iface.next_uint64(iface.state) < 2**64
        True
        """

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
        parts keep this bit generator alive.

        Raises
        ------
        ImportError
            Without the cffi package.

        Examples
        --------
        >>> import importlib.util
        >>> bg = ostrel.BitGenerator()
        >>> iface = bg.cffi if importlib.util.find_spec("cffi") else bg.ctypes  # the same parts
        >>> iface.state_address == bg.ctypes.state_address
        True
        """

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


def _refused(kind: str, value: object) -> TypeError:
    """The error of ``ostrel.<kind>(value)`` (Generator, RandomState or default_rng) for a
    value that is no ostrel.BitGenerator: what it was, and what to call instead."""
    where = f"ostrel.{kind}"
    if isinstance(value, np.random.BitGenerator):
        name = _name_of(type(value))
        return TypeError(f"{where} draws from an {_NAME}, not from {name}: for {name} use numpy.random.{kind}")
    if isinstance(value, (np.random.Generator, np.random.RandomState)):
        bits = value.bit_generator if isinstance(value, np.random.Generator) else value._bit_generator
        made = f"{_name_of(type(value))}({_name_of(type(bits))})"
        return TypeError(f"{where} draws from an {_NAME}, not from {made}: use that {type(value).__name__} as it is")
    if _is_seed(value):
        return TypeError(_NO_SEED)
    takes = f"an {_NAME}, a generator on one, a spawned SeedSequence child" if kind == "default_rng" else f"an {_NAME}"
    return TypeError(f"{where} takes {takes} or None, not {type(value).__name__}")


def _own_bit_generator(bit_generator: BitGenerator | None, kind: str) -> BitGenerator:
    """The bit generator an ostrel.Generator or RandomState (`kind`) draws from: a new
    one for None; TypeError for anything but an ostrel.BitGenerator."""
    if bit_generator is None:
        return BitGenerator()
    if not isinstance(bit_generator, BitGenerator):
        raise _refused(kind, bit_generator)
    return bit_generator


def _bulk_method(law: str) -> Any:
    """The method of ostrel.Generator for the row `law` of the bulk table: NumPy's method
    of that name, its calls of the row's forms from the bulk threshold on drawn in bulk."""
    numpy_method = getattr(np.random.Generator, law)
    names = tuple(inspect.signature(numpy_method).parameters)[1:]
    return _bridges.bulk_method(numpy_method, law, names, "out" if "out" in names else None)


class Generator(_Unreplayable, np.random.Generator):
    """NumPy's ``Generator`` on an ``ostrel.BitGenerator``: all of NumPy's random API on
    Ostrel's words, with large calls of the common laws filled in bulk.

    Parameters
    ----------
    bit_generator : BitGenerator, optional
        The bit generator to draw from; None makes a new one.

    Raises
    ------
    TypeError
        For a seed ("ostrel has no seed; ..."), and for any other bit generator
        (use ``numpy.random.Generator`` for those).

    Notes
    -----
    The methods with a bulk path (those whose ``bulk`` attribute is set) fill arrays
    of 1024 values or more in bulk: one fresh stream key a call, the
    values made in C++ (NumPy's unit conversions, ziggurats for normals and
    exponentials, Lemire's unbiased bounded integers, Fisher and Yates's shuffles of
    an array's first axis) over the threads
    ``ostrel.set_threads`` allows, and Ctrl-C ends them. Their signatures, shapes,
    dtypes, ``out=`` and errors are NumPy's. Smaller calls of those methods (scalar
    ones too) with plain parameters, and shuffles and permutations of smaller arrays,
    are drawn in C from the bit generator's buffered words; array parameters and
    anything else go to NumPy's own method, at the cost of a call of NumPy's method.
    The values follow NumPy's laws but are not the values NumPy's loop would make
    from the same words. Every other method is NumPy's own, on the bit
    generator's words. Pickling, copying and ``spawn`` give generators on fresh,
    independent bit generators; each generator has a Dask token of its own.

    Examples
    --------
    >>> g = ostrel.Generator()
    >>> x = g.standard_normal(10**6)  # in bulk
    >>> abs(float(x.mean())) < 0.01, abs(float(x.std()) - 1.0) < 0.01
    (True, True)
    >>> g.integers(0, 10, size=5)  # NumPy's own path
    array([..., ..., ..., ..., ...])
    """

    # No __dict__, as NumPy's Generator has none: the interpreter then specialises a
    # method's lookup on an instance, which a dict it cannot see into would prevent.
    __slots__ = ("__weakref__", "_ostrel_token", "_ostrel_words")

    def __init__(self, bit_generator: BitGenerator | None = None) -> None:
        own = _own_bit_generator(bit_generator, "Generator")
        super().__init__(own)
        # The capsule whose words the small calls draw, read from C at a slot's offset;
        # NumPy's own methods too keep drawing from the bit generator given here.
        self._ostrel_words = own.capsule

    def __str__(self) -> str:
        # NumPy's repr is this and " at 0x...": both name ostrel, as an estimator's repr shows them.
        return f"{_name_of(type(self))}({_name_of(type(self.bit_generator))})"


_bridges.words_slot(Generator, "_ostrel_words")

# The bulk methods, one a row of the table. Type checkers see NumPy's own methods.
for _row in _bridges.bulk_laws():
    setattr(Generator, _row["name"], _bulk_method(_row["name"]))
del _row


def _guarded(method: Callable[..., Any]) -> Any:
    """NumPy's `method` behind bulk_method's checks alone: called
    through the class, NumPy's Cython methods would read any first argument's memory as
    a generator's, and an ``out`` that is no array as an array's."""
    names = tuple(inspect.signature(method).parameters)[1:]
    if "out" not in names:
        return _bridges.bulk_method(method, None, (), None)
    return _bridges.bulk_method(method, None, names, "out")


def _integer(x: object) -> int | None:
    if isinstance(x, (int, np.integer)) and not isinstance(x, (bool, np.bool_)):
        return int(x)
    return None


def _shuffled_here(generator: np.random.Generator, x: Any, axis: Any, law: str) -> bool:
    """Whether `x` was shuffled along `axis` here: an ndarray, C-contiguous, writable,
    of plain items (no Python objects, no fields), `axis` naming its first axis; in
    bulk from the bulk threshold's items on, else from the generator's buffered words.
    Anything else is left to NumPy's method, which makes its own checks and errors."""
    if type(x) is not np.ndarray or x.ndim == 0 or isinstance(axis, (bool, np.bool_)):
        return False
    try:
        first = operator.index(axis) in (0, -x.ndim)
    except TypeError:
        return False
    if not first or x.dtype.hasobject or x.dtype.fields is not None:
        return False
    if not (x.flags.c_contiguous and x.flags.writeable):
        return False
    return _bridges.shuffle(x, law, generator)


def _bound(names: tuple[str, ...], args: tuple[Any, ...], kwargs: dict[str, Any]) -> dict[str, Any] | None:
    """A call's arguments by NumPy's parameter names, the first of them required; None
    where NumPy's method would refuse them (so that it does, with its own message)."""
    if len(args) > len(names) or not set(kwargs) <= set(names):
        return None
    bound = dict(zip(names, args))
    if (names[0] not in bound and names[0] not in kwargs) or set(bound) & set(kwargs):
        return None
    bound.update(kwargs)
    return bound


def _x_and_axis(args: tuple[Any, ...], kwargs: dict[str, Any]) -> tuple[Any, Any] | None:
    """(x, axis) of a call of shuffle or permutation, or None where NumPy's method would
    refuse the arguments."""
    if not kwargs and 1 <= len(args) <= 2:
        return args[0], args[1] if len(args) == 2 else 0
    bound = _bound(("x", "axis"), args, kwargs)
    return None if bound is None else (bound["x"], bound.get("axis", 0))


def _permutation(self: np.random.Generator, *args: Any, **kwargs: Any) -> Any:
    call = _x_and_axis(args, kwargs)
    if call is not None and isinstance(self.bit_generator, BitGenerator):
        x, axis = call
        n = _integer(x)
        if n is not None and n >= 0:
            values = np.arange(n)  # NumPy's permutation of an int: arange(n), shuffled
            if _shuffled_here(self, values, 0, "permutation"):
                return values
        elif type(x) is np.ndarray and x.ndim >= 1:
            values = x.copy()  # C order: the copy NumPy's permutation returns, shuffled in place
            if _shuffled_here(self, values, axis, "permutation"):
                return values
    return np.random.Generator.permutation(self, *args, **kwargs)


def _shuffle(self: np.random.Generator, *args: Any, **kwargs: Any) -> None:
    # NumPy shuffles a sequence that is no array with Python's item access, whose type
    # lookups can clear the OSError a refused refill set (a list subclass, a UserList):
    # the refusal is raised here, from the bit generator's count, whatever NumPy raised.
    bit_generator = self.bit_generator
    call = _x_and_axis(args, kwargs)
    if call is None or not isinstance(bit_generator, BitGenerator):
        return np.random.Generator.shuffle(self, *args, **kwargs)
    x, axis = call
    if type(x) is np.ndarray:
        if not _shuffled_here(self, x, axis, "shuffle"):
            np.random.Generator.shuffle(self, x, axis)  # NumPy's typed loop runs no Python code
        return None
    words = bit_generator._words()
    before = _bridges.refusals(words)
    try:
        np.random.Generator.shuffle(self, x, axis)
    except BaseException as e:
        if not isinstance(e, OSError) and not isinstance(e.__cause__, OSError):
            _bridges.check_refusals(words, before)
        raise
    _bridges.check_refusals(words, before)
    return None


def _shape_of(size: object) -> tuple[int, ...] | None:
    """A size given as an int or a tuple of ints, none negative, as a shape; None for any
    other (None itself too), which NumPy's method reads or refuses its own way."""
    n = _integer(size)
    if n is not None:
        return (n,) if n >= 0 else None
    if type(size) is not tuple:
        return None
    dims = [_integer(d) for d in size]
    return tuple(d for d in dims if d is not None) if all(d is not None and d >= 0 for d in dims) else None


_INT64_MAX = 2**63 - 1
_CHOICE_NAMES = ("a", "size", "replace", "p", "axis", "shuffle")


def _sample_call(args: tuple[Any, ...], kwargs: dict[str, Any]) -> tuple[Any, int, tuple[int, ...], Any, bool] | None:
    """(a, population, shape, axis, ordered) of a call of choice without replacement
    and without p, of an int or an ndarray of at least one dimension; None for any
    other call (with replacement NumPy's method draws through our integers and random)."""
    bound = _bound(_CHOICE_NAMES, args, kwargs)
    if bound is None:
        return None
    replace, ordered = bound.get("replace", True), bound.get("shuffle", True)
    flags = (bool, np.bool_)
    if not isinstance(replace, flags) or replace or bound.get("p") is not None or not isinstance(ordered, flags):
        return None
    size, a, axis = bound.get("size"), bound["a"], bound.get("axis", 0)
    shape = _shape_of(size)
    if shape is None:
        return None
    population = _integer(a)
    if population is not None and population > _INT64_MAX:
        return None  # NumPy's own overflow
    if population is None:
        if type(a) is not np.ndarray or a.ndim == 0 or _integer(axis) is None or not -a.ndim <= axis < a.ndim:
            return None
        population = a.shape[axis]
    return a, population, shape, axis, bool(ordered)


def _choice(self: np.random.Generator, *args: Any, **kwargs: Any) -> Any:
    call = _sample_call(args, kwargs) if isinstance(self.bit_generator, BitGenerator) else None
    if call is not None:
        a, population, shape, axis, ordered = call
        k = math.prod(shape)
        if _bridges.bulk_threshold() <= k <= population:
            idx = np.empty(k, np.int64)
            _bridges.sample(idx, population, ordered)
            idx = idx.reshape(shape)
            # NumPy's result: the indices for an int, else a's items along the axis.
            return idx if _integer(a) is not None else a.take(idx, axis=axis)
    return np.random.Generator.choice(self, *args, **kwargs)


# The smallest largest alpha NumPy's dirichlet draws by normalised gammas (below it, by
# breaking a stick with betas, lest every gamma of a vector be 0).
_DIRICHLET_GAMMAS_FROM = 0.1


def _dirichlet(self: np.random.Generator, *args: Any, **kwargs: Any) -> Any:
    call = _alpha_and_shape(args, kwargs) if isinstance(self.bit_generator, BitGenerator) else None
    if call is not None:
        alpha, shape = call
        n = math.prod(shape)
        if n >= _bridges.bulk_threshold():
            # NumPy's normalised gammas: component j of every vector drawn in bulk at once,
            # into row j of a (k, n) array, then each vector divided by its sum.
            gammas = np.empty((len(alpha), n))
            for j, a in enumerate(alpha.tolist()):
                self.standard_gamma(a, out=gammas[j])
            gammas *= 1.0 / gammas.sum(axis=0)
            return np.ascontiguousarray(gammas.T).reshape((*shape, len(alpha)))
    return np.random.Generator.dirichlet(self, *args, **kwargs)


def _numbers(x: Any, kinds: str, most: int) -> Any:
    """x as a 1-d array of 1 to `most` numbers of NumPy's `kinds` ("iuf": real, "iu":
    integers) where it is a list, tuple or ndarray that makes one, item for item; else None."""
    if type(x) not in (list, tuple, np.ndarray):
        return None
    try:
        values = np.asarray(x)
    except (TypeError, ValueError):
        return None
    if values.ndim != 1 or not 1 <= values.size <= most or values.dtype.kind not in kinds or len(x) != values.size:
        return None
    return values


def _alpha_and_shape(args: tuple[Any, ...], kwargs: dict[str, Any]) -> tuple[Any, tuple[int, ...]] | None:
    """(alpha as float64, size as a shape) of a dirichlet call whose alpha is a list,
    tuple or ndarray of real numbers making a 1-d array of finite values, none negative,
    the largest at least 0.1, and whose size is an int or a tuple of them, none negative;
    None for any other call (NumPy's method draws it, or refuses it, its own way)."""
    bound = _bound(("alpha", "size"), args, kwargs)
    if bound is None:
        return None
    values, shape = _numbers(bound["alpha"], "iuf", sys.maxsize), _shape_of(bound.get("size"))
    if values is None or shape is None:
        return None
    values = values.astype(np.float64)
    if not np.isfinite(values).all() or values.min() < 0 or values.max() < _DIRICHLET_GAMMAS_FROM:
        return None
    return values, shape


# Multinomial vectors of more categories than this are NumPy's (each stretch of a bulk
# fill has words enough for this many binomials a vector).
_MULTINOMIAL_MAX_CATEGORIES = 1024


def _vector_path(name: str, read: Callable[..., Any], fill: Callable[..., bool]) -> Callable[..., Any]:
    """The path of a method of vectors of ints (multinomial, multivariate_hypergeometric):
    read(args, kwargs) gives the call's (values, number, shape), `values` as long as a
    vector, or None; from the bulk threshold's vectors on, fill(out, values, number) fills
    an array of zeros, or returns False for NumPy's method to draw (or refuse) the call."""
    numpy_method = getattr(np.random.Generator, name)

    def path(self: np.random.Generator, *args: Any, **kwargs: Any) -> Any:
        call = read(args, kwargs) if isinstance(self.bit_generator, BitGenerator) else None
        if call is not None:
            values, number, shape = call
            if math.prod(shape) >= _bridges.bulk_threshold():
                out = np.zeros((*shape, len(values)), np.int64)
                if fill(out, values, number):
                    return out
        return numpy_method(self, *args, **kwargs)

    return path


def _multinomial_call(args: tuple[Any, ...], kwargs: dict[str, Any]) -> tuple[Any, int, tuple[int, ...]] | None:
    """(pvals as float64, n, size as a shape) of a multinomial call whose n is an int of
    at least 0, whose pvals is a list, tuple or ndarray of real numbers making a 1-d
    array of 1 to 1024 values, and whose size is an int or a tuple of them, none
    negative; None for any other call (NumPy's method draws it, or refuses it)."""
    bound = _bound(("n", "pvals", "size"), args, kwargs)
    if bound is None:
        return None
    n, shape = _integer(bound["n"]), _shape_of(bound.get("size"))
    values = _numbers(bound["pvals"], "iuf", _MULTINOMIAL_MAX_CATEGORIES)
    if n is None or not 0 <= n <= _INT64_MAX or shape is None or values is None:
        return None
    return np.ascontiguousarray(values, dtype=np.float64), n, shape


# False where NumPy's method refuses pvals.
_multinomial = _vector_path("multinomial", _multinomial_call, lambda out, pvals, n: _bridges.multinomial(out, n, pvals))


# Multivariate hypergeometric vectors of more colours, or of a larger population (whose
# marginals NumPy refuses), are NumPy's; the C code gives back those NumPy draws more
# cheaply.
_URN_MAX_COLORS, _URN_MAX_TOTAL = 1024, 10**9


def _urn_call(args: tuple[Any, ...], kwargs: dict[str, Any]) -> tuple[Any, int, tuple[int, ...]] | None:
    """(colors as int64, nsample, size as a shape) of a multivariate_hypergeometric call
    of either method whose colors is a list, tuple or ndarray of integers making a 1-d
    array of 1 to 1024 counts, none negative, fewer than 10**9 in all, whose nsample is
    an int at most their sum, and whose size is an int or a tuple of them, none
    negative; None for any other call (NumPy's method draws it, or refuses it)."""
    bound = _bound(("colors", "nsample", "size", "method"), args, kwargs)
    if bound is None:
        return None
    nsample, shape = _integer(bound["nsample"]), _shape_of(bound.get("size"))
    values, method = _numbers(bound["colors"], "iu", _URN_MAX_COLORS), bound.get("method", "marginals")
    if type(method) is not str or method not in ("marginals", "count") or nsample is None or shape is None:
        return None
    if values is None:
        return None
    counts = values.tolist()
    total = sum(counts)
    if min(counts) < 0 or total >= _URN_MAX_TOTAL or not 0 <= nsample <= total:
        return None
    return np.array(counts, np.int64), nsample, shape


# False where NumPy's marginals draw the vectors more cheaply.
_multivariate_hypergeometric = _vector_path(
    "multivariate_hypergeometric", _urn_call, _bridges.multivariate_hypergeometric
)


# Bulk paths that read their count themselves (an array's length, a sample's or the
# vectors' size), behind the checks.
_SELF_COUNTED = {
    "shuffle": _shuffle,
    "permutation": _permutation,
    "choice": _choice,
    "dirichlet": _dirichlet,
    "multinomial": _multinomial,
    "multivariate_hypergeometric": _multivariate_hypergeometric,
}
for _name, _method in vars(np.random.Generator).items():
    if not _name.startswith("_") and callable(_method) and _name not in vars(Generator):
        if _name in _SELF_COUNTED:
            _names = tuple(inspect.signature(_method).parameters)[1:]
            setattr(Generator, _name, _bridges.bulk_method(_method, _SELF_COUNTED[_name], _names, None))
        else:
            setattr(Generator, _name, _guarded(_method))
del _name, _method, _names

# Every live RandomState of ours, so that a forked child can drop their spares.
_RANDOM_STATES: weakref.WeakSet[RandomState] = weakref.WeakSet()
_NO_SPARE = {"bit_generator": _NAME, "state": {}, "has_gauss": 0, "gauss": 0.0}


class RandomState(_Unreplayable, np.random.RandomState):
    """NumPy's legacy ``RandomState`` on an ``ostrel.BitGenerator``: the form
    scikit-learn's ``random_state=`` takes.

    Parameters
    ----------
    bit_generator : BitGenerator, optional
        The bit generator to draw from; None makes a new one.

    Raises
    ------
    TypeError
        For a seed ("ostrel has no seed; ..."), and for any other bit generator
        (use ``numpy.random.RandomState`` for those).

    Notes
    -----
    NumPy's ``RandomState`` keeps the second normal of each pair it draws for its
    next call. This one never lets that spare outlive its context: a forked child
    drops it, a pickle or a copy does not carry it (they are fresh instances), and a
    call that fails (the kernel refused entropy, Ctrl-C) drops what it may have
    left before another call can start. ``numpy.random.RandomState(ostrel.BitGenerator())``
    drops it in pickles and copies too, but keeps it across a fork and after a failed
    call: use this class. ``seed()`` does nothing, and ``seed(42)`` raises
    ``TypeError``, as ``ostrel.Random().seed(42)`` does.

    Examples
    --------
    >>> rs = ostrel.RandomState()
    >>> rs.randint(0, 10, size=3)
    array([..., ..., ...])
    >>> rs.standard_normal(2).shape
    (2,)
    """

    def __init__(self, bit_generator: BitGenerator | None = None) -> None:
        super().__init__(_own_bit_generator(bit_generator, "RandomState"))
        _RANDOM_STATES.add(self)

    def __str__(self) -> str:
        # NumPy's repr is this and " at 0x...".
        return f"{_name_of(type(self))}({_name_of(type(self._bit_generator))})"

    def seed(self, seed: object = None) -> None:
        """Does nothing for None (every refill takes fresh kernel entropy already); any
        seed raises ``TypeError``: there is no seed.

        Parameters
        ----------
        seed : None, optional
            Anything else raises.

        Raises
        ------
        TypeError
            For a seed ("ostrel has no seed; for a reproducible run see ...").

        Examples
        --------
        >>> ostrel.RandomState().seed()
        >>> ostrel.RandomState().seed(42)
        Traceback (most recent call last):
        TypeError: ostrel has no seed; for a reproducible run see Seeds and reproducibility (docs/guide/seeds.md)
        """
        if seed is not None:
            raise TypeError(_NO_SEED)

    def _drop_spare(self, blocking: bool) -> bool:
        """Forgets the cached normal; False when `blocking` is false and another thread
        holds the lock (in a forked child, a thread that no longer exists: then nothing
        here can draw)."""
        lock = self._bit_generator.lock
        if not lock.acquire(blocking=blocking):
            return False
        try:
            self.set_state(_NO_SPARE)
        finally:
            lock.release()
        return True


def _checked(name: str, drops_spare: bool) -> Callable[..., Any]:
    """NumPy's method `name`, refusing a self of another type (NumPy's Cython method
    would read its memory as a RandomState's) and, if drops_spare, forgetting the
    cached normal when the call fails."""
    method = getattr(np.random.RandomState, name)

    @functools.wraps(method)
    def call(self: RandomState, *args: Any, **kwargs: Any) -> Any:
        if not isinstance(self, np.random.RandomState):
            raise TypeError(
                f"descriptor '{name}' for 'numpy.random.mtrand.RandomState' objects "
                f"doesn't apply to a '{type(self).__name__}' object"
            )
        if not drops_spare or not isinstance(self._bit_generator, BitGenerator):
            return method(self, *args, **kwargs)
        # The lock (reentrant: NumPy's method takes it too) is held until a spare the
        # failed call left is dropped, so no other thread's call can start with it.
        with self._bit_generator.lock:
            try:
                return method(self, *args, **kwargs)
            except BaseException:
                RandomState._drop_spare(self, blocking=True)  # type: ignore[arg-type]
                raise

    return call


# Each of NumPy's methods (but seed, ours); a drawing one that fails may have cached a
# normal of words that were never handed out.
for _name in dir(np.random.RandomState):
    if not _name.startswith("_") and callable(getattr(np.random.RandomState, _name)) and _name not in vars(RandomState):
        setattr(RandomState, _name, _checked(_name, _name not in {"get_state", "set_state"}))
del _name


def _drop_spares_in_child() -> None:
    for random_state in list(_RANDOM_STATES):
        random_state._drop_spare(blocking=False)


os.register_at_fork(after_in_child=_drop_spares_in_child)


def default_rng(seed: Any = None) -> np.random.Generator:
    """NumPy's ``default_rng`` for Ostrel's words: ``ostrel.default_rng``, also
    ``ostrel.random.default_rng`` (where Dask finds it, for each chunk).

    Parameters
    ----------
    seed : None, BitGenerator, numpy.random.Generator or numpy.random.SeedSequence, optional
        None for a new ``Generator()``; an ``ostrel.BitGenerator`` for a generator on
        it; a NumPy generator on one, returned as it is; a spawned SeedSequence child,
        for a generator on a new bit generator made with it.

    Returns
    -------
    numpy.random.Generator
        An ``ostrel.Generator``, or the generator given.

    Raises
    ------
    TypeError
        For a seed ("ostrel has no seed; ..."); for another bit generator; for a
        generator on one, which NumPy's ``default_rng`` would return as it is (here it
        would hand out that generator's words, not Ostrel's); for anything else.

    Examples
    --------
    >>> ostrel.default_rng()
    ostrel.Generator(ostrel.BitGenerator) at 0x...
    >>> ostrel.default_rng(42)
    Traceback (most recent call last):
    TypeError: ostrel has no seed; for a reproducible run see Seeds and reproducibility (docs/guide/seeds.md)
    >>> ostrel.default_rng(np.random.default_rng())
    Traceback (most recent call last):
    TypeError: ostrel.default_rng draws from an ostrel.BitGenerator, not from Generator(PCG64): ...
    """
    if isinstance(seed, np.random.Generator) and isinstance(seed.bit_generator, BitGenerator):
        return seed
    if isinstance(seed, BitGenerator):
        return Generator(seed)
    if seed is None or _is_spawned_child(seed):
        return Generator(None if seed is None else BitGenerator(seed))
    raise _refused("default_rng", seed)


class Random(_Unreplayable, _bridges.RandomBase):  # type: ignore[misc]
    """The standard library's ``random.Random`` on Ostrel's words, in the way
    ``random.SystemRandom`` is one.

    Parameters
    ----------
    x : None, optional
        A seed raises ``TypeError``, as ``seed`` does.

    Raises
    ------
    TypeError
        For a seed ("ostrel has no seed; ...").

    Notes
    -----
    ``random()`` is in [0, 1) with 53 random bits (unlike ``ostrel.random()``, which
    may return 1.0); ``getrandbits(k)`` and ``randbytes(n)`` come from whole 64-bit
    words, all three in C++. Every other method of ``random.Random`` (``choices``,
    ``randrange``, ``shuffle``, ``sample``, ...) is the standard library's own, on top
    of them; ``gauss`` keeps no second value for the next call. ``seed()`` does
    nothing and ``seed(42)`` raises (where ``random.SystemRandom`` ignores a seed, which
    would let a run that meant to be repeatable go on unrepeatable, unnoticed);
    ``getstate()`` and ``setstate()`` raise ``NotImplementedError``. Pickling and copying
    give fresh instances.

    Examples
    --------
    >>> r = ostrel.Random()
    >>> r.random()
    ...
    >>> sorted(r.sample(range(10), 10)) == list(range(10))
    True
    >>> r.getrandbits(128) < 2**128
    True
    """

    def __init__(self, x: object = None) -> None:
        # random.Random's own would give the instance a dict for its gauss_next (which
        # this gauss never keeps); an instance without one is what the interpreter's
        # fast method lookup takes where the class has no inline attribute values.
        self.seed(x)

    def __repr__(self) -> str:
        return f"<{_name_of(type(self))} object at {id(self):#x}>"

    def gauss(self, mu: float = 0.0, sigma: float = 1.0) -> float:
        """A normal deviate, as ``random.Random.gauss`` makes it from two uniforms, but
        without keeping the pair's second value (a spare would be handed out twice by
        a forked child and its parent, or by a copy and its original).

        Parameters
        ----------
        mu : float, default 0.0
            The mean.
        sigma : float, default 1.0
            The standard deviation.

        Returns
        -------
        float

        Examples
        --------
        >>> r = ostrel.Random()
        >>> round(sum(r.gauss(5.0, 1.0) for _ in range(10_000)) / 10_000)
        5
        """
        x2pi = self.random() * _TWO_PI
        g2rad = math.sqrt(-2.0 * math.log(1.0 - self.random()))
        return mu + math.cos(x2pi) * g2rad * sigma

    def seed(self, a: object = None, version: int = 2) -> None:  # noqa: ARG002  (random.Random's signature)
        """Does nothing for None (every word comes from fresh kernel entropy already); any
        seed raises ``TypeError``: there is no seed.

        Parameters
        ----------
        a : None, optional
            Anything else raises.
        version : int, default 2
            Ignored.

        Raises
        ------
        TypeError
            For a seed ("ostrel has no seed; for a reproducible run see ...").

        Examples
        --------
        >>> ostrel.Random().seed()
        >>> ostrel.Random().seed(42)
        Traceback (most recent call last):
        TypeError: ostrel has no seed; for a reproducible run see Seeds and reproducibility (docs/guide/seeds.md)
        """
        if a is not None:
            raise TypeError(_NO_SEED)

    def getstate(self) -> NoReturn:
        """Raises ``NotImplementedError``: there is no state to save.

        Raises
        ------
        NotImplementedError
            Always.

        Examples
        --------
        >>> ostrel.Random().getstate()
        Traceback (most recent call last):
        NotImplementedError: ostrel.Random has no state to save: its words cannot be replayed; for a ...
        """
        raise NotImplementedError(f"ostrel.Random has no state to save: its words cannot be replayed; {_FOR_A_RUN}")

    def setstate(self, state: object) -> NoReturn:
        """Raises ``NotImplementedError``: there is no state to restore.

        Parameters
        ----------
        state : object
            Ignored.

        Raises
        ------
        NotImplementedError
            Always.

        Examples
        --------
        >>> ostrel.Random().setstate(None)
        Traceback (most recent call last):
        NotImplementedError: ostrel.Random has no state to restore: its words cannot be replayed; for a ...
        """
        raise NotImplementedError(f"ostrel.Random has no state to restore: its words cannot be replayed; {_FOR_A_RUN}")


_bridges.bind_random_methods(Random)
