"""The reference of the methods that ``ostrel.Generator``, ``ostrel.RandomState`` and
``ostrel.Random`` take from NumPy and the standard library.

Each method's entry is composed at build time from a table of facts written here (what
it draws, what its parameters mean, an example) and from the code: its signature
(NumPy's or the standard library's, read by ``inspect``), whether ``ostrel.Generator``
fills it in bulk (the rows of ``_bridges.bulk_laws()``, the table of bulk laws, so a
method that gains or loses a bulk path says so by itself, and a row without an entry
in ``GENERATOR_BULK_HOW`` fails the build by name), and the figures of the Performance page. Every entry
links NumPy's (or the standard library's) page for the law's full description. A
public member without an entry here, an entry for no member, or a parameter without a
description fails the build by name.

Members that ``bridges.py`` writes itself (``ostrel.BitGenerator``'s, ``Random.gauss``
and ``seed``, ``getstate``, ``setstate``) keep their own docstrings, with the link added.
"""

from __future__ import annotations

import functools
import inspect
import os
import re
from dataclasses import dataclass, field

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PERFORMANCE = os.path.join(os.path.dirname(HERE), "performance.md")

NUMPY_GENERATOR = "https://numpy.org/doc/stable/reference/random/generated/numpy.random.Generator.{}.html"
NUMPY_RANDOM_STATE = "https://numpy.org/doc/stable/reference/random/generated/numpy.random.RandomState.{}.html"
NUMPY_LEGACY = "https://numpy.org/doc/stable/reference/random/legacy.html"
NUMPY_BIT_GENERATOR = (
    "https://numpy.org/doc/stable/reference/random/bit_generators/generated/numpy.random.BitGenerator{}.html"
)
PYTHON_RANDOM = "https://docs.python.org/3/library/random.html#random.{}"

F = "float or array_like of floats"
I = "int or array_like of ints"


@dataclass
class Method:
    """The facts of one method: what it draws, its parameters (name: (type, meaning)),
    an example (doctest lines after the class's constructor), and what is its own."""

    summary: str
    example: str
    params: dict[str, tuple[str, str]] = field(default_factory=dict)
    returns: str | None = None
    raises: str | None = None
    notes: str = ""


def m(summary: str, example: str, returns: str | None = None, raises: str | None = None, notes: str = "", **params):
    return Method(summary, example, params, returns, raises, notes)


# Parameters that mean the same wherever they appear (a method's own description wins).
COMMON = {
    "size": ("int or tuple of ints", "The output's shape; None for one value (or the shape arrays broadcast to)."),
    "dtype": ("{float64, float32}", "The output's type."),
    "out": ("numpy.ndarray", "An array to fill, of that dtype (and of ``size``'s shape if both are given)."),
    "loc": (F, "The location (the mean for ``normal``)."),
    "scale": (F, "The scale, >= 0."),
}

FLOAT_OUT = "float or numpy.ndarray"
INT_OUT = "int or numpy.ndarray of int64"

