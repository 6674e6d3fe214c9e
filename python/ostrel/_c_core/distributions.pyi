"""Statistical distributions"""

from collections.abc import Sequence

from . import OstrelCore

# The free functions take the generator first (None raises RuntimeError), draw
# normals without keeping a spare, and carry their own messages: "lambda must be
# > 0", "degrees of freedom must be > 0". Laws are as OstrelCore's methods.

def normal(rng: OstrelCore, mu: float = 0.0, sigma: float = 1.0) -> float:
    """A normal deviate from two fresh unit draws (Box-Muller, cosine branch; no spare kept).

    Parameters
    ----------
    rng : OstrelCore
        The generator to draw from.
    mu : float, default 0.0
        The mean.
    sigma : float, default 1.0
        The standard deviation, > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "sigma must be > 0".
    RuntimeError
        For ``rng=None`` (as every free function).

    Notes
    -----
    Density f(x) = exp(-(x - μ)² / (2σ²)) / (σ √(2π)).

    Examples
    --------
    >>> g = ostrel.OstrelCore()
    >>> draws = [ostrel.distributions.normal(g, mu=1.0, sigma=2.0) for _ in range(10_000)]
    >>> round(sum(draws) / len(draws))
    1
    """

def uniform(rng: OstrelCore, low: float, high: float) -> float:
    """A float between ``low`` and ``high``.

    Parameters
    ----------
    rng : OstrelCore
    low, high : float
        The bounds (NaN or infinite bounds give NaN).

    Returns
    -------
    float

    Examples
    --------
    >>> 2.0 <= ostrel.distributions.uniform(ostrel.OstrelCore(), 2.0, 3.0) <= 3.0
    True
    """

def exponential(rng: OstrelCore, rate: float = 1.0) -> float:
    """Exponential with rate ``rate`` (see ``ostrel.exponential`` for the law).

    Parameters
    ----------
    rng : OstrelCore
    rate : float, default 1.0
        λ > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "rate must be > 0".

    Examples
    --------
    >>> ostrel.distributions.exponential(ostrel.OstrelCore(), rate=2.0) >= 0.0
    True
    """

def beta(rng: OstrelCore, alpha: float, beta: float) -> float:
    """Beta(alpha, beta), in [0, 1] (see ``ostrel.beta``).

    Parameters
    ----------
    rng : OstrelCore
    alpha, beta : float
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "alpha and beta must be > 0".

    Examples
    --------
    >>> 0.0 <= ostrel.distributions.beta(ostrel.OstrelCore(), alpha=2.0, beta=5.0) <= 1.0
    True
    """

def gamma(rng: OstrelCore, shape: float, scale: float = 1.0) -> float:
    """Gamma with shape and scale (see ``ostrel.gamma``).

    Parameters
    ----------
    rng : OstrelCore
    shape : float
        k > 0.
    scale : float, default 1.0
        θ > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "shape and scale must be > 0".

    Examples
    --------
    >>> ostrel.distributions.gamma(ostrel.OstrelCore(), 2.0, scale=3.0) > 0.0
    True
    """

def poisson(rng: OstrelCore, lambda_: float = 1.0, /) -> int:
    """A count with mean lambda: Poisson below 10, a rounded normal from 10 on (see
    ``ostrel.poisson``, whose normal is rounded half up here).

    Parameters
    ----------
    rng : OstrelCore
    lambda : float, default 1.0
        The mean, > 0 and <= 1e9. Its keyword is ``lambda``, a Python keyword: pass it
        by position or as ``**{"lambda": 3.0}``.

    Returns
    -------
    int

    Raises
    ------
    ValueError
        "lambda must be > 0", "lambda must be <= 1e9".

    Examples
    --------
    >>> g = ostrel.OstrelCore()
    >>> ostrel.distributions.poisson(g, 3.0) >= 0
    True
    >>> ostrel.distributions.poisson(g, **{"lambda": 3.0}) >= 0
    True
    """

