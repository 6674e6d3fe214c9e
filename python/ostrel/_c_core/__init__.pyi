"""Ostrel C++ Core - True random number generator"""

from collections.abc import Sequence
from typing import Any, TypeVar, final

import numpy as np
import numpy.typing as npt

from . import ai as ai
from . import arrays as arrays
from . import cuda as cuda
from . import distributions as distributions
from . import integrations as integrations

_T = TypeVar("_T")

__version__: str
__algorithm__: str
_hash_kernel: str

def _set_threads(arg0: int, /) -> None: ...
def _get_threads() -> int: ...

@final
class Stats:
    """A snapshot of a generator's counters, made by ``OstrelCore.get_stats()`` (it has
    no constructor of its own).

    Examples
    --------
    >>> g = ostrel.OstrelCore()
    >>> g.random()
    ...
    >>> s = g.get_stats()
    >>> s.batch_size, s.cache_hits, s.cache_misses
    (1024, 1, 1)
    """

    @property
    def calls(self) -> int:
        """Values drawn: cached doubles handed out, and the words of bulk fills and refills."""
    @property
    def batch_size(self) -> int:
        """Doubles made per cache refill (see ``OstrelCore.set_batch_size``)."""
    @property
    def cache_hits(self) -> int:
        """Doubles handed out from the cache."""
    @property
    def cache_misses(self) -> int:
        """Cache refills, each one fresh kernel entropy read."""
    @property
    def algorithm(self) -> str:
        """The generator's algorithm text."""
    @property
    def entropy_source(self) -> str:
        """Where the entropy comes from: the platform of the kernel's ``getrandom``."""
    @property
    def entropy_bits_per_call(self) -> int:
        """Bits of kernel entropy read per refill or bulk fill: 64."""
    def __repr__(self) -> str:
        """Every field: ``Stats(calls=..., batch_size=..., ...)``.

        Returns
        -------
        str
            The fields as keyword arguments.

        Examples
        --------
        >>> ostrel.OstrelCore().get_stats()
        Stats(calls=1024, batch_size=1024, cache_hits=0, cache_misses=1, ...)
        """

