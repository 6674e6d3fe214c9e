"""Typical use of ostrel, checked with mypy --strict against the shipped stubs."""

import numpy as np
import numpy.typing as npt

import ostrel
import ostrel.arrays
from ostrel import ai, integrations
from ostrel.ai import AIRandom
from ostrel.distributions import normal
from ostrel.integrations import PandasGenerator


def draws() -> list[float]:
    g = ostrel.OstrelCore()
    batch: npt.NDArray[np.float64] = g.random_batch(8)
    words: npt.NDArray[np.uint64] = g.random_uint64_batch(4)
    stats: ostrel.Stats = g.get_stats()
    calls: int = stats.calls
    picked: str = ostrel.choice(["a", "b"])
    some: list[int] = ostrel.sample([1, 2, 3], 2)
    raw: bytes = ostrel.random_bytes(4)
    alpha: list[float] = ostrel.dirichlet([1.0, 2.0])
    k: int = ostrel.poisson(lam=3.0)
    grid: npt.NDArray[np.int64] = ostrel.randint_array((2, 3), 0, 9)
    x: float = ostrel.distributions.normal(g, sigma=2.0)
    nested: list[list[int]] = ostrel.arrays.randint_array_2d(g, 2, 2, 0, 1)
    del words, calls, picked, some, raw, k, grid, nested
    return [float(batch[0]), ostrel.random(), ostrel.gauss(0.0, 1.0), x, alpha[0]]


def ml(g: ostrel.OstrelCore) -> int:
    sampler = ai.LatentSampler(4, "uniform", rng=g)
    path: list[npt.NDArray[np.float64]] = sampler.interpolate([0, 0, 0, 0], [1, 1, 1, 1], steps=3)
    noise = ostrel.GradientNoise(initial_scale=0.5)
    step: int = noise.get_step()
    params = ai.AIRandom(g).augmentation_params()
    params.flip_horizontal = True
    mask: npt.NDArray[np.uint8] = ai.AIRandom().dropout_mask(4)
    del mask
    return len(path) + step + len(ai.AIRandom(g).mini_batch(10, 3))


def adapters() -> list[int]:
    torch = integrations.TorchGenerator(device="cpu")
    torch.device = "cuda:0"
    keys: list[int] = integrations.JAXGenerator().keys(2)
    ints: npt.NDArray[np.int64] = torch.randint(0, 10, 3)
    return [*keys, int(ints[0]), *integrations.PandasGenerator().shuffle_indices(3)]


def imports_and_bridges() -> list[float]:
    g = ostrel.OstrelCore()
    x: float = normal(g, mu=1.0)
    mask: npt.NDArray[np.uint8] = AIRandom(g).dropout_mask(4)
    shuffled: list[int] = PandasGenerator().shuffle_indices(3)
    row: npt.NDArray[np.float64] = ostrel.arrays.random_array_1d(g, 3)
    rng: np.random.Generator = ostrel.random.default_rng()
    top: np.random.Generator = ostrel.default_rng(ostrel.BitGenerator())
    u: float = ostrel.random()
    bits = ostrel.BitGenerator()
    words: npt.NDArray[np.uint64] = bits.random_raw(4)
    word: int = bits.random_raw()
    r = ostrel.Random()
    n: int = r.getrandbits(70)
    blob: bytes = r.randbytes(3)
    index: npt.NDArray[np.int64] = ostrel.arange(3)
    del mask, shuffled, word, n, blob, index, top
    return [x, float(row[0]), float(rng.random()), u, float(words[0])]


if __name__ == "__main__":
    print(draws(), ml(ostrel.OstrelCore()), adapters(), imports_and_bridges())