# The laws and helpers ostrel.Generator and ostrel.RandomState share: the same
# parameters, the same law. ``{g}`` is the generator of the example.
SHARED = {
    "beta": m(
        "Beta deviates in [0, 1], of mean ``a / (a + b)``.",
        """>>> x = {g}.beta(2.0, 2.0, size=10**5)
>>> bool(((x >= 0) & (x <= 1)).all()), round(float(x.mean()), 1)
(True, 0.5)""",
        FLOAT_OUT,
        a=(F, "The first shape, > 0."),
        b=(F, "The second shape, > 0."),
    ),
    "binomial": m(
        "Binomial counts: successes in ``n`` trials of probability ``p`` each.",
        """>>> x = {g}.binomial(10, 0.3, size=10**5)
>>> x.dtype, round(float(x.mean()))  # the mean is n * p
(dtype('int64'), 3)""",
        INT_OUT,
        n=(I, "The number of trials, >= 0."),
        p=(F, "The probability of a success, in [0, 1]."),
    ),
    "bytes": m(
        "Random bytes.",
        """>>> b = {g}.bytes(16)
>>> type(b).__name__, len(b)
('bytes', 16)""",
        "bytes",
        notes="Not for keys, tokens or passwords: use ``secrets`` (see :doc:`/guide/security`).",
        length=("int", "How many bytes."),
    ),
    "chisquare": m(
        "Chi-square deviates with ``df`` degrees of freedom (mean ``df``).",
        """>>> round(float({g}.chisquare(3.0, 10**5).mean()))
3""",
        FLOAT_OUT,
        df=(F, "The degrees of freedom, > 0."),
    ),
    "choice": m(
        "A random sample of ``a``'s elements (or of ``range(a)``), with or without replacement, "
        "uniform or with probabilities ``p``.",
        """>>> {g}.choice(["a", "b", "c"], size=4, p=[0.2, 0.3, 0.5])
array([...], dtype='<U1')
>>> len(set({g}.choice(10, 3, replace=False).tolist()))
3""",
        "a single element or numpy.ndarray",
        a=("int or array_like", "The population, or an int n for ``range(n)``."),
        size=("int or tuple of ints", "The output's shape; None for one element."),
        replace=("bool", "Whether an element may be drawn more than once."),
        p=("array_like of floats", "The probability of each element; None for uniform."),
        axis=("int", "The axis of ``a`` along which elements are drawn."),
        shuffle=("bool", "Whether a sample without replacement is put in random order (False is faster)."),
    ),
    "dirichlet": m(
        "Dirichlet vectors: ``len(alpha)`` non-negative components that sum to 1.",
        """>>> x = {g}.dirichlet([1.0, 2.0, 3.0], size=4)
>>> x.shape, bool(np.allclose(x.sum(axis=1), 1.0))
((4, 3), True)""",
        "numpy.ndarray",
        alpha=("sequence of floats", "The concentrations, one a component, >= 0."),
        size=("int or tuple of ints", "How many vectors (their shape); None for one vector."),
    ),
    "exponential": m(
        "Exponential deviates of mean ``scale``.",
        """>>> round(float({g}.exponential(3.0, 10**6).mean()))
3""",
        FLOAT_OUT,
        raises='ValueError\n    "scale < 0", as NumPy raises it.',
        scale=(F, "The mean, >= 0."),
    ),
    "f": m(
        "F (Fisher-Snedecor) deviates, the ratio of two scaled chi-squares.",
        """>>> x = {g}.f(5.0, 10.0, 10**6)
>>> bool(abs(x.mean() - 10 / 8) < 0.05)  # the mean is dfden / (dfden - 2)
True""",
        FLOAT_OUT,
        dfnum=(F, "The numerator's degrees of freedom, > 0."),
        dfden=(F, "The denominator's degrees of freedom, > 0."),
    ),
    "gamma": m(
        "Gamma deviates of shape ``shape`` and scale ``scale`` (mean ``shape * scale``).",
        """>>> round(float({g}.gamma(2.0, 3.0, 10**5).mean()))
6""",
        FLOAT_OUT,
        shape=(F, "The shape, >= 0."),
    ),
    "geometric": m(
        "Geometric counts: the number of trials up to and including the first success (so >= 1).",
        """>>> x = {g}.geometric(0.25, 10**5)
>>> int(x.min()), round(float(x.mean()))  # the mean is 1 / p
(1, 4)""",
        INT_OUT,
        p=(F, "The probability of a success, in (0, 1]."),
    ),
    "gumbel": m(
        "Gumbel (extreme value) deviates, of mode ``loc``.",
        """>>> x = {g}.gumbel(0.0, 1.0, 10**5)
>>> bool(abs(x.mean() - 0.5772) < 0.05)  # the mean is loc + scale * Euler's gamma
True""",
        FLOAT_OUT,
        loc=(F, "The mode."),
    ),
    "hypergeometric": m(
        "Hypergeometric counts: the good items among ``nsample`` drawn without replacement from "
        "``ngood`` good and ``nbad`` bad ones.",
        """>>> x = {g}.hypergeometric(6, 4, 5, size=10**5)
>>> sorted(set(x.tolist())), round(float(x.mean()))  # at least one good: only 4 are bad
([1, 2, 3, 4, 5], 3)""",
        INT_OUT,
        ngood=(I, "The good items, >= 0."),
        nbad=(I, "The bad items, >= 0."),
        nsample=(I, "How many are drawn, at most ``ngood + nbad``."),
    ),
    "laplace": m(
        "Laplace (double exponential) deviates around ``loc``.",
        """>>> round(float({g}.laplace(5.0, 2.0, 10**5).mean()))
5""",
        FLOAT_OUT,
        loc=(F, "The mean and median."),
    ),
    "logistic": m(
        "Logistic deviates around ``loc``.",
        """>>> round(float({g}.logistic(5.0, 2.0, 10**5).mean()))
5""",
        FLOAT_OUT,
        loc=(F, "The mean and median."),
    ),
    "lognormal": m(
        "Log-normal deviates: ``exp`` of a normal deviate of mean ``mean`` and deviation ``sigma``.",
        """>>> x = {g}.lognormal(2.0, 0.5, 10**5)
>>> bool((x > 0).all()), round(float(np.log(x).mean()))
(True, 2)""",
        FLOAT_OUT,
        mean=(F, "The mean of the underlying normal."),
        sigma=(F, "The deviation of the underlying normal, >= 0."),
    ),
    "logseries": m(
        "Logarithmic series counts (>= 1) of parameter ``p``.",
        """>>> x = {g}.logseries(0.5, 10**5)
>>> int(x.min()), bool(abs(x.mean() - 1.4427) < 0.05)  # mean -p / ((1 - p) log(1 - p))
(1, True)""",
        INT_OUT,
        p=(F, "The parameter, in [0, 1)."),
    ),
    "multinomial": m(
        "Multinomial counts: how ``n`` trials fall into categories of probabilities ``pvals``.",
        """>>> x = {g}.multinomial(10, [0.2, 0.3, 0.5], size=4)
>>> x.shape, x.sum(axis=1).tolist()
((4, 3), [10, 10, 10, 10])""",
        "numpy.ndarray",
        n=(I, "The number of trials."),
        pvals=("sequence of floats", "The categories' probabilities; the last is taken as what the others leave."),
        size=("int or tuple of ints", "How many vectors (their shape); None for one."),
    ),
    "multivariate_normal": m(
        "Multivariate normal vectors of mean ``mean`` and covariance ``cov``.",
        """>>> x = {g}.multivariate_normal([0.0, 0.0], [[1.0, 0.9], [0.9, 1.0]], size=10**5)
>>> x.shape, round(float(np.corrcoef(x.T)[0, 1]), 1)
((100000, 2), 0.9)""",
        "numpy.ndarray",
        mean=("1-D array_like of floats", "The mean, of length N."),
        cov=("2-D array_like of floats", "The covariance, N by N, symmetric and positive-semidefinite."),
        size=("int or tuple of ints", "How many vectors (their shape); None for one."),
        check_valid=('{"warn", "raise", "ignore"}', "What to do when ``cov`` is not positive-semidefinite."),
        tol=("float", "The tolerance of that check."),
        method=('{"svd", "eigh", "cholesky"}', "How ``cov`` is factored (``cholesky`` is the fastest)."),
    ),
    "negative_binomial": m(
        "Negative binomial counts: the failures before the ``n``-th success, each trial of probability ``p``.",
        """>>> round(float({g}.negative_binomial(3, 0.5, 10**5).mean()))  # mean n (1 - p) / p
3""",
        INT_OUT,
        n=(F, "The successes awaited, > 0 (need not be an integer)."),
        p=(F, "The probability of a success."),
    ),
    "noncentral_chisquare": m(
        "Noncentral chi-square deviates (mean ``df + nonc``).",
        """>>> round(float({g}.noncentral_chisquare(3.0, 2.0, 10**5).mean()))
5""",
        FLOAT_OUT,
        df=(F, "The degrees of freedom, > 0."),
        nonc=(F, "The noncentrality, >= 0."),
    ),
    "noncentral_f": m(
        "Noncentral F deviates.",
        """>>> x = {g}.noncentral_f(5.0, 10.0, 2.0, 10**6)
>>> bool(abs(x.mean() - 1.75) < 0.05)  # mean dfden (dfnum + nonc) / (dfnum (dfden - 2))
True""",
        FLOAT_OUT,
        dfnum=(F, "The numerator's degrees of freedom, > 0."),
        dfden=(F, "The denominator's degrees of freedom, > 0."),
        nonc=(F, "The noncentrality, >= 0."),
    ),
    "normal": m(
        "Normal deviates of mean ``loc`` and standard deviation ``scale``.",
        """>>> x = {g}.normal(10.0, 2.0, 10**6)
>>> round(float(x.mean())), round(float(x.std()))
(10, 2)""",
        FLOAT_OUT,
        raises='ValueError\n    "scale < 0", as NumPy raises it.',
        loc=(F, "The mean."),
        scale=(F, "The standard deviation, >= 0."),
    ),
    "pareto": m(
        "Pareto II (Lomax) deviates of shape ``a``, from 0: ``1 + x`` is the classical Pareto of mode 1.",
        """>>> x = {g}.pareto(5.0, 10**5)
>>> bool((x >= 0).all()), bool(abs(x.mean() - 0.25) < 0.05)  # the mean is 1 / (a - 1)
(True, True)""",
        FLOAT_OUT,
        a=(F, "The shape, > 0."),
    ),
    "permutation": m(
        "A shuffled copy of an array (along its first axis, or ``axis``), or of ``range(x)`` for an int.",
        """>>> sorted({g}.permutation(10).tolist()) == list(range(10))
True""",
        "numpy.ndarray",
        x=("int or array_like", "What to permute; an int n for ``range(n)``."),
        axis=("int", "The axis along which to shuffle."),
    ),
    "poisson": m(
        "Poisson counts of mean ``lam``.",
        """>>> round(float({g}.poisson(4.0, 10**5).mean()))
4""",
        INT_OUT,
        lam=(F, "The mean, >= 0."),
    ),
    "power": m(
        "Power-law deviates in [0, 1] of exponent ``a - 1`` (density ``a x**(a - 1)``).",
        """>>> x = {g}.power(3.0, 10**5)
>>> bool(((x >= 0) & (x <= 1)).all()), round(float(x.mean()), 2)  # the mean is a / (a + 1)
(True, 0.75)""",
        FLOAT_OUT,
        a=(F, "The shape, > 0."),
    ),
    "random": m(
        "Floats in [0, 1).",
        """>>> x = {g}.random(10**6)
>>> bool(x.min() >= 0.0), bool(x.max() < 1.0), x.dtype
(True, True, dtype('float64'))""",
        "float or numpy.ndarray",
    ),
    "rayleigh": m(
        "Rayleigh deviates of mode ``scale``: the length of a 2-D normal vector.",
        """>>> x = {g}.rayleigh(2.0, 10**5)
>>> bool(abs(x.mean() - 2.0 * (np.pi / 2) ** 0.5) < 0.05)  # the mean is scale sqrt(pi / 2)
True""",
        FLOAT_OUT,
    ),
    "shuffle": m(
        "Shuffles ``x`` in place (along its first axis), and returns None.",
        """>>> x = np.arange(10)
>>> {g}.shuffle(x)
>>> sorted(x.tolist()) == list(range(10))
True""",
        "None",
        x=("numpy.ndarray or mutable sequence", "What to shuffle."),
        axis=("int", "The axis along which to shuffle (arrays only)."),
    ),
    "standard_cauchy": m(
        "Standard Cauchy deviates (Lorentz): no mean, median 0.",
        """>>> x = {g}.standard_cauchy(10**6)
>>> bool(abs(np.median(x)) < 0.05)
True""",
        FLOAT_OUT,
    ),
    "standard_exponential": m(
        "Standard exponential deviates (mean 1).",
        """>>> round(float({g}.standard_exponential(10**6).mean()))
1""",
        FLOAT_OUT,
        method=('{"zig", "inv"}', "The algorithm: a ziggurat or the inverse of the distribution function."),
    ),
    "standard_gamma": m(
        "Gamma deviates of shape ``shape`` and scale 1 (mean ``shape``).",
        """>>> round(float({g}.standard_gamma(2.0, 10**5).mean()))
2""",
        FLOAT_OUT,
        shape=(F, "The shape, >= 0."),
    ),
    "standard_normal": m(
        "Standard normal deviates (mean 0, deviation 1).",
        """>>> x = {g}.standard_normal(10**6)
>>> abs(float(x.mean())) < 0.01, abs(float(x.std()) - 1.0) < 0.01
(True, True)""",
        FLOAT_OUT,
    ),
    "standard_t": m(
        "Student's t deviates with ``df`` degrees of freedom.",
        """>>> x = {g}.standard_t(10.0, 10**5)
>>> bool(abs(x.mean()) < 0.05)  # the mean is 0 for df > 1
True""",
        FLOAT_OUT,
        df=(F, "The degrees of freedom, > 0."),
    ),
    "triangular": m(
        "Triangular deviates on [left, right] peaking at ``mode``.",
        """>>> x = {g}.triangular(0.0, 1.0, 5.0, 10**5)
>>> bool(((x >= 0) & (x <= 5)).all()), round(float(x.mean()))  # (left + mode + right) / 3
(True, 2)""",
        FLOAT_OUT,
        left=(F, "The lower limit."),
        mode=(F, "The peak, in [left, right]."),
        right=(F, "The upper limit, > left."),
    ),
    "uniform": m(
        "Floats in [low, high).",
        """>>> x = {g}.uniform(-1.0, 2.0, 10**6)
>>> bool(x.min() >= -1.0), bool(x.max() < 2.0)
(True, True)""",
        FLOAT_OUT,
        low=(F, "The lower bound (included)."),
        high=(F, "The upper bound (excluded)."),
    ),
    "vonmises": m(
        "Von Mises (circular normal) angles in [-pi, pi] around ``mu``.",
        """>>> x = {g}.vonmises(0.0, 4.0, 10**5)
>>> bool((np.abs(x) <= np.pi).all()), bool(abs(x.mean()) < 0.05)
(True, True)""",
        FLOAT_OUT,
        mu=(F, "The mode, an angle."),
        kappa=(F, "The concentration, >= 0 (0 is uniform on the circle)."),
    ),
    "wald": m(
        "Wald (inverse Gaussian) deviates of mean ``mean``.",
        """>>> x = {g}.wald(1.0, 2.0, 10**5)
>>> bool((x > 0).all()), round(float(x.mean()))
(True, 1)""",
        FLOAT_OUT,
        mean=(F, "The mean, > 0."),
        scale=(F, "The shape, > 0."),
    ),
    "weibull": m(
        "Weibull deviates of shape ``a`` and scale 1.",
        """>>> x = {g}.weibull(2.0, 10**5)
>>> bool(abs(x.mean() - 0.8862) < 0.05)  # the mean is gamma(1 + 1 / a)
True""",
        FLOAT_OUT,
        a=(F, "The shape, >= 0."),
    ),
    "zipf": m(
        "Zipf counts (>= 1) of exponent ``a``: k has a probability proportional to ``k**-a``.",
        """>>> x = {g}.zipf(2.0, 10**5)
>>> int(x.min()), round(float((x == 1).mean()), 1)  # P(1) = 1 / zeta(a), 0.61 for a = 2
(1, 0.6)""",
        INT_OUT,
        a=(F, "The exponent, > 1."),
    ),
}