class OstrelCore:
    """A generator of the published formula: words from fresh kernel entropy hashed
    with BLAKE2s, served as doubles from a batch cache.

    Each cache refill reads 64 bits of kernel entropy and a clock, and makes a batch
    of words, each its index mixed into both readings and hashed (see How it works).
    There is no seed and no replayable state; a forked child drops the cache and the
    Gaussian spare. Every method takes its arguments by position only.
    ``OstrelCore()`` takes no argument; it reads the kernel once to fill its cache.

    Notes
    -----
    Use one generator from one thread at a time (the interpreter lock already
    serialises calls); ``get_thread_local_instance()`` gives each thread its own.
    Instances cannot be pickled or copied (``TypeError``).

    Examples
    --------
    >>> g = ostrel.OstrelCore()
    >>> 0.0 <= g.random() <= 1.0
    True
    >>> g.random_batch(3)
    array([..., ..., ...])
    """

    def __init__(self) -> None:
        """A new generator with a full cache (one entropy read)."""
    def random(self, /) -> float:
        """A float in [0, 1] from the cache.

        Returns
        -------
        float
            A word divided by 2**64, correctly rounded: 1.0 itself comes out with
            probability 2**-54, and the last mantissa bit is a rounding, not a random bit.

        See Also
        --------
        random_uint64 : a whole word, for random bits.

        Examples
        --------
        >>> g = ostrel.OstrelCore()
        >>> g.random()
        ...
        """
    def random_uint64(self, /) -> int:
        """An int in [0, 2**64): one word from its own kernel entropy read.

        Returns
        -------
        int
            64 random bits.

        Examples
        --------
        >>> ostrel.OstrelCore().random_uint64() < 2**64
        True
        """
    def random_batch(self, count: int, /) -> npt.NDArray[np.float64]:
        """``count`` floats in [0, 1] from one entropy read, bypassing the cache.

        Parameters
        ----------
        count : int
            How many values, >= 0.

        Returns
        -------
        numpy.ndarray
            A float64 array of shape ``(count,)``.

        Raises
        ------
        Exception
            "cannot create std::vector larger than max_size()" for a count no array
            could hold, before anything is drawn.

        Notes
        -----
        Fills of 2**15 values or more use the threads ``ostrel.set_threads`` allows; the
        values do not depend on the number of threads.

        Examples
        --------
        >>> x = ostrel.OstrelCore().random_batch(10**6)
        >>> x.shape, x.dtype, bool(x.min() >= 0.0), round(float(x.mean()), 2)
        ((1000000,), dtype('float64'), True, 0.5)
        """
    def random_uint64_batch(self, count: int, /) -> npt.NDArray[np.uint64]:
        """``count`` raw 64-bit words from one entropy read.

        Parameters
        ----------
        count : int
            How many words, >= 0.

        Returns
        -------
        numpy.ndarray
            A uint64 array of shape ``(count,)``.

        Examples
        --------
        >>> ostrel.OstrelCore().random_uint64_batch(2)
        array([..., ...], dtype=uint64)
        """
    def set_batch_size(self, size: int, /) -> None:
        """Sets the doubles made per cache refill and refills the cache at once.

        Parameters
        ----------
        size : int
            Clamped to [64, 2**20].

        Examples
        --------
        >>> g = ostrel.OstrelCore()
        >>> g.set_batch_size(10)
        >>> g.get_batch_size()
        64
        """
    def get_batch_size(self, /) -> int:
        """Doubles per cache refill.

        Returns
        -------
        int
            1024 unless set.

        Examples
        --------
        >>> ostrel.OstrelCore().get_batch_size()
        1024
        """
    def clear_cache(self, /) -> None:
        """Drops the cached doubles and refills from a fresh entropy read (the
        Gaussian spare is kept).

        Examples
        --------
        >>> g = ostrel.OstrelCore()
        >>> g.clear_cache()
        >>> g.get_stats().cache_misses
        2
        """
    def get_stats(self, /) -> Stats:
        """The generator's counters.

        Returns
        -------
        Stats
            A snapshot.

        Examples
        --------
        >>> ostrel.OstrelCore().get_stats().entropy_bits_per_call
        64
        """
    def reset_stats(self, /) -> None:
        """Sets calls, cache hits and cache misses back to 0.

        Examples
        --------
        >>> g = ostrel.OstrelCore()
        >>> g.reset_stats()
        >>> g.get_stats().calls
        0
        """
    def randint(self, a: int, b: int, /) -> int:
        """An int in [a, b], both included, uniformly.

        Parameters
        ----------
        a, b : int
            Any int64 bounds, ``a <= b``.

        Returns
        -------
        int

        Raises
        ------
        ValueError
            "a must be <= b".
        TypeError
            For floats (of any kind): integers are taken as ``__index__`` takes them.

        Examples
        --------
        >>> ostrel.OstrelCore().randint(1, 6) in range(1, 7)
        True
        """
    def random_bytes(self, n: int, /) -> list[int]:
        """``n`` byte values.

        Parameters
        ----------
        n : int
            How many, >= 0.

        Returns
        -------
        list of int
            Values in [0, 255] (the module function ``ostrel.random_bytes`` returns bytes).

        Examples
        --------
        >>> b = ostrel.OstrelCore().random_bytes(4)
        >>> len(b), all(0 <= v < 256 for v in b)
        (4, True)
        """
    def uniform(self, low: float, high: float, /) -> float:
        """A float between ``low`` and ``high``: ``low + (high - low) * random()``.

        Parameters
        ----------
        low, high : float
            The bounds; within them even where ``high - low`` overflows.

        Returns
        -------
        float
            NaN where a bound is NaN or infinite.

        Examples
        --------
        >>> -1.0 <= ostrel.OstrelCore().uniform(-1.0, 1.0) <= 1.0
        True
        """
    def gauss(self, mu: float, sigma: float, /) -> float:
        """A normal deviate, by Box-Muller: the pair's second value is kept for the next call.

        Parameters
        ----------
        mu : float
            The mean.
        sigma : float
            The standard deviation, > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "sigma must be > 0".

        Notes
        -----
        Density f(x) = exp(-(x - μ)² / (2σ²)) / (σ √(2π)). A forked child drops the spare.

        Examples
        --------
        >>> g = ostrel.OstrelCore()
        >>> draws = [g.gauss(10.0, 2.0) for _ in range(10_000)]
        >>> round(sum(draws) / len(draws))
        10
        """
    def exponential(self, rate: float, /) -> float:
        """Exponential with rate ``rate`` (see ``ostrel.exponential``).

        Parameters
        ----------
        rate : float
            λ > 0; the mean is 1 / λ.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "rate must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().exponential(2.0) >= 0.0
        True
        """
    def beta(self, alpha: float, beta: float, /) -> float:
        """Beta(alpha, beta), in [0, 1] (see ``ostrel.beta``).

        Parameters
        ----------
        alpha, beta : float
            The shapes, > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "alpha and beta must be > 0".

        Examples
        --------
        >>> 0.0 <= ostrel.OstrelCore().beta(2.0, 5.0) <= 1.0
        True
        """
    def gamma(self, shape: float, scale: float, /) -> float:
        """Gamma with shape k and scale θ (see ``ostrel.gamma``).

        Parameters
        ----------
        shape, scale : float
            k > 0 and θ > 0; the mean is k θ.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "shape and scale must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().gamma(2.0, 3.0) > 0.0
        True
        """
    def poisson(self, lam: float, /) -> int:
        """A count with mean ``lam``: Poisson below 10, a rounded normal from 10 on
        (see ``ostrel.poisson``).

        Parameters
        ----------
        lam : float
            The mean, > 0 and <= 1e9.

        Returns
        -------
        int

        Raises
        ------
        ValueError
            "lam must be > 0", "lam must be <= 1e9".

        Examples
        --------
        >>> ostrel.OstrelCore().poisson(4.0) >= 0
        True
        """
    def laplace(self, loc: float, scale: float, /) -> float:
        """Laplace (double exponential) at ``loc`` (see ``ostrel.laplace``).

        Parameters
        ----------
        loc : float
            The centre.
        scale : float
            b > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "scale must be > 0".

        Examples
        --------
        >>> isinstance(ostrel.OstrelCore().laplace(0.0, 1.0), float)
        True
        """
    def logistic(self, loc: float, scale: float, /) -> float:
        """Logistic at ``loc`` (see ``ostrel.logistic``).

        Parameters
        ----------
        loc : float
            The centre.
        scale : float
            s > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "scale must be > 0".

        Examples
        --------
        >>> isinstance(ostrel.OstrelCore().logistic(0.0, 1.0), float)
        True
        """
    def lognormal(self, mu: float, sigma: float, /) -> float:
        """exp of a normal deviate with mean ``mu`` and deviation ``sigma`` (see ``ostrel.lognormal``).

        Parameters
        ----------
        mu : float
            The mean of the logarithm.
        sigma : float
            Its deviation, > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "sigma must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().lognormal(0.0, 1.0) > 0.0
        True
        """
    def weibull(self, shape: float, scale: float, /) -> float:
        """Weibull (see ``ostrel.weibull``).

        Parameters
        ----------
        shape, scale : float
            k > 0 and λ > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "shape and scale must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().weibull(1.5, 2.0) >= 0.0
        True
        """
    def pareto(self, alpha: float, scale: float, /) -> float:
        """Pareto with tail index ``alpha``, at least ``scale`` (see ``ostrel.pareto``).

        Parameters
        ----------
        alpha, scale : float
            α > 0 and the minimum x_m > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "alpha and scale must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().pareto(3.0, 2.0) >= 2.0
        True
        """
    def chi_square(self, df: float, /) -> float:
        """Chi-square with ``df`` degrees of freedom (see ``ostrel.chi_square``).

        Parameters
        ----------
        df : float
            > 0, down to the smallest double.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "df must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().chi_square(3.0) >= 0.0
        True
        """
    def student_t(self, df: float, /) -> float:
        """Student's t with ``df`` degrees of freedom (see ``ostrel.student_t``).

        Parameters
        ----------
        df : float
            > 0.

        Returns
        -------
        float
            Infinite only where the true value is beyond the double range.

        Raises
        ------
        ValueError
            "df must be > 0".

        Examples
        --------
        >>> isinstance(ostrel.OstrelCore().student_t(3.0), float)
        True
        """
    def f_distribution(self, df1: float, df2: float, /) -> float:
        """Fisher's F(df1, df2) (see ``ostrel.f_distribution``).

        Parameters
        ----------
        df1, df2 : float
            The degrees of freedom, > 0.

        Returns
        -------
        float

        Raises
        ------
        ValueError
            "df1 and df2 must be > 0".

        Examples
        --------
        >>> ostrel.OstrelCore().f_distribution(5.0, 10.0) >= 0.0
        True
        """
    def dirichlet(self, alpha: Sequence[float], /) -> list[float]:
        """A point of the simplex with concentrations ``alpha`` (see ``ostrel.dirichlet``).

        Parameters
        ----------
        alpha : sequence of float
            The concentrations, each > 0.

        Returns
        -------
        list of float
            Non-negative values that sum to 1.

        Raises
        ------
        ValueError
            "alpha must not be empty", "all alpha values must be > 0".

        Examples
        --------
        >>> round(sum(ostrel.OstrelCore().dirichlet([1.0, 2.0, 3.0])), 9)
        1.0
        """
    def choice(self, seq: list[_T], /) -> _T:
        """An element of a list, uniformly.

        Parameters
        ----------
        seq : list
            A list (not a tuple or range), not empty.

        Returns
        -------
        object
            The element itself.

        Raises
        ------
        ValueError
            "Cannot choose from empty sequence".

        Examples
        --------
        >>> ostrel.OstrelCore().choice(["a", "b"]) in ("a", "b")
        True
        """
    def sample(self, population: list[_T], k: int, /) -> list[_T]:
        """``k`` distinct elements of a list, in random order.

        Parameters
        ----------
        population : list
        k : int
            0 <= k <= len(population).

        Returns
        -------
        list

        Raises
        ------
        ValueError
            "Sample larger than population".

        Examples
        --------
        >>> sorted(ostrel.OstrelCore().sample([1, 2, 3], 3))
        [1, 2, 3]
        """
    def shuffle(self, seq: list[Any], /) -> None:
        """Shuffles a list in place (Fisher-Yates).

        Parameters
        ----------
        seq : list

        Examples
        --------
        >>> deck = list(range(10))
        >>> ostrel.OstrelCore().shuffle(deck)
        >>> sorted(deck) == list(range(10))
        True
        """

