"""Ostrel: random numbers from fresh kernel entropy hashed with BLAKE2s.

No seed and no replayable state: every batch of 64-bit words derives from one
kernel entropy read, a clock reading and each word's index. Not a key
generator: for keys, tokens and passwords use ``secrets``.

A map of the library:

- Scalar draws on a shared generator: ``random`` (in [0, 1], 1.0 possible),
  ``random_uint64``, ``randint``, ``uniform``, ``gauss``, ``random_bytes``,
  ``choice``, ``sample``, ``shuffle``.
- Fifteen laws: ``exponential``, ``beta``, ``gamma``, ``poisson``, ``laplace``,
  ``logistic``, ``lognormal``, ``weibull``, ``pareto``, ``chi_square``,
  ``student_t``, ``f_distribution``, ``dirichlet`` here, as methods of
  ``OstrelCore`` and in ``distributions`` (with ``normal`` and ``uniform``).
- Generators: ``OstrelCore()`` (bulk ``random_batch``, ``random_uint64_batch``),
  ``get_thread_local_instance()``; ``set_threads`` for large fills.
- Arrays: ``random_array``, ``randn_array``, ``randint_array`` and ``arrays``.
- Machine learning: ``ai`` (``AIRandom``, ``GradientNoise``, ``LatentSampler``).
- Frameworks: ``integrations`` (Torch, TF, JAX, CuPy, pandas, Dask adapters).
- Bridges: ``BitGenerator`` and ``Generator()`` for NumPy (and SciPy, pandas),
  ``default_rng()`` as NumPy's, ``RandomState()`` for scikit-learn's ``random_state=``,
  ``Random`` for the standard library's ``random`` API.
- Command line: ``python -m ostrel --help``.
"""

import operator as _operator
import os as _os
import sys as _sys
import warnings as _warnings

from . import _bridges, _c_core
from ._c_core import *  # noqa: F403  (every public name of the extension, in its order)
from ._c_core import __algorithm__ as __algorithm__
from ._c_core import __version__ as __version__
from .bridges import BitGenerator, Generator, Random, RandomState, default_rng

# The extension's random(), also the namespace Dask looks up by package name
# (ostrel.random.default_rng), at the cost of a builtin call: see _bridges. The
# extension has no Python name default_rng (its shared generator is reached only
# through its functions), so the package's default_rng is NumPy's, for Ostrel's words.
random = _bridges.random_alias(_c_core.random, default_rng)
# Registered as a module name too, so that `from ostrel.random import default_rng` works
# as NumPy's `from numpy.random import default_rng` does; ostrel.random stays the function.
_sys.modules[f"{__name__}.random"] = random

# Dask takes a bit generator's package for an array library: its Generator.permutation
# builds the index with `<package>.arange`.
from numpy import arange as arange  # noqa: E402

# The extension's submodules are attributes, not importable modules; registering
# them lets `from ostrel.ai import AIRandom` (and the _c_core spelling) work too.
for _name in ("distributions", "arrays", "ai", "integrations", "cuda"):
    _sys.modules[f"{__name__}.{_name}"] = getattr(_c_core, _name)
    _sys.modules[f"{__name__}._c_core.{_name}"] = getattr(_c_core, _name)
del _name

_MAX_THREADS = 256


def set_threads(n: int) -> None:
    """Let fills of at least 2**15 words (``random_batch``, ``random_uint64_batch``,
    ``random_array``, cache refills, and the stream's long fills: ``BitGenerator.random_raw``,
    ``Random.randbytes``, the command line's ``bytes``) use up to ``n`` threads, started
    for the call and joined before it returns; the values are the same as with one
    thread. The default, 1, starts no thread. ``OSTREL_THREADS`` in the environment
    sets it at import."""
    n = _operator.index(n)
    if not 1 <= n <= _MAX_THREADS:
        raise ValueError(f"threads must be between 1 and {_MAX_THREADS}, got {n}")
    _c_core._set_threads(n)  # one setting for the process: both extensions share the library


def get_threads() -> int:
    """How many threads a large fill may use (see ``set_threads``)."""
    return int(_c_core._get_threads())


def _threads_from_environment() -> None:
    value = _os.environ.get("OSTREL_THREADS", "").strip()
    if not value:
        return
    try:
        set_threads(int(value))
    except ValueError as e:
        _warnings.warn(f"OSTREL_THREADS={value!r} ignored: {e}", RuntimeWarning, stacklevel=3)


_threads_from_environment()


def _stream_kernel_from_environment() -> None:
    # OSTREL_STREAM_KERNEL names the stream kernel to use (one of
    # _bridges.stream_kernels() that this CPU supports), for tests and benchmarks that
    # measure each in turn; every one makes the same stream for its primitive.
    name = _os.environ.get("OSTREL_STREAM_KERNEL", "").strip()
    if not name:
        return
    try:
        _bridges.use_stream_kernel(name)
    except ValueError as e:
        _warnings.warn(f"OSTREL_STREAM_KERNEL={name!r} ignored: {e}", RuntimeWarning, stacklevel=3)


_stream_kernel_from_environment()


# The kernel reads whose words are unpredictable; the third route, time and process
# id, is not (see _c_core._entropy_route). The extension warns (RuntimeWarning) the
# first time a word falls back to it, whenever that is: this read makes that
# happen at import already when the kernel refuses.
_KERNEL_ROUTES = ("getrandom", "/dev/urandom")
_c_core._entropy_route()

__all__ = [name for name in vars(_c_core) if not name.startswith("_")] + [
    "BitGenerator",
    "Generator",
    "Random",
    "RandomState",
    "default_rng",
    "set_threads",
    "get_threads",
]