GENERATOR = {
    "bit_generator": m(
        "The ``ostrel.BitGenerator`` this generator draws from.",
        """>>> type(g.bit_generator).__name__
'BitGenerator'
>>> g.bit_generator.state  # the name, and nothing that could replay it
{'bit_generator': 'ostrel.BitGenerator', 'state': {}}""",
        "BitGenerator",
    ),
    "integers": m(
        "Integers in [low, high), or [low, high] with ``endpoint=True``.",
        """>>> x = g.integers(1, 7, size=10**6)
>>> sorted(set(x.tolist())), x.dtype
([1, 2, 3, 4, 5, 6], dtype('int64'))""",
        "int or numpy.ndarray",
        raises='ValueError\n    "low >= high", "high is out of bounds for int8", ... as NumPy raises them.',
        low=(I, "The lowest value (or, without ``high``, one above the highest, from 0)."),
        high=(I, "One above the highest value (the highest with ``endpoint=True``)."),
        dtype=("integer or bool dtype", "The result's type (NumPy's sized types: ``longlong`` gives ``int64``)."),
        endpoint=("bool", "Whether ``high`` is included."),
    ),
    "multivariate_hypergeometric": m(
        "Multivariate hypergeometric counts: how ``nsample`` items drawn without replacement fall "
        "among groups of ``colors`` items.",
        """>>> x = g.multivariate_hypergeometric([3, 4, 5], 6, size=4)
>>> x.shape, x.sum(axis=1).tolist(), bool((x <= [3, 4, 5]).all())
((4, 3), [6, 6, 6, 6], True)""",
        "numpy.ndarray",
        colors=("sequence of ints", "The items of each group, >= 0."),
        nsample=("int", "How many are drawn, at most ``sum(colors)``."),
        size=("int or tuple of ints", "How many vectors (their shape); None for one."),
        method=('{"marginals", "count"}', "NumPy's algorithm (``count`` suits small totals)."),
    ),
    "permuted": m(
        "A copy of ``x`` with each slice along ``axis`` shuffled on its own (the whole array "
        "flattened for ``axis=None``).",
        """>>> x = np.arange(12).reshape(3, 4)
>>> y = g.permuted(x, axis=1)
>>> bool((np.sort(y, axis=1) == x).all()), bool((x == np.arange(12).reshape(3, 4)).all())
(True, True)""",
        "numpy.ndarray",
        x=("array_like", "What to permute (left as it is unless it is ``out``)."),
        axis=("int", "The axis whose slices are shuffled; None for the whole array."),
        out=("numpy.ndarray", "Where to write the result, of ``x``'s shape (``x`` itself shuffles in place)."),
    ),
    "spawn": m(
        "New, independent generators: each an ``ostrel.Generator`` on a new ``ostrel.BitGenerator``.",
        """>>> [type(child).__name__ for child in g.spawn(2)]
['Generator', 'Generator']
>>> type(g.spawn(1)[0].bit_generator).__name__
'BitGenerator'""",
        "list of Generator",
        notes="Each child's bit generator keeps a spawned child of this one's ``SeedSequence``, as NumPy's "
        "``spawn`` does, but its words are fresh kernel entropy like any other's: spawning makes "
        "nothing reproducible, and no child shares a word with this generator or another child.",
        n_children=("int", "How many, >= 0."),
    ),
}
# The laws whose values end in a logarithm or an exponential.
VECTOR_MATH = (
    " Its logarithms (or exponentials) are taken four values a vector on AVX2, within an ulp of libm's; on "
    "CPUs where 256-bit arithmetic slows the code after the call (Skylake-SP and its kin), two a vector on "
    "128-bit AVX."
)
GENERATOR_BULK_HOW = {
    "random": "In bulk, a double is the top 53 bits of a word times 2**-53 and a float32 the top 24 bits "
    "of a 32-bit half times 2**-24: NumPy's own conversions.",
    "uniform": "In bulk, ``low + (high - low) * U`` with U as ``random`` makes it; array bounds take NumPy's path.",
    "standard_normal": "In bulk, a 256-layer ziggurat (Marsaglia and Tsang) with Marsaglia's tail method: "
    "the same law as NumPy's, not the same values from the same words; float32 values are "
    "the float64 ziggurat's, rounded (NumPy has a float32 ziggurat).",
    "normal": "In bulk, ``loc + scale * Z`` with Z as ``standard_normal`` makes it; array parameters take "
    "NumPy's path.",
    "standard_exponential": "In bulk, a 256-layer ziggurat for the exponential law (its tail is "
    'memoryless); ``method="inv"`` takes NumPy\'s path.',
    "exponential": "In bulk, ``scale * E`` with E as ``standard_exponential`` makes it.",
    "integers": "In bulk, unbiased: for ``bool`` and 8- and 16-bit dtypes, several values from each "
    "word, a span of a power of two by masking its bits and any other by Lemire's multiply with "
    "rejection on 8- or 16-bit pieces of the word; for wider dtypes, Lemire's multiply on 32-bit "
    "halves of words for spans below 2**32, on whole words above. Every native integer dtype and "
    "``bool``; array bounds and non-native dtypes take NumPy's path.",
    "bytes": "In bulk, the bytes are the stream's words under one fresh key, little-endian.",
    "standard_gamma": "In bulk, Marsaglia and Tsang's method on the ziggurat normal (shape below 1 by "
    "the boost ``U**(1/shape)``; shape 1 is the exponential); float32 values are the float64 ones rounded. "
    "A NaN or infinite shape takes NumPy's path.",
    "gamma": "In bulk, ``scale`` times ``standard_gamma(shape)``; NaN or infinite parameters take NumPy's path.",
    "beta": "In bulk, Johnk's method when both parameters are at most 1, two gammas otherwise; NaN or "
    "infinite parameters take NumPy's path.",
    "chisquare": "In bulk, twice a gamma of shape ``df / 2``; a NaN or infinite ``df`` takes NumPy's path.",
    "standard_t": "In bulk, a normal over the root of a chi-square over ``df``; a NaN or infinite ``df`` "
    "takes NumPy's path.",
    "f": "In bulk, the ratio of two chi-squares, each over its degrees of freedom; NaN or infinite "
    "parameters take NumPy's path.",
    "poisson": "In bulk, inversion through a guide table for means below 10, Hormann's transformed "
    "rejection (PTRS) above; means above 1e10 take NumPy's path.",
    "lognormal": "In bulk, ``exp(mean + sigma * Z)`` with Z as ``standard_normal``; NaN or infinite "
    "parameters take NumPy's path." + VECTOR_MATH,
    "geometric": "In bulk, the count of trials to the first success by inversion of an exponential.",
    "logistic": "In bulk, ``loc + scale * log(U / (1 - U))``; NaN or infinite parameters take NumPy's path."
    + VECTOR_MATH,
    "laplace": "In bulk, ``loc`` plus or minus ``scale`` times an exponential; NaN or infinite parameters "
    "take NumPy's path.",
    "gumbel": "In bulk, ``loc - scale * log(E)`` with E as ``standard_exponential``; NaN or infinite "
    "parameters take NumPy's path." + VECTOR_MATH,
    "weibull": "In bulk, ``E**(1/a)`` with E as ``standard_exponential``; a NaN or infinite ``a`` takes NumPy's path."
    + VECTOR_MATH,
    "pareto": "In bulk, ``expm1(E / a)`` (NumPy's Pareto II); a NaN or infinite ``a`` takes NumPy's path."
    + VECTOR_MATH,
    "power": "In bulk, ``(1 - exp(-E))**(1/a)``; a NaN or infinite ``a`` takes NumPy's path." + VECTOR_MATH,
    "rayleigh": "In bulk, ``scale * sqrt(2 E)``; a NaN or infinite ``scale`` takes NumPy's path.",
    "standard_cauchy": "In bulk, the ratio of two normals as ``standard_normal`` makes them.",
    "binomial": "In bulk, for the smaller of ``p`` and ``1 - p`` (mirrored above 1/2): inversion through a "
    "guide table when ``n * p`` is below 10, Hormann's transformed rejection (BTRD) above; an ``n`` that is "
    "no integer or above 1e10 takes NumPy's path.",
    "negative_binomial": "In bulk, a poisson of a gamma's mean (the gamma of shape ``n`` and scale "
    "``(1 - p) / p``), the poisson by the walk up its distribution function below a mean of 10 and by PTRS "
    "above; parameters whose largest poisson mean would pass 1e10 take NumPy's path (with its error past "
    "NumPy's limit).",
    "triangular": "In bulk, inversion of the two quadratic pieces of the distribution function; NaN or "
    "infinite ends take NumPy's path.",
    "noncentral_chisquare": "In bulk, for ``df`` above 1 a chi-square of ``df - 1`` degrees plus the square "
    "of a normal of mean ``sqrt(nonc)``, at most 1 a chi-square of ``df + 2 K`` degrees with K poisson of "
    "mean ``nonc / 2``; NaN or infinite parameters and ``nonc`` above 1e10 take NumPy's path.",
    "hypergeometric": "In bulk, for the smaller colour and the smaller side of the sample (the sample or "
    "the rest of the population), mirrored back: an inversion table of the whole law, built outward from "
    "the mode by the ratio of neighbouring probabilities and normalised, searched from Chen and Asau's "
    "guide (one word a value); a call whose values times that side come to at most 64 draws the urn "
    "itself, a word an item. "
    "A smaller side above 1000 takes NumPy's path.",
    "noncentral_f": "In bulk, a noncentral chi-square over ``dfnum`` (as ``noncentral_chisquare``) over a "
    "chi-square over ``dfden``; NaN or infinite parameters and ``nonc`` above 1e10 take NumPy's path.",
    "wald": "In bulk, Michael, Schucany and Haas's transformation: of the square of a normal as "
    "``standard_normal`` makes it, one of two roots of a quadratic, chosen by a uniform, each computed "
    "without the cancellation of the textbook form; NaN or infinite parameters and a ``mean / scale`` above "
    "1e10 (where NumPy's own arithmetic decides the values) take NumPy's path.",
    "vonmises": "In bulk, Best and Fisher's rejection from a wrapped Cauchy hat, its angle and test "
    "written so that small and large ``kappa`` keep their digits, then ``mu`` added and the sum wrapped into "
    "[-pi, pi] as NumPy wraps it; as in NumPy, a uniform angle below ``kappa`` 1e-8 and, above 1e6, a normal "
    "of deviation ``1 / sqrt(kappa)`` around ``mu`` moved by 2 pi once when past pi. NaN or infinite "
    "parameters take NumPy's path.",
    "zipf": "In bulk, Devroye's rejection: ``floor(exp(E / (a - 1)))`` of an exponential E, kept by a test "
    "written so that neither a large ``a`` overflows nor one near 1 cancels; values from 2**63 on are drawn "
    "again, as NumPy draws them, and for an ``a`` near 1, where most would be, E is drawn below their bound "
    "to begin with. A NaN or infinite ``a`` takes NumPy's path.",
    "logseries": "In bulk, Kemp's second accelerated generator (LK): 1 for a uniform at or above ``p``, "
    "else a geometric count of parameter ``q = 1 - (1 - p)**U`` of a second uniform, 1 and 2 told apart "
    "without a logarithm, and ``log(q)`` written so that a ``p`` near 1 keeps its digits.",
    "shuffle": "In bulk, Fisher and Yates's shuffle on the calling thread (each exchange follows the "
    "last), each partner by Lemire's unbiased multiply, for an ``ndarray`` shuffled along its first axis "
    "(``axis=0``) that is C-contiguous, writable and holds no Python objects or fields; whole rows move "
    "for more dimensions. Lists, other axes and other arrays take NumPy's path.",
    "permutation": "In bulk, ``arange(x)`` for an int, or a C-order copy of an ``ndarray`` along "
    "``axis=0``, shuffled as ``shuffle`` does; other arguments take NumPy's path.",
    "multinomial": "In bulk, as NumPy draws each vector: component j a binomial of the trials left with "
    "``pvals[j]`` over the probability left (the walk up its distribution function below a mean of 10, "
    "else Hormann's transformed rejection, BTRD, for the smaller of p and 1 - p), the last component what "
    "remains. An ``n`` that is an int of at least 0 and a ``pvals`` that is a 1-d list, tuple or array of "
    "1 to 1024 real numbers; array ``n``, ``pvals`` of more dimensions and anything else take NumPy's "
    "path, which also gives NumPy's errors for ``pvals`` it refuses.",
    "multivariate_hypergeometric": "In bulk, for either ``method`` (the law is the same): of the sample "
    "and the items it leaves out, the smaller is drawn (and then taken from ``colors``). For a few items "
    "(fewer than the colours less one, at most 48, of at most 64 colours) the urn itself, item by item, "
    "each uniform among those left; else as NumPy's marginals: colour j's count a hypergeometric of the "
    "sample left among the items of colour j and of those after it, by an inversion table kept for each "
    "colour and count left (while those tables stay within a few megabytes). A ``colors`` that "
    "is a 1-d list, tuple or array of 1 to 1024 integers, none negative, fewer than 10**9 in all, and an "
    "``nsample`` that is an int at most their sum; where neither way is cheaper than NumPy's (many items "
    "and many colours), and for anything else, NumPy's path, with its results and errors.",
    "dirichlet": "In bulk, NumPy's normalised gammas: for each component j, ``standard_gamma(alpha[j])`` "
    "filled in bulk for every vector at once (one fresh key a component), then each vector divided by its "
    "sum. An ``alpha`` whose largest value is below 0.1 (NumPy's stick of betas), or that is not a 1-d list, "
    "tuple or array of finite values, takes NumPy's path.",
    "choice": "In bulk, k indices of a population of n: where n is at most 16 k, the last k steps of Fisher "
    "and Yates's shuffle over ``arange(n)``; above, Floyd's method (each new index uniform below the next "
    "population size, or that size itself when drawn already, with about 2 k slots of a hash set held), then "
    "shuffled as ``shuffle`` does unless ``shuffle=False``; each index by Lemire's unbiased multiply. For an "
    "array, ``a.take`` of the indices along ``axis``, as NumPy's method returns.",
}
SMALL_CALL = (
    "A smaller call (a scalar one too) with such parameters is drawn in C from the bit generator's buffered "
    "words, with the bulk path's algorithm, under the bit generator's lock, without NumPy's parsing of its "
    "arguments, and returns what NumPy's returns: a Python float or int, NumPy's scalar of the dtype for "
    "``integers`` (a Python ``bool`` or ``int`` when that type is the dtype given), an array for a size."
)
SMALL_AS_NUMPY = "; small calls cost what NumPy's do."
# Bulk paths that count items along an array's first axis, on the calling thread.
GENERATOR_BULK_ITEMS = {"shuffle", "permutation"}
# Bulk paths that sample without replacement, on the calling thread.
GENERATOR_BULK_SAMPLES = {"choice"}
# Bulk paths that draw vectors of their own, a vector a value of the size.
GENERATOR_BULK_VECTORS = {"multinomial", "multivariate_hypergeometric"}
# Bulk paths that draw through a row's bulk path, once for each component.
GENERATOR_BULK_THROUGH = {"dirichlet": "standard_gamma"}
# NumPy's own methods that call a method of the generator itself for their draws, and so
# reach its bulk path at large sizes (tests/docs/test_reference.py checks each).
GENERATOR_DRAWS_THROUGH = {
    "choice": ("integers", "random"),
    "multivariate_normal": ("standard_normal",),
}

