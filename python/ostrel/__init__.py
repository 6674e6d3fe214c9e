"""Ostrel: true random numbers from fresh kernel entropy hashed with BLAKE2s."""

import sys as _sys

from . import _c_core
from ._c_core import (
    AIRandom,
    GradientNoise,
    LatentSampler,
    OstrelCore,
    Stats,
    __algorithm__,
    __version__,
    ai,
    arrays,
    beta,
    chi_square,
    choice,
    cuda,
    dirichlet,
    distributions,
    exponential,
    f_distribution,
    gamma,
    gauss,
    get_thread_local_instance,
    integrations,
    laplace,
    logistic,
    lognormal,
    pareto,
    poisson,
    randint,
    randint_array,
    randn_array,
    random,
    random_array,
    random_bytes,
    random_uint64,
    sample,
    shuffle,
    student_t,
    uniform,
    weibull,
)

# The extension's submodules are attributes, not importable modules; registering
# them lets `from ostrel.ai import AIRandom` (and the _c_core spelling) work too.
for _name in ("distributions", "arrays", "ai", "integrations", "cuda"):
    _sys.modules[f"{__name__}.{_name}"] = getattr(_c_core, _name)
    _sys.modules[f"{__name__}._c_core.{_name}"] = getattr(_c_core, _name)
del _name

__doc__ = _c_core.__doc__

__all__ = [
    "OstrelCore", "Stats", "get_thread_local_instance",
    "distributions", "arrays", "ai", "integrations", "cuda",
    "random", "random_uint64", "randint", "choice", "uniform", "gauss", "shuffle", "sample",
    "random_bytes", "random_array", "randn_array", "randint_array",
    "exponential", "beta", "gamma", "poisson", "laplace", "logistic", "lognormal", "weibull",
    "pareto", "chi_square", "student_t", "f_distribution", "dirichlet",
    "AIRandom", "GradientNoise", "LatentSampler",
]
