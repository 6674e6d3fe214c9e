"""Ctrl-C in long calls: a real SIGINT 0.3 s into each call, sent by another
process (a thread of this one could not run: the call holds the interpreter
lock). Prints each call's name and either the seconds it ran on after the
signal or "finished"; the generator must stay usable after each.

    python -m helpers.ctrl_c
"""

import os
import subprocess
import time

import numpy as np

import ostrel
from ostrel import _c_core

A, AI, I = _c_core.arrays, _c_core.ai, _c_core.integrations


def main():
    g = _c_core.OstrelCore()
    doubles = np.empty(3 * 10**8)
    items = np.arange(10**8, dtype=np.int32)
    # Each sized to run for 1 s at least on one core.
    calls = {
        "random_batch": lambda: g.random_batch(3 * 10**8),
        "random_uint64_batch": lambda: g.random_uint64_batch(3 * 10**8),
        "random_bytes": lambda: _c_core.random_bytes(10**9),
        "randn_array": lambda: _c_core.randn_array((10**8,)),
        "randint_array_2d": lambda: A.randint_array_2d(g, 10**4, 10**4, 0, 9),
        "torch.randn": lambda: I.TorchGenerator(rng=g).randn(10**8),
        "pandas.shuffle_indices": lambda: I.PandasGenerator(g).shuffle_indices(3 * 10**7),
        "latent.sample": lambda: AI.LatentSampler(10, rng=g).sample(10**7),
        "BitGenerator.random_raw": lambda: ostrel.BitGenerator().random_raw(3 * 10**8),
        # Nothing stored: the stream alone, at well under a nanosecond a word with AES.
        "BitGenerator.random_raw(output=False)": lambda: ostrel.BitGenerator().random_raw(3 * 10**10, output=False),
        "Random.randbytes": lambda: ostrel.Random().randbytes(8 * 3 * 10**8),
        "Random.getrandbits": lambda: ostrel.Random().getrandbits(64 * 3 * 10**8),
        "fill_words": lambda: ostrel._bridges.fill_words(np.empty(3 * 10**8, np.uint64)),
        "Generator.random": lambda: ostrel.Generator().random(out=doubles),
        "Generator.standard_normal": lambda: ostrel.Generator().standard_normal(out=doubles),
        "Generator.exponential": lambda: ostrel.Generator().exponential(2.0, size=3 * 10**8),
        "Generator.integers": lambda: ostrel.Generator().integers(0, 10, size=3 * 10**8, dtype=np.int8),
        "Generator.bytes": lambda: ostrel.Generator().bytes(8 * 3 * 10**8),
        "Generator.shuffle": lambda: ostrel.Generator().shuffle(items),
        "Generator.permutation": lambda: ostrel.Generator().permutation(10**8),
        "Generator.choice": lambda: ostrel.Generator().choice(10**12, 2 * 10**7, replace=False),
        "Generator.multinomial": lambda: ostrel.Generator().multinomial(10**6, [0.25] * 4, 10**7),
        "Generator.multivariate_hypergeometric": lambda: ostrel.Generator().multivariate_hypergeometric(
            [10**6] * 50, 48, 10**6
        ),
    }
    for name, call in calls.items():
        killer = subprocess.Popen(["sh", "-c", f"sleep 0.3; kill -INT {os.getpid()}"])
        sent = time.monotonic() + 0.3
        try:
            call()
            print(name, "finished")
        except KeyboardInterrupt:
            print(name, round(time.monotonic() - sent, 3))
        killer.wait()
        assert 0.0 <= g.random() <= 1.0 and len(g.random_batch(5)) == 5  # still usable
        assert (np.bincount(items, minlength=len(items)) == 1).all()  # cut short, still the same items


if __name__ == "__main__":
    main()