RANDOM_STATE = {
    "rand": m(
        "Floats in [0, 1) of shape ``(d0, d1, ...)``: ``random_sample`` with the shape as arguments.",
        """>>> x = rs.rand(2, 3)
>>> x.shape, bool(((x >= 0) & (x < 1)).all())
((2, 3), True)""",
        "float or numpy.ndarray",
        **{"*args": ("ints", "The dimensions d0, d1, ...; none for one float.")},
    ),
    "randn": m(
        "Standard normal deviates of shape ``(d0, d1, ...)``: ``standard_normal`` with the shape as arguments.",
        """>>> rs.randn(2, 3).shape
(2, 3)""",
        "float or numpy.ndarray",
        **{"*args": ("ints", "The dimensions d0, d1, ...; none for one value.")},
    ),
    "randint": m(
        "Integers in [low, high).",
        """>>> x = rs.randint(1, 7, size=10**5)
>>> sorted(set(x.tolist())), x.dtype
([1, 2, 3, 4, 5, 6], dtype('int64'))""",
        "int or numpy.ndarray",
        low=(I, "The lowest value (or, without ``high``, one above the highest, from 0)."),
        high=(I, "One above the highest value."),
        dtype=("integer dtype", "The result's type (``int`` is int64 here)."),
    ),
    "random_integers": m(
        "Integers in [low, high], both included; deprecated by NumPy (it warns): use ``randint(low, high + 1)``.",
        """>>> import warnings
>>> with warnings.catch_warnings(record=True) as caught:
...     warnings.simplefilter("always")
...     x = rs.random_integers(1, 6, size=10**4)
>>> caught[0].category.__name__, sorted(set(x.tolist()))
('DeprecationWarning', [1, 2, 3, 4, 5, 6])""",
        "int or numpy.ndarray",
        low=(I, "The lowest value (or, without ``high``, the highest, from 1)."),
        high=(I, "The highest value."),
    ),
    "random_sample": m(
        "Floats in [0, 1): the same as ``random``.",
        """>>> x = rs.random_sample(10**5)
>>> bool(x.min() >= 0.0), bool(x.max() < 1.0)
(True, True)""",
        "float or numpy.ndarray",
    ),
    "tomaxint": m(
        "Integers in [0, the largest C long], as int64.",
        """>>> x = rs.tomaxint(4)
>>> x.dtype, bool((x >= 0).all())
(dtype('int64'), True)""",
        "int or numpy.ndarray",
    ),
    "seed": m(
        "Does nothing for None (every refill takes fresh kernel entropy already); any seed "
        "raises ``TypeError``: there is no seed.",
        """>>> rs.seed()  # nothing to do
>>> rs.seed(42)
Traceback (most recent call last):
TypeError: ostrel has no seed; for a reproducible run see ...""",
        raises='TypeError\n    For any seed but None ("ostrel has no seed; for a reproducible run see ...").',
        notes="For a reproducible run, draw a seed from Ostrel, log it and give it to NumPy's own "
        "generator (see :doc:`/guide/seeds`).",
        seed=("None", "Nothing else is accepted."),
    ),
    "get_state": m(
        "The dict NumPy's ``get_state`` returns, with nothing in it that could replay a draw.",
        """>>> rs.get_state(legacy=False)
{'bit_generator': 'ostrel.BitGenerator', 'state': {}, 'has_gauss': 0, 'gauss': 0.0}""",
        "dict",
        notes="``has_gauss`` always reads 0: no spare normal leaves the generator through it. With "
        "``legacy=True`` (the default) NumPy also warns ``RuntimeWarning``, as it does for every bit "
        "generator but MT19937; the dict is the same.",
        legacy=("bool", "NumPy's legacy tuple form exists only for MT19937; pass False."),
    ),
    "set_state": m(
        "Takes back the dict ``get_state`` returns, and restores nothing: the next draws come from "
        "fresh entropy as ever.",
        """>>> rs.set_state(rs.get_state(legacy=False))  # accepted, restores nothing
>>> rs.set_state({"bit_generator": "PCG64", "state": {}})
Traceback (most recent call last):
ValueError: ostrel.BitGenerator has no state to restore: ...""",
        "None",
        raises="ValueError, TypeError\n    For any other state (NumPy's MT19937 tuples included), with NumPy's "
        "messages or ours.",
        notes="As in NumPy, a ``has_gauss`` of 1 in the dict makes its ``gauss`` the next normal.",
        state=("dict", "``get_state()``'s dict."),
    ),
}
# NumPy's legacy Gaussian, which RandomState's methods below draw through (in part of
# their parameter space for some), keeps the second value of each pair for the next
# call (tests/docs/test_reference.py checks the list against NumPy).
RANDOM_STATE_PAIRED_NORMALS = {
    "beta", "chisquare", "dirichlet", "f", "gamma", "lognormal", "multivariate_normal", "negative_binomial",
    "noncentral_chisquare", "noncentral_f", "normal", "randn", "standard_cauchy", "standard_gamma",
    "standard_normal", "standard_t", "wald",
}  # fmt: skip
# Where ostrel.RandomState's parameters accept less or more than ostrel.Generator's.
RANDOM_STATE_PARAMS = {
    "dirichlet": {"alpha": ("sequence of floats", "The concentrations, one a component, > 0.")},
    "hypergeometric": {"nsample": (I, "How many are drawn, >= 1 and at most ``ngood + nbad``.")},
    "uniform": {
        "low": (F, "One bound (included)."),
        "high": (F, "The other bound (excluded); below ``low`` is allowed."),
    },
}

