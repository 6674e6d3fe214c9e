"""The reference of ``ostrel.Generator``'s methods, which are NumPy's: their signatures
come from NumPy itself when the site is built, their text from here (what each does,
NumPy's types, and where Ostrel's bulk path differs), with a link to NumPy's page.

``BULK`` holds the eight methods that fill large calls in bulk, in NumPy's docstring
format; every other public method of ``numpy.random.Generator`` is NumPy's own on the
stream's words and is listed with its link.
"""

import inspect

import numpy as np

NUMPY_PAGE = "https://numpy.org/doc/stable/reference/random/generated/numpy.random.Generator.{}.html"

_BULK_NOTE = (
    "From 1024 values on (a ``size`` of ints, or an ``out`` array), and for plain "
    "scalar parameters, the values are made in bulk: one fresh stream key for the call, "
    "over the threads ``ostrel.set_threads`` allows, and Ctrl-C ends the call. "
)

BULK = {
    "random": """Floats in [0, 1), as NumPy's ``random``.

Parameters
----------
size : int or tuple of ints, optional
    The output's shape; None for one float.
dtype : {float64, float32}, default float64
    The output's type.
out : numpy.ndarray, optional
    An array to fill, of that dtype (and of ``size``'s shape if both are given).

Returns
-------
float or numpy.ndarray
    ``out`` itself when given.

Raises
------
TypeError, ValueError
    As NumPy raises them, with its messages.

Notes
-----
{bulk}In bulk, a double is the top 53 bits of a word times 2**-53 and a float32 the top
24 bits of a 32-bit half times 2**-24: NumPy's own conversions.

Examples
--------
>>> g = ostrel.Generator()
>>> x = g.random(10**6)  # in bulk
>>> bool(x.min() >= 0.0), bool(x.max() < 1.0), x.dtype
(True, True, dtype('float64'))
>>> g.random(3, dtype=np.float32).dtype
dtype('float32')
""",
    "uniform": """Floats in [low, high), as NumPy's ``uniform``.

Parameters
----------
low, high : float or array_like of floats
    The bounds; defaults 0.0 and 1.0.
size : int or tuple of ints, optional
    The output's shape; None for a scalar (or the broadcast shape of array bounds).

Returns
-------
float or numpy.ndarray

Raises
------
ValueError, OverflowError
    As NumPy raises them (a negative or infinite ``high - low``).

Notes
-----
{bulk}In bulk, ``low + (high - low) * U`` with U as ``random`` makes it; array bounds,
and bounds NumPy treats specially, take NumPy's path.

Examples
--------
>>> x = ostrel.Generator().uniform(-1.0, 2.0, 10**6)
>>> bool(x.min() >= -1.0), bool(x.max() < 2.0)
(True, True)
""",
    "standard_normal": """Standard normal deviates, as NumPy's ``standard_normal``.

Parameters
----------
size : int or tuple of ints, optional
    The output's shape; None for one value.
dtype : {float64, float32}, default float64
out : numpy.ndarray, optional
    An array to fill.

Returns
-------
float or numpy.ndarray
    ``out`` itself when given.

Notes
-----
{bulk}In bulk, a 256-layer ziggurat (Marsaglia and Tsang) with Marsaglia's tail
method: the same law as NumPy's, not the same values from the same words; float32
values are the float64 ziggurat's, rounded (NumPy has a float32 ziggurat).

Examples
--------
>>> x = ostrel.Generator().standard_normal(10**6)
>>> abs(float(x.mean())) < 0.01, abs(float(x.std()) - 1.0) < 0.01
(True, True)
""",
    "normal": """Normal deviates with mean ``loc`` and deviation ``scale``, as NumPy's ``normal``.

Parameters
----------
loc : float or array_like of floats, default 0.0
    The mean.
scale : float or array_like of floats, default 1.0
    The standard deviation, >= 0.
size : int or tuple of ints, optional

Returns
-------
float or numpy.ndarray

Raises
------
ValueError
    "scale < 0", as NumPy raises it.

Notes
-----
{bulk}In bulk, ``loc + scale * Z`` with Z as ``standard_normal`` makes it; a zero,
negative or non-finite ``scale`` and non-finite ``loc`` take NumPy's path.

Examples
--------
>>> x = ostrel.Generator().normal(10.0, 2.0, 10**6)
>>> round(float(x.mean())), round(float(x.std()))
(10, 2)
""",
    "standard_exponential": """Standard exponential deviates, as NumPy's ``standard_exponential``.

Parameters
----------
size : int or tuple of ints, optional
dtype : {float64, float32}, default float64
method : {"zig", "inv"}, default "zig"
    NumPy's algorithm choice; "inv" takes NumPy's path.
out : numpy.ndarray, optional

Returns
-------
float or numpy.ndarray

Notes
-----
{bulk}In bulk, a 256-layer ziggurat for the exponential law (its tail is memoryless).

Examples
--------
>>> x = ostrel.Generator().standard_exponential(10**6)
>>> round(float(x.mean()))
1
""",
    "exponential": """Exponential deviates with mean ``scale``, as NumPy's ``exponential``.

Parameters
----------
scale : float or array_like of floats, default 1.0
    The mean, >= 0.
size : int or tuple of ints, optional

Returns
-------
float or numpy.ndarray

Raises
------
ValueError
    As NumPy raises it, for a negative scale.

Notes
-----
{bulk}In bulk, ``scale * E`` with E as ``standard_exponential`` makes it.

Examples
--------
>>> round(float(ostrel.Generator().exponential(3.0, 10**6).mean()))
3
""",
    "integers": """Integers in [low, high), or [low, high] with ``endpoint=True``, as NumPy's ``integers``.

Parameters
----------
low : int or array_like of ints
    The lowest value (or, without ``high``, one above the highest, from 0).
high : int or array_like of ints, optional
size : int or tuple of ints, optional
dtype : integer dtype, default int64
    The result's dtype (NumPy's sized types: ``longlong`` gives ``int64``).
endpoint : bool, default False
    Whether ``high`` is included.

Returns
-------
int or numpy.ndarray

Raises
------
ValueError
    "low >= high", "high is out of bounds for int8", ... as NumPy raises them.

Notes
-----
{bulk}In bulk, Lemire's multiply with rejection, unbiased: on 32-bit halves of words for
spans below 2**32, on whole words above; every native integer dtype. Array bounds,
``bool`` and non-native dtypes take NumPy's path.

Examples
--------
>>> x = ostrel.Generator().integers(1, 7, size=10**6)
>>> sorted(set(x.tolist())), x.dtype
([1, 2, 3, 4, 5, 6], dtype('int64'))
""",
    "bytes": """Random bytes, as NumPy's ``bytes``.

Parameters
----------
length : int
    How many bytes.

Returns
-------
bytes

Raises
------
ValueError, MemoryError
    As NumPy raises them, for a length no memory can hold.

Notes
-----
From 1024 bytes on, the bytes are the stream's words under one fresh key, little-endian;
below that, NumPy's own method. Not for keys, tokens or passwords: use ``secrets``
(see Security).

Examples
--------
>>> len(ostrel.Generator().bytes(4096))
4096
""",
}


def numpy_signature(name):
    """``name(parameters)`` as NumPy's method has them (self left out)."""
    signature = inspect.signature(getattr(np.random.Generator, name))
    parameters = [p for p in signature.parameters.values() if p.name != "self"]
    text = str(signature.replace(parameters=parameters))
    return f"{name}{text}".replace("<class 'numpy.float64'>", "np.float64").replace("<class 'numpy.int64'>", "np.int64")


def numpy_own():
    """The public methods of NumPy's Generator that ostrel.Generator leaves as they are."""
    return sorted(
        n
        for n in dir(np.random.Generator)
        if not n.startswith("_") and callable(getattr(np.random.Generator, n)) and n not in BULK
    )


def docstring(name):
    """The bulk method's reference text, with the link to NumPy's page."""
    text = BULK[name].replace("{bulk}", _BULK_NOTE)
    link = f"`NumPy's page <{NUMPY_PAGE.format(name)}>`__"
    return text.replace("\nNotes\n-----\n", f"\nNotes\n-----\nSee {link} for the whole story of the method. ", 1)
