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
    """A snapshot of a generator's counters, from ``OstrelCore.get_stats()``."""

    @property
    def calls(self) -> int:
        """Values drawn: cached doubles handed out, words of bulk fills and refills."""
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
        """Where the entropy comes from (the kernel's ``getrandom``)."""
    @property
    def entropy_bits_per_call(self) -> int:
        """Bits of kernel entropy read per refill or bulk fill (64)."""
    def __repr__(self) -> str:
        """Every field: ``Stats(calls=..., batch_size=..., ...)``."""

class OstrelCore:
    """A generator: words from fresh kernel entropy hashed with BLAKE2s, served
    as doubles from a batch cache. No seed, no replayable state; forked children
    drop the cache. Every method is positional-only.

    Use one generator from one thread at a time (the interpreter lock already
    serialises calls); ``get_thread_local_instance()`` gives each thread its own.
    """

    def __init__(self) -> None:
        """A new generator with a full cache (one entropy read)."""
    def random(self, /) -> float:
        """A float in [0, 1]: a word divided by 2**64, correctly rounded, so 1.0 itself
        comes out with probability 2**-54. Random bits: use ``random_uint64``."""
    def random_uint64(self, /) -> int:
        """An int in [0, 2**64): one word from its own kernel entropy read."""
    def random_batch(self, count: int, /) -> npt.NDArray[np.float64]:
        """``count`` floats in [0, 1] from one entropy read, bypassing the cache.
        Raises ``Exception`` for a count no array could hold, before drawing."""
    def random_uint64_batch(self, count: int, /) -> npt.NDArray[np.uint64]:
        """``count`` raw 64-bit words from one entropy read."""
    def set_batch_size(self, size: int, /) -> None:
        """Doubles per cache refill, clamped to [64, 2**20]; refills the cache at once."""
    def get_batch_size(self, /) -> int:
        """Doubles per cache refill (1024 unless set)."""
    def clear_cache(self, /) -> None:
        """Drops the cached doubles and refills (the Gaussian spare is kept)."""
    def get_stats(self, /) -> Stats:
        """The counters (see ``Stats``)."""
    def reset_stats(self, /) -> None:
        """Sets calls, cache hits and cache misses back to 0."""
    def randint(self, a: int, b: int, /) -> int:
        """An int in [a, b], both included, any int64 bounds. ValueError "a must be <= b"."""
    def random_bytes(self, n: int, /) -> list[int]:
        """``n`` byte values in [0, 255], as a list (the module function returns bytes)."""
    def uniform(self, low: float, high: float, /) -> float:
        """A float between ``low`` and ``high``, within them even when ``high - low`` overflows."""
    def gauss(self, mu: float, sigma: float, /) -> float:
        """A normal deviate (Box-Muller; the pair's second value is kept for the next
        call). ValueError "sigma must be > 0"."""
    def exponential(self, rate: float, /) -> float:
        """Exponential with rate ``rate`` (mean 1 / rate). ValueError "rate must be > 0"."""
    def beta(self, alpha: float, beta: float, /) -> float:
        """Beta(alpha, beta), in [0, 1] for every positive shape (tiny shapes are finished
        in log space). ValueError "alpha and beta must be > 0"."""
    def gamma(self, shape: float, scale: float, /) -> float:
        """Gamma with shape k and scale theta (mean k theta). ValueError "shape and scale must be > 0"."""
    def poisson(self, lam: float, /) -> int:
        """Poisson with mean ``lam``: exact counting below 10, a rounded normal from 10 on.
        ValueError "lam must be > 0", "lam must be <= 1e9"."""
    def laplace(self, loc: float, scale: float, /) -> float:
        """Laplace (double exponential) at ``loc``. ValueError "scale must be > 0"."""
    def logistic(self, loc: float, scale: float, /) -> float:
        """Logistic at ``loc``. ValueError "scale must be > 0"."""
    def lognormal(self, mu: float, sigma: float, /) -> float:
        """exp of a normal deviate with mean ``mu`` and deviation ``sigma`` (> 0)."""
    def weibull(self, shape: float, scale: float, /) -> float:
        """Weibull. ValueError "shape and scale must be > 0"."""
    def pareto(self, alpha: float, scale: float, /) -> float:
        """Pareto with tail index ``alpha``, at least ``scale``. ValueError "alpha and scale must be > 0"."""
    def chi_square(self, df: float, /) -> float:
        """Chi-square with ``df`` degrees of freedom. ValueError "df must be > 0"."""
    def student_t(self, df: float, /) -> float:
        """Student's t with ``df`` degrees of freedom; infinite only where the true value is
        beyond the double range. ValueError "df must be > 0"."""
    def f_distribution(self, df1: float, df2: float, /) -> float:
        """Fisher's F(df1, df2). ValueError "df1 and df2 must be > 0"."""
    def dirichlet(self, alpha: Sequence[float], /) -> list[float]:
        """A point of the simplex (sums to 1) with concentrations ``alpha``.
        ValueError "alpha must not be empty", "all alpha values must be > 0"."""
    def choice(self, seq: list[_T], /) -> _T:
        """An element of a list. ValueError "Cannot choose from empty sequence"."""
    def sample(self, population: list[_T], k: int, /) -> list[_T]:
        """``k`` distinct elements of a list, in random order. ValueError "Sample larger than population"."""
    def shuffle(self, seq: list[Any], /) -> None:
        """Shuffles a list in place (Fisher-Yates)."""