RANDOM = {
    "random": m(
        "A float in [0, 1) with 53 random bits: the top 53 bits of a word times 2**-53.",
        """>>> 0.0 <= r.random() < 1.0
True""",
        "float",
        notes="Unlike ``ostrel.random()``, which may return 1.0.",
    ),
    "getrandbits": m(
        "A non-negative int of ``k`` random bits, from whole 64-bit words.",
        """>>> r.getrandbits(128) < 2**128
True
>>> r.getrandbits(0)
0""",
        "int",
        raises='ValueError\n    "number of bits must be non-negative".',
        k=("int", "How many bits, >= 0."),
    ),
    "randbytes": m(
        "``n`` random bytes, from whole 64-bit words.",
        """>>> len(r.randbytes(16))
16""",
        "bytes",
        raises='ValueError\n    "negative argument not allowed".',
        notes="Not for keys, tokens or passwords: use ``secrets`` (see :doc:`/guide/security`).",
        n=("int", "How many bytes, >= 0."),
    ),
    "betavariate": m(
        "A beta deviate in [0, 1].",
        """>>> 0.0 <= r.betavariate(2.0, 3.0) <= 1.0
True""",
        "float",
        alpha=("float", "The first shape, > 0."),
        beta=("float", "The second shape, > 0."),
    ),
    "binomialvariate": m(
        "A binomial count: successes in ``n`` trials of probability ``p`` each.",
        """>>> 0 <= r.binomialvariate(10, 0.3) <= 10
True""",
        "int",
        n=("int", "The number of trials, >= 0."),
        p=("float", "The probability of a success, in [0, 1]."),
    ),
    "choice": m(
        "A random element of a non-empty sequence.",
        """>>> r.choice(["heads", "tails"]) in ("heads", "tails")
True""",
        "an element of seq",
        raises="IndexError\n    For an empty sequence.",
        seq=("sequence", "What to choose from."),
    ),
    "choices": m(
        "A list of ``k`` elements drawn with replacement, uniform or weighted.",
        """>>> r.choices(["a", "b", "c"], weights=[1, 2, 7], k=5)
[...]""",
        "list",
        population=("sequence", "What to choose from."),
        weights=("sequence of numbers", "The relative weights; None for uniform."),
        cum_weights=("sequence of numbers", "The cumulative weights, instead of ``weights``."),
        k=("int", "How many."),
    ),
    "expovariate": m(
        "An exponential deviate of rate ``lambd`` (mean ``1 / lambd``).",
        """>>> round(sum(r.expovariate(0.5) for _ in range(10_000)) / 10_000)
2""",
        "float",
        lambd=("float", "The rate, non-zero (negative rates give values from -inf to 0)."),
    ),
    "gammavariate": m(
        "A gamma deviate of shape ``alpha`` and scale ``beta`` (mean ``alpha * beta``).",
        """>>> r.gammavariate(2.0, 3.0) > 0
True""",
        "float",
        alpha=("float", "The shape, > 0."),
        beta=("float", "The scale, > 0."),
    ),
    "lognormvariate": m(
        "A log-normal deviate: ``exp`` of a normal deviate of mean ``mu`` and deviation ``sigma``.",
        """>>> r.lognormvariate(0.0, 1.0) > 0
True""",
        "float",
        mu=("float", "The mean of the underlying normal."),
        sigma=("float", "The deviation of the underlying normal, >= 0."),
    ),
    "normalvariate": m(
        "A normal deviate of mean ``mu`` and deviation ``sigma``, by Kinderman and Monahan's method.",
        """>>> round(sum(r.normalvariate(10.0, 2.0) for _ in range(10_000)) / 10_000)
10""",
        "float",
        mu=("float", "The mean."),
        sigma=("float", "The standard deviation."),
    ),
    "paretovariate": m(
        "A Pareto deviate of shape ``alpha`` (the classical one, >= 1).",
        """>>> r.paretovariate(3.0) >= 1.0
True""",
        "float",
        alpha=("float", "The shape, > 0."),
    ),
    "randint": m(
        "An int in [a, b], both included.",
        """>>> 1 <= r.randint(1, 6) <= 6
True""",
        "int",
        a=("int", "The lowest value."),
        b=("int", "The highest value, >= a."),
    ),
    "randrange": m(
        "A random element of ``range(start, stop, step)``.",
        """>>> r.randrange(0, 10, 2) in range(0, 10, 2)
True""",
        "int",
        start=("int", "The start (or, without ``stop``, the stop, from 0)."),
        stop=("int", "The stop (excluded)."),
        step=("int", "The step, non-zero."),
    ),
    "sample": m(
        "``k`` distinct elements of a population, drawn without replacement.",
        """>>> len(set(r.sample(range(100), 10)))
10""",
        "list",
        raises='ValueError\n    "Sample larger than population or is negative".',
        population=("sequence", "What to sample from."),
        k=("int", "How many, at most the population's length."),
        counts=("sequence of ints", "Repeats of each element, as if it appeared that many times."),
    ),
    "shuffle": m(
        "Shuffles a mutable sequence in place, and returns None.",
        """>>> x = list(range(10))
>>> r.shuffle(x)
>>> sorted(x) == list(range(10))
True""",
        "None",
        x=("mutable sequence", "What to shuffle."),
    ),
    "triangular": m(
        "A triangular deviate on [low, high] peaking at ``mode``.",
        """>>> 0.0 <= r.triangular(0.0, 10.0, 2.0) <= 10.0
True""",
        "float",
        low=("float", "The lower limit."),
        high=("float", "The upper limit."),
        mode=("float", "The peak; None for the midpoint."),
    ),
    "uniform": m(
        "A float between ``a`` and ``b``: ``a + (b - a) * random()``.",
        """>>> 2.0 <= r.uniform(2.0, 5.0) <= 5.0
True""",
        "float",
        a=("float", "One end."),
        b=("float", "The other end."),
    ),
    "vonmisesvariate": m(
        "A von Mises angle in [0, 2 pi] around ``mu``.",
        """>>> import math
>>> 0.0 <= r.vonmisesvariate(0.0, 4.0) <= 2 * math.pi
True""",
        "float",
        mu=("float", "The mean angle, in radians."),
        kappa=("float", "The concentration, >= 0 (0 is uniform on the circle)."),
    ),
    "weibullvariate": m(
        "A Weibull deviate of scale ``alpha`` and shape ``beta``.",
        """>>> r.weibullvariate(1.0, 2.0) >= 0.0
True""",
        "float",
        alpha=("float", "The scale."),
        beta=("float", "The shape."),
    ),
    "VERSION": m(
        "The version of ``random.Random``'s state format, 3; unused here, since ``getstate`` raises.",
        """>>> ostrel.Random.VERSION
3""",
    ),
}
# ostrel.Random's methods in C++ (the rest are the standard library's code on them).
RANDOM_FROM_STREAM = {"random", "getrandbits", "randbytes"}
# What each of the standard library's methods draws from: random() or getrandbits().
RANDOM_BELOW = {"choice", "randint", "randrange", "sample", "shuffle"}