def get_thread_local_instance() -> OstrelCore:
    """The calling thread's own generator.

    Returns
    -------
    OstrelCore
        The thread's generator, made at its first use.

    Notes
    -----
    Once that thread has finished, using it (or any object built on it) raises
    ``RuntimeError`` "the generator of this object belonged to a thread that has exited".

    Examples
    --------
    >>> g = ostrel.get_thread_local_instance()
    >>> isinstance(g, ostrel.OstrelCore), 0.0 <= g.random() <= 1.0
    (True, True)
    """

def random() -> float:
    """A float in [0, 1] from the module's shared generator.

    Returns
    -------
    float
        A word divided by 2**64, correctly rounded: 1.0 itself comes out with
        probability 2**-54, and the last mantissa bit is a rounding, not a random bit.

    Notes
    -----
    NumPy's and the standard library's ``random()`` are in [0, 1); so is
    ``ostrel.Random().random()``. For random bits, use ``random_uint64``.

    Examples
    --------
    >>> ostrel.random()
    ...
    >>> 0.0 <= ostrel.random() <= 1.0
    True
    """

def random_uint64() -> int:
    """An int in [0, 2**64) from its own kernel entropy read.

    Returns
    -------
    int
        64 random bits.

    Examples
    --------
    >>> 0 <= ostrel.random_uint64() < 2**64
    True
    """

