"""Framework integrations"""

import numpy as np
import numpy.typing as npt

from . import OstrelCore

# Adapters with the method names of the frameworks' random APIs, each size a count of
# values, returning one-dimensional NumPy arrays; no framework is imported. Each draws
# from ``rng`` or from the constructing thread's own generator, and pickles to a fresh
# adapter on the unpickling thread's.

class TorchGenerator:
    """Draws with PyTorch's names and argument orders, as NumPy arrays (PyTorch is not imported).

    Parameters
    ----------
    device : str, default "cpu"
        A label only.
    rng : OstrelCore, optional
        The generator to draw from (kept alive by the object). Without one, the
        constructing thread's own generator: using the object after that thread has
        finished raises ``RuntimeError``.

    Examples
    --------
    >>> t = ostrel.integrations.TorchGenerator()
    >>> t.randn(3).shape, t.device
    ((3,), 'cpu')
    """

    def __init__(self, device: str = "cpu", rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    @property
    def device(self) -> str:
        """A label only: results are always NumPy arrays in memory."""
    @device.setter
    def device(self, value: str) -> None: ...
    def rand(self, size: int, /) -> npt.NDArray[np.float64]:
        """Floats in [0, 1], as ``torch.rand``.

        Parameters
        ----------
        size : int

        Returns
        -------
        numpy.ndarray
            float64, shape ``(size,)``.

        Examples
        --------
        >>> ostrel.integrations.TorchGenerator().rand(2)
        array([..., ...])
        """
    def randn(self, size: int, /) -> npt.NDArray[np.float64]:
        """Standard normal deviates, as ``torch.randn``.

        Parameters
        ----------
        size : int

        Returns
        -------
        numpy.ndarray
            float64, shape ``(size,)``.

        Examples
        --------
        >>> ostrel.integrations.TorchGenerator().randn(5).shape
        (5,)
        """
    def randint(self, low: int, high: int, size: int, /) -> npt.NDArray[np.int64]:
        """Ints in [low, high), as ``torch.randint(low, high, size)``.

        Parameters
        ----------
        low, high : int
            ``low < high``.
        size : int

        Returns
        -------
        numpy.ndarray
            int64, shape ``(size,)``.

        Raises
        ------
        ValueError
            "low must be less than high".

        Examples
        --------
        >>> ostrel.integrations.TorchGenerator().randint(0, 1, 3)
        array([0, 0, 0])
        """
    def manual_seed(self, seed: int, /) -> None:
        """Refuses, as there is no seed.

        Parameters
        ----------
        seed : int
            Ignored.

        Raises
        ------
        RuntimeError
            Always (see Seeds and reproducibility).

        Examples
        --------
        >>> ostrel.integrations.TorchGenerator().manual_seed(42)
        Traceback (most recent call last):
        RuntimeError: ...
        """

class TFGenerator:
    """Draws with TensorFlow's names and argument orders, as NumPy arrays.

    Parameters
    ----------
    rng : OstrelCore, optional
        As for ``TorchGenerator``.

    Examples
    --------
    >>> ostrel.integrations.TFGenerator().uniform(3, minval=2.0, maxval=3.0).shape
    (3,)
    """

    def __init__(self, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def normal(self, shape: int, mean: float = 0.0, stddev: float = 1.0) -> npt.NDArray[np.float64]:
        """Normal deviates, as ``tf.random.normal``.

        Parameters
        ----------
        shape : int
        mean : float, default 0.0
        stddev : float, default 1.0
            > 0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "stddev must be > 0".

        Examples
        --------
        >>> round(float(ostrel.integrations.TFGenerator().normal(10**5, mean=4.0).mean()))
        4
        """
    def uniform(self, shape: int, minval: float = 0.0, maxval: float = 1.0) -> npt.NDArray[np.float64]:
        """Floats between minval and maxval, as ``tf.random.uniform``.

        Parameters
        ----------
        shape : int
        minval, maxval : float
            ``minval < maxval``; defaults 0.0 and 1.0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "minval must be less than maxval".

        Examples
        --------
        >>> x = ostrel.integrations.TFGenerator().uniform(100, minval=-1.0, maxval=1.0)
        >>> bool((abs(x) <= 1).all())
        True
        """
    def randint(self, shape: int, minval: int, maxval: int, /) -> npt.NDArray[np.int64]:
        """Ints in [minval, maxval), as ``tf.random.uniform`` with an integer dtype.

        Parameters
        ----------
        shape : int
        minval, maxval : int
            ``minval < maxval``.

        Returns
        -------
        numpy.ndarray
            int64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "minval must be less than maxval".

        Examples
        --------
        >>> ostrel.integrations.TFGenerator().randint(2, 7, 8)
        array([7, 7])
        """
    def truncated_normal(self, shape: int, mean: float = 0.0, stddev: float = 1.0) -> npt.NDArray[np.float64]:
        """Normal deviates redrawn until within two deviations of the mean, as
        ``tf.random.truncated_normal``.

        Parameters
        ----------
        shape : int
        mean : float, default 0.0
        stddev : float, default 1.0
            > 0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "stddev must be > 0".

        Examples
        --------
        >>> x = ostrel.integrations.TFGenerator().truncated_normal(1000)
        >>> bool((abs(x) <= 2).all())
        True
        """

class JAXGenerator:
    """Keys and draws with JAX's names, as Python ints and NumPy arrays.

    Parameters
    ----------
    rng : OstrelCore, optional
        As for ``TorchGenerator``.

    Examples
    --------
    >>> len(ostrel.integrations.JAXGenerator().keys(3))
    3
    """

    def __init__(self, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def key(self) -> int:
        """A 64-bit key, from its own kernel entropy read.

        Returns
        -------
        int
            In [0, 2**64).

        Examples
        --------
        >>> 0 <= ostrel.integrations.JAXGenerator().key() < 2**64
        True
        """
    def keys(self, count: int, /) -> list[int]:
        """``count`` keys.

        Parameters
        ----------
        count : int

        Returns
        -------
        list of int

        Examples
        --------
        >>> len(set(ostrel.integrations.JAXGenerator().keys(4)))
        4
        """
    def normal(self, shape: int, mean: float = 0.0, stddev: float = 1.0) -> npt.NDArray[np.float64]:
        """Normal deviates.

        Parameters
        ----------
        shape : int
        mean : float, default 0.0
        stddev : float, default 1.0
            > 0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "stddev must be > 0".

        Examples
        --------
        >>> ostrel.integrations.JAXGenerator().normal(3).shape
        (3,)
        """
    def uniform(self, shape: int, minval: float = 0.0, maxval: float = 1.0) -> npt.NDArray[np.float64]:
        """Floats between minval and maxval.

        Parameters
        ----------
        shape : int
        minval, maxval : float
            ``minval < maxval``; defaults 0.0 and 1.0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "minval must be less than maxval".

        Examples
        --------
        >>> ostrel.integrations.JAXGenerator().uniform(3).shape
        (3,)
        """

class CuPyGenerator:
    """Draws with CuPy's names, as NumPy float64 arrays in memory, whatever ``dtype``
    says (no GPU is used).

    Parameters
    ----------
    rng : OstrelCore, optional
        As for ``TorchGenerator``.

    Examples
    --------
    >>> ostrel.integrations.CuPyGenerator().random(3).dtype
    dtype('float64')
    """

    def __init__(self, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def random(self, size: int, dtype: str = "float32") -> npt.NDArray[np.float64]:
        """Floats in [0, 1].

        Parameters
        ----------
        size : int
        dtype : str, default "float32"
            Ignored: the result is float64.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(size,)``.

        Examples
        --------
        >>> ostrel.integrations.CuPyGenerator().random(2)
        array([..., ...])
        """
    def randn(self, size: int, mu: float = 0.0, sigma: float = 1.0, dtype: str = "float32") -> npt.NDArray[np.float64]:
        """Normal deviates.

        Parameters
        ----------
        size : int
        mu : float, default 0.0
        sigma : float, default 1.0
            > 0.
        dtype : str, default "float32"
            Ignored: the result is float64.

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
        >>> ostrel.integrations.CuPyGenerator().randn(4).shape
        (4,)
        """
    def randint(self, size: int, low: int, high: int, /) -> npt.NDArray[np.int64]:
        """Ints in [low, high).

        Parameters
        ----------
        size : int
        low, high : int
            ``low < high``.

        Returns
        -------
        numpy.ndarray
            int64, shape ``(size,)``.

        Raises
        ------
        ValueError
            "low must be less than high".

        Examples
        --------
        >>> ostrel.integrations.CuPyGenerator().randint(3, 5, 6)
        array([5, 5, 5])
        """

class PandasGenerator:
    """Columns and row orders for pandas (pandas is not imported).

    Parameters
    ----------
    rng : OstrelCore, optional
        As for ``TorchGenerator``.

    Examples
    --------
    >>> sorted(ostrel.integrations.PandasGenerator().shuffle_indices(5))
    [0, 1, 2, 3, 4]
    """

    def __init__(self, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def series(self, n: int, distribution: str = "uniform", params: str = "") -> npt.NDArray[np.float64]:
        """Values for a column.

        Parameters
        ----------
        n : int
        distribution : {"uniform", "normal", "exponential", "poisson"}, default "uniform"
            Uniform on [0, 1], standard normal, exponential with rate 1, or Poisson with mean 1.
        params : str, default ""
            Unused.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(n,)``.

        Examples
        --------
        >>> ostrel.integrations.PandasGenerator().series(3, "normal").shape
        (3,)
        """
    def shuffle_indices(self, n: int, /) -> list[int]:
        """A random permutation of ``range(n)``, for ``df.iloc[...]``.

        Parameters
        ----------
        n : int

        Returns
        -------
        list of int

        Examples
        --------
        >>> sorted(ostrel.integrations.PandasGenerator().shuffle_indices(3))
        [0, 1, 2]
        """

class DaskGenerator:
    """Blocks for ``dask.array.map_blocks`` (Dask is not imported).

    Parameters
    ----------
    rng : OstrelCore, optional
        As for ``TorchGenerator``.

    Examples
    --------
    >>> ostrel.integrations.DaskGenerator().block_random(4).shape
    (4,)
    """

    def __init__(self, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def block_random(self, block_shape: int, distribution: str = "uniform") -> npt.NDArray[np.float64]:
        """A block of draws.

        Parameters
        ----------
        block_shape : int
            How many values.
        distribution : {"uniform", "normal"}, default "uniform"
            Floats in [0, 1], or standard normal deviates.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(block_shape,)``.

        Examples
        --------
        >>> ostrel.integrations.DaskGenerator().block_random(3, "normal").shape
        (3,)
        """