# The example's first line: the generator the table's examples use.
CONSTRUCTORS = {
    "Generator": "g = ostrel.Generator()",
    "RandomState": "rs = ostrel.RandomState()",
    "Random": "r = ostrel.Random()",
}
EXAMPLE_NAMES = {"Generator": "g", "RandomState": "rs"}

# The page's groups of related members, in order; () stands for the laws, alphabetically,
# and "bulk" for the methods of ostrel.Generator that have a bulk path.
GROUPS = {
    "Generator": [
        ("Filled in bulk", ("bulk",)),
        ("Choices and permutations", ("choice", "shuffle", "permutation", "permuted")),
        ("The other laws", ()),
        ("Spawning and the bit generator", ("spawn", "bit_generator")),
    ],
    "RandomState": [
        ("Simple random data", ("rand", "randn", "randint", "random_integers", "random_sample", "random", "tomaxint")),
        ("Choices, permutations and bytes", ("choice", "shuffle", "permutation", "bytes")),
        ("The laws", ()),
        ("Seed and state", ("seed", "get_state", "set_state")),
    ],
    "Random": [
        ("From the stream", ("random", "getrandbits", "randbytes")),
        ("The standard library's, on those", ()),
        ("Seed and state", ("seed", "getstate", "setstate", "VERSION")),
    ],
}