def randint(a: int, b: int, /) -> int:
    """An int in [a, b], both included, uniformly.

    Parameters
    ----------
    a, b : int
        Any int64 bounds, ``a <= b``.

    Returns
    -------
    int

    Raises
    ------
    ValueError
        "a must be <= b".
    TypeError
        For floats of any kind (integers are taken as ``__index__`` takes them).

    Examples
    --------
    >>> ostrel.randint(1, 6)
    ...
    >>> sorted({ostrel.randint(1, 3) for _ in range(1000)})
    [1, 2, 3]
    """

def choice[T](seq: list[T], /) -> T:
    """An element of a list, uniformly.

    Parameters
    ----------
    seq : list
        A list (not a tuple or range), not empty.

    Returns
    -------
    object
        The element itself.

    Raises
    ------
    ValueError
        "Cannot choose from empty sequence".

    Examples
    --------
    >>> ostrel.choice(["rock", "paper", "scissors"])
    '...'
    """

def uniform(low: float, high: float, /) -> float:
    """A float between ``low`` and ``high``: ``low + (high - low) * random()``.

    Parameters
    ----------
    low, high : float
        The bounds; the result stays within them even where ``high - low`` overflows.

    Returns
    -------
    float
        NaN where a bound is NaN or infinite (no check refuses them).

    Examples
    --------
    >>> -1.0 <= ostrel.uniform(-1.0, 1.0) <= 1.0
    True
    """

