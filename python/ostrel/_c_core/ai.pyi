"""AI/ML randomness features"""

import numpy as np
import numpy.typing as npt

from . import OstrelCore

class AIRandom:
    """Randomness for training code: noise, latent vectors, dropout masks,
    augmentation parameters, mini-batches. Draws from ``rng``, or from the
    constructing thread's own generator (refused after that thread has finished)."""

    def __init__(self, rng: OstrelCore | None = None) -> None:
        """Draws from ``rng``, or from the constructing thread's own generator when it is None."""
    def gradient_noise(self, shape: int, scale: float = 0.1) -> npt.NDArray[np.float64]:
        """``shape`` normal deviates with deviation ``scale``. ValueError "scale must be > 0"."""
    def latent_vector(self, dim: int, distribution: str = "normal") -> npt.NDArray[np.float64]:
        """A latent vector: standard normal, or uniform on [-1, 1] for "uniform".
        ValueError "dimension must be > 0", "distribution must be 'normal' or 'uniform'"."""
    def dropout_mask(self, size: int, keep_prob: float = 0.5) -> npt.NDArray[np.uint8]:
        """1 (keep) with probability ``keep_prob``, else 0.
        ValueError "keep_prob must be between 0 and 1"."""
    def augmentation_params(self) -> AugmentationParams:
        """Rotation in [-30, 30] degrees, scale and contrast in [0.8, 1.2], brightness in
        [0.7, 1.3], each flip with probability 1/2."""
    def mini_batch(self, dataset_size: int, batch_size: int, /) -> list[int]:
        """``batch_size`` distinct indices of [0, dataset_size).
        ValueError "batch_size cannot exceed dataset_size"."""
    def exploration_noise(self, action_dim: int, scale: float = 0.2) -> npt.NDArray[np.float64]:
        """``action_dim`` normal deviates with deviation ``scale`` (as gradient_noise)."""

class AugmentationParams:
    """Image-augmentation parameters drawn by ``AIRandom.augmentation_params``."""

    rotation: float
    scale: float
    brightness: float
    contrast: float
    flip_horizontal: bool
    flip_vertical: bool

class GradientNoise:
    """Gaussian noise with a decaying scale, initial_scale * decay**step: each
    ``add_noise`` adds noise to a copy of the gradients and advances the step.
    Once the scale has decayed to 0 the gradients come back unchanged."""

    def __init__(self, initial_scale: float = 0.01, decay: float = 0.99, rng: OstrelCore | None = None) -> None:
        """ValueError "initial_scale must be > 0", "decay must be between 0 and 1"."""
    def add_noise(self, gradients: npt.ArrayLike, /) -> npt.NDArray[np.float64]:
        """The gradients (any array-like, flattened; None is a TypeError) plus noise."""
    def reset(self) -> None:
        """Back to step 0."""
    def get_step(self) -> int:
        """Calls of add_noise since creation or reset."""
    def get_current_scale(self) -> float:
        """The deviation the next add_noise will use."""

class LatentSampler:
    """Points of a latent space (standard normal or uniform on [-1, 1]) and straight
    paths between two of them."""

    def __init__(self, latent_dim: int, distribution: str = "normal", rng: OstrelCore | None = None) -> None:
        """ValueError "latent_dim must be > 0", "distribution must be 'normal' or 'uniform'"."""
    def sample(self, n: int = 1) -> list[npt.NDArray[np.float64]]:
        """``n`` latent points."""
    def sample_one(self) -> npt.NDArray[np.float64]:
        """One latent point."""
    def interpolate(self, z1: npt.ArrayLike, z2: npt.ArrayLike, steps: int = 10) -> list[npt.NDArray[np.float64]]:
        """``steps`` evenly spaced points from z1 to z2, both included (no randomness).
        ValueError "vector dimensions must match latent_dim", "steps must be at least 2"."""
    def get_latent_dim(self) -> int:
        """The dimension of the points."""
    def get_distribution(self) -> str:
        """ "normal" or "uniform"."""