@functools.cache
def bulk_methods() -> frozenset[str]:
    """The methods of ostrel.Generator with a bulk path: the rows of the table of bulk laws,
    and the methods whose path reads its own count (shuffle, permutation, choice, dirichlet)."""
    import ostrel
    from ostrel import _bridges

    paths = {n for n, v in vars(ostrel.Generator).items() if getattr(v, "path", None) is not None}
    return frozenset(row["name"] for row in _bridges.bulk_laws()) | paths


def small_methods() -> frozenset[str]:
    """The methods of ostrel.Generator whose calls below the bulk threshold are drawn in C
    from the buffered words: the code's own list."""
    from ostrel import _bridges

    return frozenset(_bridges.small_counts())


@functools.cache
def bulk_threshold() -> int:
    from ostrel import _bridges

    return _bridges.bulk_threshold()


@functools.cache
def measured(section: str, prefix: str = "") -> dict[str, tuple[str, str]]:
    """{method: (call, ratios)} from the tables of the Performance page whose heading starts
    with `section`, one per CPU, for the calls that start with `prefix`: the ratio (ostrel's
    time over the peer's, the table's third figure) on each CPU, as "0.32 on CPU A and 0.66
    on CPU B"; empty when there is none."""
    try:
        with open(PERFORMANCE) as f:
            text = f.read()
    except OSError:
        return {}
    found: dict[str, tuple[str, list[str]]] = {}
    for cpu_block in re.split(r"\n## ", text)[1:]:
        cpu = cpu_block.split("\n", 1)[0].strip()
        seen = set()
        for block in re.split(r"\n### ", cpu_block)[1:]:
            if not block.startswith(section):
                continue
            for call, cells in re.findall(r"^\| `([^`]+)` \|([^\n]*)$", block, re.M):
                figures = [c.strip().split(" ")[0] for c in cells.split("|") if c.strip()]
                name = re.findall(r"(\w+)\(", call)[-1] if "(" in call else call
                if call.startswith(prefix) and len(figures) >= 3 and name not in seen:
                    seen.add(name)
                    found.setdefault(name, (call, []))[1].append(f"{figures[2]} on {cpu}")
    return {name: (call, " and ".join(ratios)) for name, (call, ratios) in found.items()}


def default_text(value: object) -> str:
    if isinstance(value, type):
        return f"np.{value.__name__}" if value.__module__.startswith("numpy") else value.__name__
    return repr(value)


def signature_text(name: str, function) -> str:
    """``name(parameters)`` as the method has them (self left out)."""
    signature = inspect.signature(function)
    parameters = [p for p in signature.parameters.values() if p.name != "self"]
    text = str(signature.replace(parameters=parameters, return_annotation=inspect.Signature.empty))
    text = re.sub(r"<class 'numpy\.(\w+)'>", r"np.\1", text)
    return name + re.sub(r"<class '(\w+)'>", r"\1", text)


def parameters_section(function, described: dict[str, tuple[str, str]], where: str) -> list[str]:
    lines = []
    for p in inspect.signature(function).parameters.values():
        if p.name == "self":
            continue
        key = "*args" if p.kind is p.VAR_POSITIONAL else p.name
        if key not in described and key not in COMMON:
            raise KeyError(f"{where}: no description of its parameter {key!r}")
        kind, text = described.get(key) or COMMON[key]
        if p.kind is p.VAR_POSITIONAL or p.default is None:
            suffix = ", optional"
        elif p.default is p.empty:
            suffix = ""
        else:
            suffix = f", default {default_text(p.default)}"
        lines += [f"{key} : {kind}{suffix}", f"    {text}"]
    return ["Parameters", "----------", *lines, ""] if lines else []


def link(url: str, whose: str) -> str:
    return f"See `{whose} page <{url}>`__ for the whole story."


def compose(entry: Method, parameters: list[str], notes: list[str], constructor: str, g: str) -> str:
    """The entry as a docstring in NumPy's format."""
    lines = [entry.summary, "", *parameters]
    if entry.returns:
        lines += ["Returns", "-------", entry.returns, ""]
    if entry.raises:
        lines += ["Raises", "------", *entry.raises.splitlines(), ""]
    lines += ["Notes", "-----", "\n\n".join(n for n in notes if n), ""]
    lines += ["Examples", "--------", f">>> {constructor}", *entry.example.replace("{g}", g).splitlines()]
    return "\n".join(lines) + "\n"


def generator_notes(name: str) -> list[str]:
    bulk = bulk_methods()
    figures = measured("Bulk draws of `ostrel.Generator()`, one thread") | measured("NumPy's own methods")
    figure = ""
    if name in figures:
        call, ratio = figures[name]
        figure = f"``{call}`` took {ratio} of the time of NumPy's ``default_rng()``"
    where = " (the CPUs of the :doc:`Performance page </performance>`)"
    if name in bulk and name in GENERATOR_BULK_SAMPLES:
        through = " or ".join(f"``{t}``" for t in GENERATOR_DRAWS_THROUGH.get(name, ()) if t in bulk)
        samples = measured("Bulk draws of `ostrel.Generator()`, one thread").get(name)
        return [
            f"Filled in bulk from {bulk_threshold()} values on, without replacement and without ``p``, of an int "
            "or along an ``ndarray``'s axis: one fresh stream key for the call, the sample made in C++ on the "
            "calling thread, and Ctrl-C ends the call. With replacement or with ``p`` it is NumPy's own method, "
            f"drawing through this generator's {through}, whose large calls are filled in bulk; smaller calls "
            "and anything else are NumPy's own method on the stream's words, with its results and errors.",
            GENERATOR_BULK_HOW[name],
            samples and f"``{samples[0]}`` took {samples[1]} of the time of NumPy's ``default_rng()``{where}.",
        ]
    if name in bulk and (name in GENERATOR_BULK_THROUGH or name in GENERATOR_BULK_VECTORS):
        vectors = measured("NumPy's own methods").get(name) or measured("Bulk draws").get(name)
        made = (
            f"this generator's ``{GENERATOR_BULK_THROUGH[name]}`` filled in bulk for each component, on the "
            "calling thread"
            if name in GENERATOR_BULK_THROUGH
            else "one fresh stream key for the call, the vectors made in C++ over the threads "
            "``ostrel.set_threads`` allows"
        )
        return [
            f"Filled in bulk from {bulk_threshold()} values on (vectors, by ``size``): {made}, and Ctrl-C ends "
            "the call. Smaller calls and anything else are NumPy's own method on the stream's words, with its "
            "results and errors.",
            GENERATOR_BULK_HOW[name],
            vectors and f"``{vectors[0]}`` took {vectors[1]} of the time of NumPy's ``default_rng()``{where}.",
        ]
    if name in bulk and name in GENERATOR_BULK_ITEMS:
        return [
            f"Filled in bulk from {bulk_threshold()} values on (items along the first axis): one fresh stream "
            "key for the call, the order made in C++, "
            "and Ctrl-C ends the call (leaving the same items, in some order). A smaller array of the same "
            "kind is put in order in C from the bit generator's buffered words, under its lock (a refused "
            "refill raises ``OSError`` and moves no item). Anything else (lists, arrays of Python objects or "
            "of fields, other axes, arrays not C-contiguous for ``shuffle``) is NumPy's own method on the "
            "stream's words, with its results and errors.",
            GENERATOR_BULK_HOW[name],
            figure and figure + f"{where}.",
        ]
    if name in bulk:
        if name not in GENERATOR_BULK_HOW:
            raise KeyError(f"ostrel.Generator.{name} is filled in bulk: say how in GENERATOR_BULK_HOW")
        return [
            f"Filled in bulk from {bulk_threshold()} values on (by ``size``, an ``out`` array or a ``length``), "
            "with plain scalar parameters: one fresh stream key for the call, the values made in C++ over the "
            "threads ``ostrel.set_threads`` allows, and Ctrl-C ends the call. Array parameters and anything "
            "else are NumPy's own method on the stream's words, with its results and errors"
            f"{'.' if name in small_methods() else ', and so are smaller calls.'}",
            GENERATOR_BULK_HOW[name],
            SMALL_CALL if name in small_methods() else "",
            figure and f"{figure} on one thread{where}{'.' if name in small_methods() else SMALL_AS_NUMPY}",
        ]
    if name in GENERATOR_BULK_HOW:
        raise ValueError(f"ostrel.Generator.{name} has no bulk path, yet its entry says how it draws in bulk")
    if name in ("spawn", "bit_generator"):
        return []
    through = " or ".join(f"``{t}``" for t in GENERATOR_DRAWS_THROUGH.get(name, ()) if t in bulk)
    return [
        "NumPy's own method, on the stream's buffered words: nothing in bulk.",
        through and f"It draws through this generator's {through}, whose large calls are filled in bulk.",
        figure + where + "." if figure else "It costs about what it costs on NumPy's ``default_rng()``.",
    ]