def gauss(mu: float, sigma: float, /) -> float:
    """A normal deviate with mean ``mu`` and deviation ``sigma``.

    Parameters
    ----------
    mu : float
        The mean.
    sigma : float
        The standard deviation, > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "sigma must be > 0" (NaN passes the check and gives NaN).

    Notes
    -----
    Density f(x) = exp(-(x - μ)² / (2σ²)) / (σ √(2π)). Box-Muller on the shared
    generator: the pair's second value is kept for the next call (a forked child drops it).

    Examples
    --------
    >>> draws = [ostrel.gauss(0.0, 1.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    0
    """

def shuffle(seq: list[Any], /) -> None:
    """Shuffles a list in place (Fisher-Yates).

    Parameters
    ----------
    seq : list

    Examples
    --------
    >>> deck = list(range(52))
    >>> ostrel.shuffle(deck)
    >>> sorted(deck) == list(range(52))
    True
    """

def sample[T](population: list[T], k: int, /) -> list[T]:
    """``k`` distinct elements of a list, in random order.

    Parameters
    ----------
    population : list
    k : int
        0 <= k <= len(population).

    Returns
    -------
    list

    Raises
    ------
    ValueError
        "Sample larger than population".

    Examples
    --------
    >>> len(set(ostrel.sample(list(range(10)), 3)))
    3
    """

def random_bytes(n: int, /) -> bytes:
    """``n`` random bytes.

    Parameters
    ----------
    n : int
        >= 0.

    Returns
    -------
    bytes

    Raises
    ------
    Exception
        "std::bad_alloc" for a count no memory can hold.

    Notes
    -----
    Not for keys, tokens or passwords: use ``secrets`` (see Security).

    Examples
    --------
    >>> len(ostrel.random_bytes(16))
    16
    """

def random_array(shape: tuple[int, ...], /) -> npt.NDArray[np.float64]:
    """An array of floats in [0, 1], filled in bulk from one entropy read.

    Parameters
    ----------
    shape : tuple of int

    Returns
    -------
    numpy.ndarray
        float64, of that shape.

    Raises
    ------
    ValueError
        "negative dimensions are not allowed".
    Exception
        "cannot create std::vector larger than max_size()" for a size no array could hold.

    Examples
    --------
    >>> ostrel.random_array((2, 3)).shape
    (2, 3)
    """

