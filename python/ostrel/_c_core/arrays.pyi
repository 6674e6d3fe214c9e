"""Array operations"""

import numpy as np
import numpy.typing as npt

from . import OstrelCore

# Empty requests return empty results without checking their parameters.

def random_array_1d(rng: OstrelCore, size: int) -> npt.NDArray[np.float64]:
    """``size`` floats in [0, 1], filled in bulk from one entropy read.

    Parameters
    ----------
    rng : OstrelCore
        The generator to draw from.
    size : int
        >= 0.

    Returns
    -------
    numpy.ndarray
        float64, shape ``(size,)``.

    Examples
    --------
    >>> ostrel.arrays.random_array_1d(ostrel.OstrelCore(), 4).shape
    (4,)
    """

def random_array_2d(rng: OstrelCore, rows: int, cols: int) -> npt.NDArray[np.float64]:
    """A rows x cols array of floats in [0, 1].

    Parameters
    ----------
    rng : OstrelCore
    rows, cols : int
        >= 0.

    Returns
    -------
    numpy.ndarray
        float64, shape ``(rows, cols)``, or ``(0,)`` when empty.

    Examples
    --------
    >>> ostrel.arrays.random_array_2d(ostrel.OstrelCore(), 2, 3).shape
    (2, 3)
    """

def randn_array_1d(rng: OstrelCore, size: int, mu: float = 0.0, sigma: float = 1.0) -> npt.NDArray[np.float64]:
    """``size`` normal deviates.

    Parameters
    ----------
    rng : OstrelCore
    size : int
        >= 0.
    mu : float, default 0.0
    sigma : float, default 1.0
        > 0.

    Returns
    -------
    numpy.ndarray
        float64, shape ``(size,)``.

    Raises
    ------
    ValueError
        "sigma must be > 0".

    Examples
    --------
    >>> x = ostrel.arrays.randn_array_1d(ostrel.OstrelCore(), 10**5, mu=3.0)
    >>> round(float(x.mean()))
    3
    """

def randn_array_2d(
    rng: OstrelCore, rows: int, cols: int, mu: float = 0.0, sigma: float = 1.0
) -> npt.NDArray[np.float64]:
    """A rows x cols array of normal deviates.

    Parameters
    ----------
    rng : OstrelCore
    rows, cols : int
        >= 0.
    mu : float, default 0.0
    sigma : float, default 1.0
        > 0.

    Returns
    -------
    numpy.ndarray
        float64, shape ``(rows, cols)``, or ``(0,)`` when empty.

    Raises
    ------
    ValueError
        "sigma must be > 0".

    Examples
    --------
    >>> ostrel.arrays.randn_array_2d(ostrel.OstrelCore(), 3, 4).shape
    (3, 4)
    """

def randint_array_1d(rng: OstrelCore, size: int, low: int, high: int) -> npt.NDArray[np.int64]:
    """``size`` ints in [low, high], both included.

    Parameters
    ----------
    rng : OstrelCore
    size : int
        >= 0.
    low, high : int
        ``low <= high``.

    Returns
    -------
    numpy.ndarray
        int64, shape ``(size,)``.

    Raises
    ------
    ValueError
        "low must be <= high".

    Examples
    --------
    >>> x = ostrel.arrays.randint_array_1d(ostrel.OstrelCore(), 1000, 1, 6)
    >>> sorted(set(x.tolist()))
    [1, 2, 3, 4, 5, 6]
    """

def randint_array_2d(rng: OstrelCore, rows: int, cols: int, low: int, high: int) -> list[list[int]]:
    """rows lists of cols ints in [low, high], both included.

    Parameters
    ----------
    rng : OstrelCore
    rows, cols : int
        >= 0.
    low, high : int
        ``low <= high``.

    Returns
    -------
    list of list of int
        Lists, not an array.

    Raises
    ------
    ValueError
        "low must be <= high".

    Examples
    --------
    >>> ostrel.arrays.randint_array_2d(ostrel.OstrelCore(), 2, 3, 0, 0)
    [[0, 0, 0], [0, 0, 0]]
    """
