"""Every class of the module refuses what it cannot do, with TypeError:

    python -m helpers.instances pickling        # generators and records: pickle protocols 0-5, copy, deepcopy
    python -m helpers.instances uninitialised   # instances made by __new__ alone

Each prints how many refusals it saw and exits non-zero at the first call that
went through instead."""

import copy
import pickle
import sys

from ostrel import _c_core

A, D, AI, I = _c_core.arrays, _c_core.distributions, _c_core.ai, _c_core.integrations


def every_instance():
    """Every class of the module, each as an instance made the ordinary way."""
    return [
        _c_core.OstrelCore(),
        _c_core.OstrelCore().get_stats(),
        AI.AIRandom(),
        AI.AIRandom().augmentation_params(),
        AI.GradientNoise(),
        AI.LatentSampler(2),
        I.TorchGenerator(),
        I.TFGenerator(),
        I.JAXGenerator(),
        I.CuPyGenerator(),
        I.PandasGenerator(),
        I.DaskGenerator(),
        _c_core.get_thread_local_instance(),
        _c_core.AIRandom(),
        _c_core.LatentSampler(3),
    ]


def law_args(name):
    """Valid arguments for a law of the extension's law table: 1.0 per number, [1.0] per vector."""
    return tuple([1.0] if "vector" in p else 1.0 for p in dict(_c_core._laws)[name])


# Valid arguments for each method that takes any, so that only the instance is wrong.
ARGS = {
    "random_batch": (3,),
    "random_uint64_batch": (3,),
    "set_batch_size": (100,),
    "randint": (1, 2),
    "random_bytes": (2,),
    "uniform": (0.0, 1.0),
    "gauss": (0.0, 1.0),
    "choice": ([1],),
    "sample": ([1], 1),
    "shuffle": ([1],),
    "gradient_noise": (2,),
    "latent_vector": (2,),
    "dropout_mask": (2,),
    "mini_batch": (2, 1),
    "exploration_noise": (2,),
    "add_noise": ([0.0],),
    "interpolate": ([0.0, 0.0], [1.0, 1.0]),
    "rand": (2,),
    "randn": (2,),
    "manual_seed": (1,),
    "normal": (2,),
    "truncated_normal": (2,),
    "keys": (2,),
    "series": (2,),
    "shuffle_indices": (2,),
    "block_random": (2,),
    **{name: law_args(name) for name, _ in _c_core._laws},
}
BY_CLASS = {
    ("TorchGenerator", "randint"): (0, 2, 2),
    ("TFGenerator", "randint"): (2, 0, 2),
    ("CuPyGenerator", "randint"): (2, 0, 2),
    ("CuPyGenerator", "random"): (2,),
    ("LatentSampler", "sample"): (2,),
}


def refuses(call):
    try:
        call()
    except TypeError as e:
        return e
    return None


def unpicklable():
    """The generators and the records: the objects that draw pickle (test_pickling.py)."""
    return [
        _c_core.OstrelCore(),
        _c_core.get_thread_local_instance(),
        _c_core.OstrelCore().get_stats(),
        AI.AIRandom().augmentation_params(),
    ]


def pickling():
    instances = unpicklable()
    for obj in instances:
        attempts = [lambda p=p: pickle.dumps(obj, p) for p in range(6)]
        attempts += [lambda: copy.copy(obj), lambda: copy.deepcopy(obj), lambda: type(obj).__mro__[1]()]
        for attempt in attempts:
            if refuses(attempt) is None:
                raise SystemExit(f"no TypeError for {type(obj).__name__}")
    print(len(instances))


def uninitialised():
    refused = 0
    for cls in sorted({type(o) for o in every_instance()}, key=lambda c: c.__name__):
        bare = cls.__new__(cls)
        for name in vars(cls):
            if name.startswith("_"):
                continue

            def use():
                value = getattr(bare, name)  # a property reads here
                if callable(value):
                    value(*BY_CLASS.get((cls.__name__, name), ARGS.get(name, ())))

            error = refuses(use)
            if error is None:
                raise SystemExit(f"{cls.__name__}.{name} ran on an uninitialised instance")
            assert "not initialised" in str(error), (cls, name, error)
            refused += 1
        if "device" in vars(cls) and refuses(lambda: setattr(bare, "device", "cpu")) is not None:
            refused += 1  # a property with a setter
    bare = _c_core.OstrelCore.__new__(_c_core.OstrelCore)
    uses = [
        lambda: D.normal(bare),
        lambda: D.gamma(bare, 1.0),
        lambda: A.random_array_1d(bare, 3),
        lambda: AI.AIRandom(bare),
        lambda: AI.GradientNoise(rng=bare),
        lambda: AI.LatentSampler(2, rng=bare),
        lambda: _c_core.AIRandom(bare),
        lambda: I.TorchGenerator(rng=bare),
        lambda: I.DaskGenerator(bare),
        lambda: _c_core.OstrelCore.random(bare),
    ]
    for use in uses:
        if refuses(use) is None:
            raise SystemExit("a function drew from an uninitialised generator")
        refused += 1
    print(refused)


if __name__ == "__main__":
    {"pickling": pickling, "uninitialised": uninitialised}[sys.argv[1]]()