def randn_array(shape: tuple[int, ...], mu: float = 0.0, sigma: float = 1.0) -> npt.NDArray[np.float64]:
    """An array of normal deviates (as ``gauss``).

    Parameters
    ----------
    shape : tuple of int
    mu : float, default 0.0
    sigma : float, default 1.0
        > 0.

    Returns
    -------
    numpy.ndarray
        float64, of that shape.

    Raises
    ------
    ValueError
        "sigma must be > 0", "negative dimensions are not allowed".

    Examples
    --------
    >>> x = ostrel.randn_array((10**5,), sigma=2.0)
    >>> round(float(x.std()), 1)
    2.0
    """

def randint_array(shape: tuple[int, ...], low: int, high: int) -> npt.NDArray[np.int64]:
    """An array of ints in [low, high], both included.

    Parameters
    ----------
    shape : tuple of int
    low, high : int
        ``low <= high``.

    Returns
    -------
    numpy.ndarray
        int64, of that shape.

    Raises
    ------
    ValueError
        "a must be <= b", "negative dimensions are not allowed".

    Examples
    --------
    >>> x = ostrel.randint_array((3, 3), 0, 9)
    >>> x.shape, bool(((0 <= x) & (x <= 9)).all())
    ((3, 3), True)
    """

def exponential(rate: float = 1.0) -> float:
    """Exponential with rate ``rate``.

    Parameters
    ----------
    rate : float, default 1.0
        λ > 0; the mean is 1 / λ.

    Returns
    -------
    float
        >= 0 (0.0 for an infinite rate; NaN for a NaN one).

    Raises
    ------
    ValueError
        "rate must be > 0".

    Notes
    -----
    Density f(x) = λ e^(-λx) for x >= 0, by inversion.

    Examples
    --------
    >>> draws = [ostrel.exponential(0.5) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    2
    """

def beta(alpha: float, beta: float, /) -> float:
    """Beta(alpha, beta), in [0, 1].

    Parameters
    ----------
    alpha, beta : float
        The shapes, > 0.

    Returns
    -------
    float
        In [0, 1] for every positive shape; NaN for an infinite or NaN one.

    Raises
    ------
    ValueError
        "alpha and beta must be > 0".

    Notes
    -----
    Density f(x) = x^(α-1) (1 - x)^(β-1) / B(α, β) on [0, 1], as X / (X + Y) of two
    gamma draws; tiny shapes are finished in log space.

    Examples
    --------
    >>> draws = [ostrel.beta(2.0, 6.0) for _ in range(10_000)]
    >>> round(4 * sum(draws) / len(draws))  # the mean is α / (α + β) = 1/4
    1
    """

def gamma(shape: float, scale: float = 1.0) -> float:
    """Gamma with shape k and scale θ.

    Parameters
    ----------
    shape : float
        k > 0.
    scale : float, default 1.0
        θ > 0; the mean is k θ.

    Returns
    -------
    float
        > 0 (NaN where a parameter is NaN).

    Raises
    ------
    ValueError
        "shape and scale must be > 0".

    Notes
    -----
    Density f(x) = x^(k-1) e^(-x/θ) / (Γ(k) θ^k) for x > 0. Marsaglia and Tsang's
    method; shapes below 1 boosted, and finished in log space where they underflow.

    Examples
    --------
    >>> draws = [ostrel.gamma(2.0, scale=3.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    6
    """

def poisson(lam: float = 1.0) -> int:
    """A count with mean ``lam``: Poisson below ``lam = 10``, a rounded normal from 10 on.

    Parameters
    ----------
    lam : float, default 1.0
        The mean, > 0 and <= 1e9.

    Returns
    -------
    int
        >= 0 (0 for a NaN mean, which passes the checks).

    Raises
    ------
    ValueError
        "lam must be > 0", "lam must be <= 1e9".

    Notes
    -----
    Below 10, exact: P(X = k) = λ^k e^(-λ) / k! (Knuth's product of uniforms). From 10
    on, this is **not** the Poisson law: a normal deviate with mean and variance λ,
    rounded and clamped at 0 (at λ = 10, P(X = 0) is about 0.0013 against 4.5e-5; a
    chi-square test against Poisson fails at a few hundred thousand draws). NumPy's
    ``poisson`` is exact at any mean: ``ostrel.Generator().poisson(lam, size)`` draws
    it on Ostrel's stream.

    Examples
    --------
    >>> draws = [ostrel.poisson(4.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    4
    """