def get_thread_local_instance() -> OstrelCore:
    """The calling thread's own generator. Once that thread has finished, using it
    (or any object built on it) raises RuntimeError."""

def random() -> float:
    """A float in [0, 1] from the module's shared generator (1.0 itself with
    probability 2**-54; its last mantissa bit is a rounding, not a random bit)."""

def random_uint64() -> int:
    """An int in [0, 2**64) from its own kernel entropy read."""

def randint(a: int, b: int, /) -> int:
    """An int in [a, b], both included. ValueError "a must be <= b"."""

def choice[T](seq: list[T], /) -> T:
    """An element of a list. ValueError "Cannot choose from empty sequence"."""

def uniform(low: float, high: float, /) -> float:
    """A float between ``low`` and ``high``."""

def gauss(mu: float, sigma: float, /) -> float:
    """A normal deviate with mean ``mu`` and deviation ``sigma``. ValueError "sigma must be > 0"."""

def shuffle(seq: list[Any], /) -> None:
    """Shuffles a list in place."""

def sample[T](population: list[T], k: int, /) -> list[T]:
    """``k`` distinct elements of a list. ValueError "Sample larger than population"."""

def random_bytes(n: int, /) -> bytes:
    """``n`` random bytes."""

def random_array(shape: tuple[int, ...], /) -> npt.NDArray[np.float64]:
    """An array of the given shape of floats in [0, 1], filled in bulk.
    ValueError "negative dimensions are not allowed"."""

def randn_array(shape: tuple[int, ...], mu: float = 0.0, sigma: float = 1.0) -> npt.NDArray[np.float64]:
    """An array of normal deviates (``gauss``)."""

def randint_array(shape: tuple[int, ...], low: int, high: int) -> npt.NDArray[np.int64]:
    """An array of ints in [low, high], both included."""

def exponential(rate: float = 1.0) -> float:
    """Exponential with rate ``rate`` (see ``OstrelCore.exponential``)."""

def beta(alpha: float, beta: float, /) -> float:
    """Beta(alpha, beta), in [0, 1] (see ``OstrelCore.beta``)."""

def gamma(shape: float, scale: float = 1.0) -> float:
    """Gamma with shape and scale (see ``OstrelCore.gamma``)."""

def poisson(lam: float = 1.0) -> int:
    """Poisson with mean ``lam`` (see ``OstrelCore.poisson``)."""

def laplace(loc: float = 0.0, scale: float = 1.0) -> float:
    """Laplace at ``loc`` (see ``OstrelCore.laplace``)."""

def logistic(loc: float = 0.0, scale: float = 1.0) -> float:
    """Logistic at ``loc`` (see ``OstrelCore.logistic``)."""

def lognormal(mu: float = 0.0, sigma: float = 1.0) -> float:
    """Log-normal (see ``OstrelCore.lognormal``)."""

def weibull(shape: float, scale: float = 1.0) -> float:
    """Weibull (see ``OstrelCore.weibull``)."""

def pareto(alpha: float, scale: float = 1.0) -> float:
    """Pareto (see ``OstrelCore.pareto``)."""

def chi_square(df: float) -> float:
    """Chi-square (see ``OstrelCore.chi_square``)."""

def student_t(df: float) -> float:
    """Student's t (see ``OstrelCore.student_t``)."""

def f_distribution(df1: float, df2: float, /) -> float:
    """Fisher's F (see ``OstrelCore.f_distribution``)."""

def dirichlet(alpha: Sequence[float], /) -> list[float]:
    """A point of the simplex (see ``OstrelCore.dirichlet``)."""

def AIRandom(rng: OstrelCore | None = None) -> ai.AIRandom:
    """An ``ai.AIRandom`` drawing from ``rng``, or from the module's shared generator."""

def GradientNoise(initial_scale: float = 0.01, decay: float = 0.99, rng: OstrelCore | None = None) -> ai.GradientNoise:
    """An ``ai.GradientNoise`` drawing from ``rng``, or from the module's shared generator."""

def LatentSampler(latent_dim: int, distribution: str = "normal", rng: OstrelCore | None = None) -> ai.LatentSampler:
    """An ``ai.LatentSampler`` drawing from ``rng``, or from the module's shared generator."""
