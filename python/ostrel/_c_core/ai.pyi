"""AI/ML randomness features"""

import numpy as np
import numpy.typing as npt

from . import OstrelCore

class AIRandom:
    """Randomness for training code: noise, latent vectors, dropout masks,
    augmentation parameters, mini-batches.

    Parameters
    ----------
    rng : OstrelCore, optional
        The generator to draw from (kept alive by the object). Without one, the
        constructing thread's own generator: using the object after that thread has
        finished raises ``RuntimeError``.

    Examples
    --------
    >>> r = ostrel.ai.AIRandom(rng=ostrel.OstrelCore())
    >>> r.dropout_mask(8, keep_prob=1.0)
    array([1, 1, 1, 1, 1, 1, 1, 1], dtype=uint8)
    """

    def __init__(self, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def gradient_noise(self, shape: int, scale: float = 0.1) -> npt.NDArray[np.float64]:
        """Gaussian noise for gradients.

        Parameters
        ----------
        shape : int
            How many values.
        scale : float, default 0.1
            The standard deviation, > 0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(shape,)``.

        Raises
        ------
        ValueError
            "scale must be > 0".

        Examples
        --------
        >>> noise = ostrel.ai.AIRandom().gradient_noise(10**5, scale=0.1)
        >>> round(float(noise.std()), 2)
        0.1
        """
    def latent_vector(self, dim: int, distribution: str = "normal") -> npt.NDArray[np.float64]:
        """A latent vector.

        Parameters
        ----------
        dim : int
            > 0.
        distribution : {"normal", "uniform"}, default "normal"
            Standard normal, or uniform on [-1, 1].

        Returns
        -------
        numpy.ndarray
            float64, shape ``(dim,)``.

        Raises
        ------
        ValueError
            "dimension must be > 0", "distribution must be 'normal' or 'uniform'".

        Examples
        --------
        >>> z = ostrel.ai.AIRandom().latent_vector(16, "uniform")
        >>> z.shape, bool((abs(z) <= 1).all())
        ((16,), True)
        """
    def dropout_mask(self, size: int, keep_prob: float = 0.5) -> npt.NDArray[np.uint8]:
        """A dropout mask: 1 (keep) with probability ``keep_prob``, else 0.

        Parameters
        ----------
        size : int
        keep_prob : float, default 0.5
            In [0, 1].

        Returns
        -------
        numpy.ndarray
            uint8, shape ``(size,)``.

        Raises
        ------
        ValueError
            "keep_prob must be between 0 and 1".

        Examples
        --------
        >>> ostrel.ai.AIRandom().dropout_mask(4, keep_prob=0.0)
        array([0, 0, 0, 0], dtype=uint8)
        """
    def augmentation_params(self) -> AugmentationParams:
        """Image-augmentation parameters: rotation in [-30, 30] degrees, scale and
        contrast in [0.8, 1.2], brightness in [0.7, 1.3], each flip with probability 1/2.

        Returns
        -------
        AugmentationParams

        Examples
        --------
        >>> p = ostrel.ai.AIRandom().augmentation_params()
        >>> -30 <= p.rotation <= 30, 0.8 <= p.scale <= 1.2
        (True, True)
        """
    def mini_batch(self, dataset_size: int, batch_size: int, /) -> list[int]:
        """Distinct indices of a dataset, in random order.

        Parameters
        ----------
        dataset_size : int
        batch_size : int
            At most ``dataset_size``.

        Returns
        -------
        list of int
            ``batch_size`` distinct indices of [0, dataset_size).

        Raises
        ------
        ValueError
            "batch_size cannot exceed dataset_size".

        Examples
        --------
        >>> batch = ostrel.ai.AIRandom().mini_batch(60000, 32)
        >>> len(set(batch)), all(0 <= i < 60000 for i in batch)
        (32, True)
        """
    def exploration_noise(self, action_dim: int, scale: float = 0.2) -> npt.NDArray[np.float64]:
        """Gaussian noise for actions (as ``gradient_noise``).

        Parameters
        ----------
        action_dim : int
        scale : float, default 0.2
            > 0.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(action_dim,)``.

        Raises
        ------
        ValueError
            "scale must be > 0".

        Examples
        --------
        >>> ostrel.ai.AIRandom().exploration_noise(4).shape
        (4,)
        """

class AugmentationParams:
    """Image-augmentation parameters drawn by ``AIRandom.augmentation_params`` (it has
    no constructor of its own).

    Examples
    --------
    >>> p = ostrel.ai.AIRandom().augmentation_params()
    >>> type(p.flip_horizontal), type(p.brightness)
    (<class 'bool'>, <class 'float'>)
    """

    rotation: float
    scale: float
    brightness: float
    contrast: float
    flip_horizontal: bool
    flip_vertical: bool

class GradientNoise:
    """Gaussian noise with a decaying scale, ``initial_scale * decay**step``: each
    ``add_noise`` adds noise to a copy of the gradients and advances the step. Once
    the scale has decayed to 0 the gradients come back unchanged.

    Parameters
    ----------
    initial_scale : float, default 0.01
        > 0.
    decay : float, default 0.99
        In [0, 1].
    rng : OstrelCore, optional
        As for ``AIRandom``.

    Raises
    ------
    ValueError
        "initial_scale must be > 0", "decay must be between 0 and 1".

    Examples
    --------
    >>> noise = ostrel.ai.GradientNoise(initial_scale=0.1, decay=0.5)
    >>> noisy = noise.add_noise(np.zeros(3))
    >>> noise.get_step(), noise.get_current_scale()
    (1, 0.05)
    """

    def __init__(self, initial_scale: float = 0.01, decay: float = 0.99, rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def add_noise(self, gradients: npt.ArrayLike, /) -> npt.NDArray[np.float64]:
        """The gradients plus Gaussian noise of the current scale; advances the step.

        Parameters
        ----------
        gradients : array_like
            Any array-like, flattened (None is a ``TypeError``).

        Returns
        -------
        numpy.ndarray
            float64, flat.

        Examples
        --------
        >>> ostrel.ai.GradientNoise().add_noise([[0.0, 0.0], [0.0, 0.0]]).shape
        (4,)
        """
    def reset(self) -> None:
        """Back to step 0.

        Examples
        --------
        >>> noise = ostrel.ai.GradientNoise()
        >>> _ = noise.add_noise([0.0])
        >>> noise.reset()
        >>> noise.get_step()
        0
        """
    def get_step(self) -> int:
        """Calls of ``add_noise`` since creation or ``reset``.

        Returns
        -------
        int

        Examples
        --------
        >>> ostrel.ai.GradientNoise().get_step()
        0
        """
    def get_current_scale(self) -> float:
        """The deviation the next ``add_noise`` uses.

        Returns
        -------
        float

        Examples
        --------
        >>> ostrel.ai.GradientNoise(initial_scale=0.5).get_current_scale()
        0.5
        """

class LatentSampler:
    """Points of a latent space (standard normal, or uniform on [-1, 1]) and straight
    paths between two of them.

    Parameters
    ----------
    latent_dim : int
        > 0.
    distribution : {"normal", "uniform"}, default "normal"
    rng : OstrelCore, optional
        As for ``AIRandom``.

    Raises
    ------
    ValueError
        "latent_dim must be > 0", "distribution must be 'normal' or 'uniform'".

    Examples
    --------
    >>> sampler = ostrel.ai.LatentSampler(128)
    >>> z1, z2 = sampler.sample(2)
    >>> len(sampler.interpolate(z1, z2, steps=10))
    10
    """

    def __init__(self, latent_dim: int, distribution: str = "normal", rng: OstrelCore | None = None) -> None: ...
    def __dask_tokenize__(self) -> tuple[str, str]: ...
    def sample(self, n: int = 1) -> list[npt.NDArray[np.float64]]:
        """``n`` latent points.

        Parameters
        ----------
        n : int, default 1

        Returns
        -------
        list of numpy.ndarray
            Each float64, shape ``(latent_dim,)``.

        Examples
        --------
        >>> [z.shape for z in ostrel.ai.LatentSampler(4).sample(2)]
        [(4,), (4,)]
        """
    def sample_one(self) -> npt.NDArray[np.float64]:
        """One latent point.

        Returns
        -------
        numpy.ndarray
            float64, shape ``(latent_dim,)``.

        Examples
        --------
        >>> ostrel.ai.LatentSampler(3, "uniform").sample_one()
        array([..., ..., ...])
        """
    def interpolate(self, z1: npt.ArrayLike, z2: npt.ArrayLike, steps: int = 10) -> list[npt.NDArray[np.float64]]:
        """Evenly spaced points from z1 to z2, both included (no randomness).

        Parameters
        ----------
        z1, z2 : array_like
            Points of ``latent_dim`` values.
        steps : int, default 10
            At least 2.

        Returns
        -------
        list of numpy.ndarray

        Raises
        ------
        ValueError
            "vector dimensions must match latent_dim", "steps must be at least 2".

        Examples
        --------
        >>> ostrel.ai.LatentSampler(2).interpolate([0.0, 0.0], [1.0, 2.0], steps=3)
        [array([0., 0.]), array([0.5, 1. ]), array([1., 2.])]
        """
    def get_latent_dim(self) -> int:
        """The dimension of the points.

        Returns
        -------
        int

        Examples
        --------
        >>> ostrel.ai.LatentSampler(7).get_latent_dim()
        7
        """
    def get_distribution(self) -> str:
        """The distribution of the points.

        Returns
        -------
        str
            "normal" or "uniform".

        Examples
        --------
        >>> ostrel.ai.LatentSampler(7, "uniform").get_distribution()
        'uniform'
        """