def random_state_notes(name: str) -> list[str]:
    notes = []
    if name not in ("seed", "get_state", "set_state"):
        notes.append(
            "NumPy's legacy method on the stream's words: nothing in bulk (``ostrel.Generator`` fills large "
            "calls in bulk). Each call holds the bit generator's lock through a Python wrapper, a microsecond "
            "or two more than NumPy's ``RandomState``; per value it costs what NumPy's does."
        )
    if name in RANDOM_STATE_PAIRED_NORMALS:
        notes.append(
            "Its normals come from NumPy's legacy Gaussian, which keeps the second of each pair for the next "
            "call: this class drops that spare at a fork, in pickles and copies, and after a call that failed."
        )
    return notes


def random_notes(name: str) -> list[str]:
    if name == "VERSION":
        return ["Copies and pickles carry no state: they are fresh instances."]
    if name in RANDOM_FROM_STREAM:
        figures = measured("One value a call", "ostrel.Random().")
        figure = ""
        if name in figures:
            call, ratio = figures[name]
            figure = (
                f"``{call}`` took {ratio} of the time of the standard library's ``random`` (the CPUs of the "
                ":doc:`Performance page </performance>`)."
            )
        return ["From the stream's words, in C++.", figure]
    source = "``getrandbits()``" if name in RANDOM_BELOW else "``random()``"
    return [f"The standard library's own code, on this class's {source} (the stream's words), at its cost."]


@dataclass
class Member:
    """One entry of a class page: ``signature`` None keeps that of bridges.py's own
    member (or names a property or attribute)."""

    kind: str  # method, property, attribute
    name: str
    signature: str | None
    doc: str
    group: str


def class_members(class_name: str, own: dict[str, tuple[str, str]]) -> list[Member]:
    """Every public member of ostrel.`class_name`, in the page's order. `own` maps the
    members bridges.py documents itself to (kind, docstring): those keep their text,
    with the link added."""
    import ostrel

    cls = getattr(ostrel, class_name)
    names = sorted(n for n in dir(cls) if not n.startswith("_"))
    if class_name == "BitGenerator":
        missing = [n for n in names if n not in own]
        if missing:
            raise KeyError(f"ostrel.BitGenerator: no reference entry for {missing}")
        pages = {n: NUMPY_BIT_GENERATOR.format(f".{n}" if kind == "method" else "") for n, (kind, _) in own.items()}
        return [Member(kind, n, None, add_note(doc, link(pages[n], "NumPy's")), "") for n, (kind, doc) in own.items()]
    table = {"Generator": {**SHARED, **GENERATOR}, "RandomState": {**SHARED, **RANDOM_STATE}, "Random": RANDOM}
    table = table[class_name]
    missing = [n for n in names if n not in table and n not in own]
    own_table = {"Generator": GENERATOR, "RandomState": RANDOM_STATE, "Random": RANDOM}[class_name]
    stale = [n for n in own_table if n not in names]
    stale += [n for n in SHARED if not hasattr(np.random.Generator, n) or not hasattr(np.random.RandomState, n)]
    if missing or stale:
        raise KeyError(f"ostrel.{class_name}: no reference entry for {missing}; entries for no member: {stale}")
    members = [member(class_name, cls, n, table, own) for n in names]
    return sorted(members, key=lambda e: order(class_name, e.name))


def order(class_name: str, name: str) -> tuple[int, int, str]:
    for i, (_, group) in enumerate(GROUPS[class_name]):
        if group == ("bulk",) and name in bulk_methods():
            known = list(GENERATOR_BULK_HOW)
            return (i, known.index(name) if name in known else len(known), name)
        if name in group:
            return (i, group.index(name), name)
    return (next(i for i, (_, g) in enumerate(GROUPS[class_name]) if g == ()), 0, name)


def member(class_name: str, cls: type, name: str, table: dict[str, Method], own: dict[str, tuple[str, str]]) -> Member:
    group = GROUPS[class_name][order(class_name, name)[0]][0]
    if class_name == "Random":
        page, whose, notes = PYTHON_RANDOM.format(name), "the standard library's", random_notes(name)
    elif class_name == "RandomState":
        page = NUMPY_LEGACY if name == "tomaxint" else NUMPY_RANDOM_STATE.format(name)
        whose, notes = "NumPy's", random_state_notes(name)
    else:
        page, whose, notes = NUMPY_GENERATOR.format(name), "NumPy's", generator_notes(name)
    if name in own:
        kind, doc = own[name]
        return Member(kind, name, None, add_note(doc, link(page, whose)), group)
    entry, value = table[name], getattr(cls, name)
    notes = [*notes, entry.notes, link(page, whose)]
    constructor, g = CONSTRUCTORS[class_name], EXAMPLE_NAMES.get(class_name, "")
    if not callable(value):
        kind = "attribute" if class_name == "Random" else "property"
        return Member(kind, name, None, compose(entry, [], notes, constructor, g), group)
    described = {**entry.params, **(RANDOM_STATE_PARAMS.get(name, {}) if class_name == "RandomState" else {})}
    parameters = parameters_section(value, described, f"ostrel.{class_name}.{name}")
    return Member("method", name, signature_text(name, value), compose(entry, parameters, notes, constructor, g), group)


def add_note(doc: str, note: str) -> str:
    """The docstring with `note` at the end of its Notes (a Notes section made before
    Examples when it has none)."""
    doc = inspect.cleandoc(doc)
    sections = re.split(r"\n\n(?=\w[\w ]*\n-{3,}\n)", doc)
    for i, section in enumerate(sections):
        if section.startswith("Notes\n"):
            sections[i] = section.rstrip() + "\n\n" + note
            return "\n\n".join(sections) + "\n"
    at = next((i for i, s in enumerate(sections) if s.startswith("Examples\n")), len(sections))
    sections.insert(at, "Notes\n-----\n" + note)
    return "\n\n".join(sections) + "\n"


def class_note(class_name: str) -> str:
    """What a class's page adds to its docstring: for ostrel.Generator, its bulk methods, from the code."""
    if class_name != "Generator":
        return ""
    known = list(GENERATOR_BULK_HOW)
    names = sorted(bulk_methods(), key=lambda n: (known.index(n) if n in known else len(known), n))
    listed = ", ".join(f"``{n}``" for n in names)
    return f"Filled in bulk from {bulk_threshold()} values on: {listed}. Every other method is NumPy's own."