def laplace(rng: OstrelCore, loc: float = 0.0, scale: float = 1.0) -> float:
    """Laplace at ``loc`` (see ``ostrel.laplace``).

    Parameters
    ----------
    rng : OstrelCore
    loc : float, default 0.0
    scale : float, default 1.0
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "scale must be > 0".

    Examples
    --------
    >>> isinstance(ostrel.distributions.laplace(ostrel.OstrelCore()), float)
    True
    """

def logistic(rng: OstrelCore, loc: float = 0.0, scale: float = 1.0) -> float:
    """Logistic at ``loc`` (see ``ostrel.logistic``).

    Parameters
    ----------
    rng : OstrelCore
    loc : float, default 0.0
    scale : float, default 1.0
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "scale must be > 0".

    Examples
    --------
    >>> isinstance(ostrel.distributions.logistic(ostrel.OstrelCore()), float)
    True
    """

def lognormal(rng: OstrelCore, mu: float = 0.0, sigma: float = 1.0) -> float:
    """exp of a normal deviate (see ``ostrel.lognormal``).

    Parameters
    ----------
    rng : OstrelCore
    mu : float, default 0.0
    sigma : float, default 1.0
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "sigma must be > 0".

    Examples
    --------
    >>> ostrel.distributions.lognormal(ostrel.OstrelCore()) > 0.0
    True
    """

def weibull(rng: OstrelCore, shape: float, scale: float = 1.0) -> float:
    """Weibull (see ``ostrel.weibull``).

    Parameters
    ----------
    rng : OstrelCore
    shape : float
        > 0.
    scale : float, default 1.0
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "shape and scale must be > 0".

    Examples
    --------
    >>> ostrel.distributions.weibull(ostrel.OstrelCore(), 1.5) >= 0.0
    True
    """

def pareto(rng: OstrelCore, alpha: float, scale: float = 1.0) -> float:
    """Pareto, at least ``scale`` (see ``ostrel.pareto``).

    Parameters
    ----------
    rng : OstrelCore
    alpha : float
        > 0.
    scale : float, default 1.0
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "alpha and scale must be > 0".

    Examples
    --------
    >>> ostrel.distributions.pareto(ostrel.OstrelCore(), 3.0, scale=2.0) >= 2.0
    True
    """

def chi_square(rng: OstrelCore, df: float) -> float:
    """Chi-square with ``df`` degrees of freedom (see ``ostrel.chi_square``).

    Parameters
    ----------
    rng : OstrelCore
    df : float
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "shape and scale must be > 0" (its gamma draw's check).

    Examples
    --------
    >>> ostrel.distributions.chi_square(ostrel.OstrelCore(), 3.0) >= 0.0
    True
    """

def student_t(rng: OstrelCore, df: float) -> float:
    """Student's t (see ``ostrel.student_t``).

    Parameters
    ----------
    rng : OstrelCore
    df : float
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "degrees of freedom must be > 0".

    Examples
    --------
    >>> isinstance(ostrel.distributions.student_t(ostrel.OstrelCore(), 3.0), float)
    True
    """

def f_distribution(rng: OstrelCore, df1: float, df2: float) -> float:
    """Fisher's F(df1, df2) (see ``ostrel.f_distribution``).

    Parameters
    ----------
    rng : OstrelCore
    df1, df2 : float
        > 0.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        "degrees of freedom must be > 0".

    Examples
    --------
    >>> ostrel.distributions.f_distribution(ostrel.OstrelCore(), 5.0, 10.0) >= 0.0
    True
    """

def dirichlet(rng: OstrelCore, alpha: Sequence[float]) -> list[float]:
    """A point of the simplex with concentrations ``alpha`` (see ``ostrel.dirichlet``).

    Parameters
    ----------
    rng : OstrelCore
    alpha : sequence of float
        Each > 0.

    Returns
    -------
    list of float
        Sums to 1.

    Raises
    ------
    ValueError
        "alpha must not be empty", "all alpha values must be > 0".

    Examples
    --------
    >>> round(sum(ostrel.distributions.dirichlet(ostrel.OstrelCore(), [1.0, 1.0])), 9)
    1.0
    """
