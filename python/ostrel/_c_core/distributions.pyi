"""Statistical distributions"""

from collections.abc import Sequence

from . import OstrelCore

# The free functions take the generator first (None raises RuntimeError), draw
# normals without keeping a spare, and carry their own messages: "lambda must be
# > 0", "degrees of freedom must be > 0". Laws are as OstrelCore's methods.

def normal(rng: OstrelCore, mu: float = 0.0, sigma: float = 1.0) -> float:
    """A normal deviate from two fresh unit draws (Box-Muller, cosine branch).
    ValueError "sigma must be > 0"."""

def uniform(rng: OstrelCore, low: float, high: float) -> float:
    """A float between ``low`` and ``high``."""

def exponential(rng: OstrelCore, rate: float = 1.0) -> float:
    """Exponential with rate ``rate``. ValueError "rate must be > 0"."""

def beta(rng: OstrelCore, alpha: float, beta: float) -> float:
    """Beta(alpha, beta), in [0, 1]. ValueError "alpha and beta must be > 0"."""

def gamma(rng: OstrelCore, shape: float, scale: float = 1.0) -> float:
    """Gamma with shape and scale. ValueError "shape and scale must be > 0"."""

def poisson(rng: OstrelCore, lambda_: float = 1.0, /) -> int:
    """Poisson with mean lambda; its keyword is ``lambda``, so pass it positionally
    or as ``**{"lambda": 3.0}``. ValueError "lambda must be > 0", "lambda must be <= 1e9"."""

def laplace(rng: OstrelCore, loc: float = 0.0, scale: float = 1.0) -> float:
    """Laplace at ``loc``. ValueError "scale must be > 0"."""

def logistic(rng: OstrelCore, loc: float = 0.0, scale: float = 1.0) -> float:
    """Logistic at ``loc``. ValueError "scale must be > 0"."""

def lognormal(rng: OstrelCore, mu: float = 0.0, sigma: float = 1.0) -> float:
    """exp of a normal deviate. ValueError "sigma must be > 0"."""

def weibull(rng: OstrelCore, shape: float, scale: float = 1.0) -> float:
    """Weibull. ValueError "shape and scale must be > 0"."""

def pareto(rng: OstrelCore, alpha: float, scale: float = 1.0) -> float:
    """Pareto, at least ``scale``. ValueError "alpha and scale must be > 0"."""

def chi_square(rng: OstrelCore, df: float) -> float:
    """Chi-square with ``df`` degrees of freedom. ValueError "shape and scale must be > 0"."""

def student_t(rng: OstrelCore, df: float) -> float:
    """Student's t. ValueError "degrees of freedom must be > 0"."""

def f_distribution(rng: OstrelCore, df1: float, df2: float) -> float:
    """Fisher's F(df1, df2). ValueError "degrees of freedom must be > 0"."""

def dirichlet(rng: OstrelCore, alpha: Sequence[float]) -> list[float]:
    """A point of the simplex with concentrations ``alpha`` (sums to 1)."""
