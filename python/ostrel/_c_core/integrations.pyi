"""Framework integrations"""

import numpy as np
import numpy.typing as npt

from . import OstrelCore

# Adapters with the names and argument orders of the frameworks' random APIs,
# returning NumPy arrays; no framework is imported. Each draws from ``rng`` or
# from the constructing thread's own generator.

class TorchGenerator:
    """PyTorch-style draws."""

    def __init__(self, device: str = "cpu", rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    @property
    def device(self) -> str:
        """A label only: results are always NumPy arrays in memory."""
    @device.setter
    def device(self, value: str) -> None:
        """Sets the label."""
    def rand(self, size: int, /) -> npt.NDArray[np.float64]:
        """``size`` floats in [0, 1]."""
    def randn(self, size: int, /) -> npt.NDArray[np.float64]:
        """``size`` standard normal deviates."""
    def randint(self, low: int, high: int, size: int, /) -> npt.NDArray[np.int64]:
        """``size`` ints in [low, high). ValueError "low must be less than high"."""
    def manual_seed(self, seed: int, /) -> None:
        """Always raises RuntimeError: there is no seed."""

class TFGenerator:
    """TensorFlow-style draws."""

    def __init__(self, rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    def normal(self, shape: int, mean: float = 0.0, stddev: float = 1.0) -> npt.NDArray[np.float64]:
        """Normal deviates. ValueError "stddev must be > 0"."""
    def uniform(self, shape: int, minval: float = 0.0, maxval: float = 1.0) -> npt.NDArray[np.float64]:
        """Floats between minval and maxval. ValueError "minval must be less than maxval"."""
    def randint(self, shape: int, minval: int, maxval: int, /) -> npt.NDArray[np.int64]:
        """Ints in [minval, maxval). ValueError "minval must be less than maxval"."""
    def truncated_normal(self, shape: int, mean: float = 0.0, stddev: float = 1.0) -> npt.NDArray[np.float64]:
        """Normal deviates redrawn until within two deviations of the mean."""

class JAXGenerator:
    """JAX-style keys and draws."""

    def __init__(self, rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    def key(self) -> int:
        """A 64-bit key from its own kernel entropy read."""
    def keys(self, count: int, /) -> list[int]:
        """``count`` keys."""
    def normal(self, shape: int, mean: float = 0.0, stddev: float = 1.0) -> npt.NDArray[np.float64]:
        """Normal deviates. ValueError "stddev must be > 0"."""
    def uniform(self, shape: int, minval: float = 0.0, maxval: float = 1.0) -> npt.NDArray[np.float64]:
        """Floats between minval and maxval. ValueError "minval must be less than maxval"."""

class CuPyGenerator:
    """CuPy-style draws (float64 arrays whatever ``dtype`` says)."""

    def __init__(self, rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    def random(self, size: int, dtype: str = "float32") -> npt.NDArray[np.float64]:
        """``size`` floats in [0, 1]."""
    def randn(self, size: int, mu: float = 0.0, sigma: float = 1.0, dtype: str = "float32") -> npt.NDArray[np.float64]:
        """Normal deviates. ValueError "sigma must be > 0"."""
    def randint(self, size: int, low: int, high: int, /) -> npt.NDArray[np.int64]:
        """Ints in [low, high). ValueError "low must be less than high"."""

class PandasGenerator:
    """Columns and row orders for pandas."""

    def __init__(self, rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    def series(self, n: int, distribution: str = "uniform", params: str = "") -> npt.NDArray[np.float64]:
        """``n`` values: "uniform", "normal", "exponential" (rate 1) or "poisson" (mean 1)."""
    def shuffle_indices(self, n: int, /) -> list[int]:
        """A random permutation of range(n), for ``df.iloc[...]``."""

class DaskGenerator:
    """Blocks for dask.array.map_blocks."""

    def __init__(self, rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    def block_random(self, block_shape: int, distribution: str = "uniform") -> npt.NDArray[np.float64]:
        """A block of uniform floats in [0, 1], or of standard normals for "normal"."""