def laplace(loc: float = 0.0, scale: float = 1.0) -> float:
    """Laplace (double exponential) at ``loc``.

    Parameters
    ----------
    loc : float, default 0.0
        The centre μ.
    scale : float, default 1.0
        b > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "scale must be > 0".

    Notes
    -----
    Density f(x) = e^(-|x - μ| / b) / (2b), by inversion.

    Examples
    --------
    >>> draws = [ostrel.laplace(5.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    5
    """

def logistic(loc: float = 0.0, scale: float = 1.0) -> float:
    """Logistic at ``loc``.

    Parameters
    ----------
    loc : float, default 0.0
        The centre μ.
    scale : float, default 1.0
        s > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "scale must be > 0".

    Notes
    -----
    Density f(x) = e^(-(x-μ)/s) / (s (1 + e^(-(x-μ)/s))²), by inversion.

    Examples
    --------
    >>> draws = [ostrel.logistic(-3.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    -3
    """

def lognormal(mu: float = 0.0, sigma: float = 1.0) -> float:
    """exp of a normal deviate with mean ``mu`` and deviation ``sigma``.

    Parameters
    ----------
    mu : float, default 0.0
        The mean of the logarithm.
    sigma : float, default 1.0
        Its deviation, > 0.

    Returns
    -------
    float
        > 0.

    Raises
    ------
    ValueError
        "sigma must be > 0".

    Notes
    -----
    Density f(x) = exp(-(ln x - μ)² / (2σ²)) / (x σ √(2π)) for x > 0.

    Examples
    --------
    >>> import math
    >>> draws = [math.log(ostrel.lognormal(1.0, 0.5)) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    1
    """

def weibull(shape: float, scale: float = 1.0) -> float:
    """Weibull with shape k and scale λ.

    Parameters
    ----------
    shape : float
        k > 0.
    scale : float, default 1.0
        λ > 0.

    Returns
    -------
    float
        >= 0.

    Raises
    ------
    ValueError
        "shape and scale must be > 0".

    Notes
    -----
    Density f(x) = (k/λ) (x/λ)^(k-1) e^(-(x/λ)^k) for x >= 0, by inversion.

    Examples
    --------
    >>> draws = [ostrel.weibull(1.0, scale=3.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))  # k = 1: exponential with mean λ
    3
    """

def pareto(alpha: float, scale: float = 1.0) -> float:
    """Pareto with tail index ``alpha``, at least ``scale``.

    Parameters
    ----------
    alpha : float
        α > 0.
    scale : float, default 1.0
        The minimum x_m > 0.

    Returns
    -------
    float
        >= scale.

    Raises
    ------
    ValueError
        "alpha and scale must be > 0".

    Notes
    -----
    Density f(x) = α x_m^α / x^(α+1) for x >= x_m (NumPy's ``pareto`` is this minus 1,
    the Lomax law), by inversion.

    Examples
    --------
    >>> min(ostrel.pareto(3.0, scale=2.0) for _ in range(1000)) >= 2.0
    True
    """

def chi_square(df: float) -> float:
    """Chi-square with ``df`` degrees of freedom.

    Parameters
    ----------
    df : float
        > 0, down to the smallest double.

    Returns
    -------
    float
        >= 0.

    Raises
    ------
    ValueError
        "df must be > 0".

    Notes
    -----
    Density f(x) = x^(k/2-1) e^(-x/2) / (2^(k/2) Γ(k/2)) for x > 0, k = df: Gamma(df/2, 2).

    Examples
    --------
    >>> draws = [ostrel.chi_square(3.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    3
    """

