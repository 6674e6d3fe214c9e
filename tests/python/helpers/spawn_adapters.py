"""A TorchGenerator, a GradientNoise and a LatentSampler sent to the two workers of a
multiprocessing Pool, which unpickle them and draw:

    python -m helpers.spawn_adapters spawn|forkserver

Run in a fresh interpreter that runs no other thread. A barrier makes each worker
take one task. Prints one JSON object: the parent's pid and its own draws after the
pool, and for each worker its pid, what the objects arrived with, whether each draw
was counted on the worker's thread generator, and the draws."""

import json
import multiprocessing
import os
import sys
import threading

from ostrel import _c_core

AI, I = _c_core.ai, _c_core.integrations
_barrier = None


def _meet(barrier):
    global _barrier
    _barrier = barrier


def _draws(torch, noise, sampler):
    own = _c_core.get_thread_local_instance()
    counted, values = [], {}
    for key, draw in (
        ("torch", lambda: torch.rand(64)),
        ("noise", lambda: noise.add_noise([0.0] * 64)),
        ("latent", lambda: [x for z in sampler.sample(10) for x in z]),
    ):
        before = own.get_stats().calls
        values[key] = [float(x) for x in draw()]
        counted.append(own.get_stats().calls > before)
    return counted, values


def work(objects):
    torch, noise, sampler = objects
    _barrier.wait(timeout=120)  # both workers hold a task: one each
    arrived = {
        "pid": os.getpid(),
        "device": torch.device,
        "step": noise.get_step(),
        "scale": noise.get_current_scale(),
        "sampler": [sampler.get_latent_dim(), sampler.get_distribution()],
    }
    counted, values = _draws(torch, noise, sampler)
    return {**arrived, "counted": counted, **values}


def main(method):
    assert threading.active_count() == 1, threading.enumerate()
    context = multiprocessing.get_context(method)
    torch = I.TorchGenerator("cuda:1", rng=_c_core.OstrelCore())
    torch.device = "mps"
    noise = AI.GradientNoise(0.5, 0.25)
    for _ in range(3):
        noise.add_noise([0.0])
    sampler = AI.LatentSampler(6, "uniform")
    objects = (torch, noise, sampler)
    with context.Pool(2, initializer=_meet, initargs=(context.Barrier(2),)) as pool:
        workers = pool.map_async(work, [objects, objects]).get(timeout=180)
    _, parent = _draws(*objects)
    print(json.dumps({"pid": os.getpid(), "workers": workers, "parent": parent}))


if __name__ == "__main__":
    main(sys.argv[1])
