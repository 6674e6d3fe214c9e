"""Array operations"""

import numpy as np
import numpy.typing as npt

from . import OstrelCore

# Empty requests return empty results without checking their parameters.

def random_array_1d(rng: OstrelCore, size: int) -> npt.NDArray[np.float64]:
    """``size`` floats in [0, 1], filled in bulk from one entropy read."""

def random_array_2d(rng: OstrelCore, rows: int, cols: int) -> npt.NDArray[np.float64]:
    """A rows x cols array of floats in [0, 1] (shape (0,) when empty)."""

def randn_array_1d(rng: OstrelCore, size: int, mu: float = 0.0, sigma: float = 1.0) -> npt.NDArray[np.float64]:
    """``size`` normal deviates. ValueError "sigma must be > 0"."""

def randn_array_2d(
    rng: OstrelCore, rows: int, cols: int, mu: float = 0.0, sigma: float = 1.0
) -> npt.NDArray[np.float64]:
    """A rows x cols array of normal deviates."""

def randint_array_1d(rng: OstrelCore, size: int, low: int, high: int) -> npt.NDArray[np.int64]:
    """``size`` ints in [low, high]. ValueError "low must be <= high"."""

def randint_array_2d(rng: OstrelCore, rows: int, cols: int, low: int, high: int) -> list[list[int]]:
    """rows lists of cols ints in [low, high] (lists, not an array)."""