def student_t(df: float) -> float:
    """Student's t with ``df`` degrees of freedom.

    Parameters
    ----------
    df : float
        ν > 0.

    Returns
    -------
    float
        Infinite only where the true value is beyond the double range; NaN for an
        infinite ``df`` (which passes the check).

    Raises
    ------
    ValueError
        "df must be > 0".

    Notes
    -----
    Density f(t) = Γ((ν+1)/2) / (√(νπ) Γ(ν/2)) (1 + t²/ν)^(-(ν+1)/2), as
    Z / √(C/ν) of a normal and a chi-square draw (in log space where C/ν underflows).

    Examples
    --------
    >>> draws = sorted(ostrel.student_t(5.0) for _ in range(10_000))
    >>> round(draws[5000])  # the median is 0
    0
    """

def f_distribution(df1: float, df2: float, /) -> float:
    """Fisher's F(df1, df2).

    Parameters
    ----------
    df1, df2 : float
        The degrees of freedom, > 0.

    Returns
    -------
    float
        >= 0.

    Raises
    ------
    ValueError
        "df1 and df2 must be > 0".

    Notes
    -----
    The law of (C1/d1) / (C2/d2) for chi-square draws C1, C2 with d1 and d2 degrees of freedom.

    Examples
    --------
    >>> draws = [ostrel.f_distribution(5.0, 20.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))  # the mean is d2 / (d2 - 2) = 1.11
    1
    """

def dirichlet(alpha: Sequence[float], /) -> list[float]:
    """A point of the simplex with concentrations ``alpha``.

    Parameters
    ----------
    alpha : sequence of float
        The concentrations α_i, each > 0.

    Returns
    -------
    list of float
        Non-negative values that sum to 1 (in log space where the gamma draws
        underflow or their sum overflows).

    Raises
    ------
    ValueError
        "alpha must not be empty", "all alpha values must be > 0".

    Notes
    -----
    Density ∝ Π x_i^(α_i - 1) on the simplex: each of independent Gamma(α_i, 1) draws over their sum.

    Examples
    --------
    >>> p = ostrel.dirichlet([1.0, 2.0, 3.0])
    >>> len(p), round(sum(p), 9)
    (3, 1.0)
    """

def AIRandom(rng: OstrelCore | None = None) -> ai.AIRandom:
    """An ``ai.AIRandom`` drawing from ``rng``, or from the module's shared generator.

    Parameters
    ----------
    rng : OstrelCore, optional
        The generator to draw from (kept alive by the object).

    Returns
    -------
    ostrel.ai.AIRandom

    Examples
    --------
    >>> ostrel.AIRandom().dropout_mask(4).dtype
    dtype('uint8')
    """

def GradientNoise(initial_scale: float = 0.01, decay: float = 0.99, rng: OstrelCore | None = None) -> ai.GradientNoise:
    """An ``ai.GradientNoise`` drawing from ``rng``, or from the module's shared generator.

    Parameters
    ----------
    initial_scale : float, default 0.01
        > 0.
    decay : float, default 0.99
        In [0, 1].
    rng : OstrelCore, optional

    Returns
    -------
    ostrel.ai.GradientNoise

    Raises
    ------
    ValueError
        "initial_scale must be > 0", "decay must be between 0 and 1".

    Examples
    --------
    >>> ostrel.GradientNoise().get_current_scale()
    0.01
    """

def LatentSampler(latent_dim: int, distribution: str = "normal", rng: OstrelCore | None = None) -> ai.LatentSampler:
    """An ``ai.LatentSampler`` drawing from ``rng``, or from the module's shared generator.

    Parameters
    ----------
    latent_dim : int
        > 0.
    distribution : {"normal", "uniform"}, default "normal"
    rng : OstrelCore, optional

    Returns
    -------
    ostrel.ai.LatentSampler

    Raises
    ------
    ValueError
        "latent_dim must be > 0", "distribution must be 'normal' or 'uniform'".

    Examples
    --------
    >>> ostrel.LatentSampler(8).sample_one().shape
    (8,)
    """
