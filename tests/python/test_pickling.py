"""Pickles and copies of the adapters and the ai objects: fresh objects of the same
class with the same parameters and place in their schedule, drawing from the
generator of where they are unpickled and never carrying their original's; across
processes in multiprocessing's workers (spawn, forkserver) and torch's DataLoader."""

import copy
import importlib.util
import json
import pickle

import numpy as np
import pytest

from conftest import run_helper, run_python
from ostrel import _c_core

AI, I = _c_core.ai, _c_core.integrations


def _torch(rng):
    t = I.TorchGenerator("cuda:1", rng=rng)
    t.device = "mps"  # the place a device name is kept after set_device
    return t


def _jax(rng):
    j = I.JAXGenerator(rng)
    j.keys(5)
    return j


def _noise(rng):
    n = AI.GradientNoise(0.5, 0.25, rng)
    for _ in range(3):
        n.add_noise([0.0])
    return n


# name: (make(rng) with parameters and a place of its own, what a user can read of
# them, a draw). Each draw has at least 64 random bits: two equal ones by chance
# have p <= 2^-64.
OBJECTS = {
    "TorchGenerator": (_torch, lambda t: t.device, lambda t: t.rand(2)),
    "TFGenerator": (I.TFGenerator, lambda _: None, lambda t: t.uniform(2)),
    "JAXGenerator": (_jax, lambda _: None, lambda j: j.key()),
    "CuPyGenerator": (I.CuPyGenerator, lambda _: None, lambda c: c.random(2)),
    "PandasGenerator": (I.PandasGenerator, lambda _: None, lambda p: p.series(2)),
    "DaskGenerator": (I.DaskGenerator, lambda _: None, lambda d: d.block_random(2)),
    "AIRandom": (AI.AIRandom, lambda _: None, lambda a: a.dropout_mask(64)),
    "GradientNoise": (_noise, lambda n: (n.get_step(), n.get_current_scale()), lambda n: n.add_noise([0.0, 0.0])),
    "LatentSampler": (
        lambda rng: AI.LatentSampler(6, "uniform", rng),
        lambda s: (s.get_latent_dim(), s.get_distribution()),
        lambda s: s.sample_one(),
    ),
}
# The states without their Dask token: the generator to come back on, the parameters.
STATES = {
    "TorchGenerator": ("thread", "mps"),
    "JAXGenerator": ("thread", 5),
    "GradientNoise": ("thread", 0.5, 0.25, 3),
    "LatentSampler": ("thread", 6, "uniform"),
}
TRIPS = {
    **{f"pickle{p}": (lambda obj, p=p: pickle.loads(pickle.dumps(obj, p))) for p in range(pickle.HIGHEST_PROTOCOL + 1)},
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


def _same(a, b):
    return bool(np.array_equal(a, b))


def _untokened(obj):
    state = obj.__getstate__()
    return (state[0], *state[2:])


@pytest.mark.parametrize("trip", TRIPS.values(), ids=TRIPS.keys())
@pytest.mark.parametrize("name", OBJECTS)
@pytest.mark.parametrize("explicit", [False, True], ids=["rng=None", "rng=g"])
def test_round_trips_keep_parameters_and_place_and_draw_anew(name, trip, explicit):
    make, readable, draw = OBJECTS[name]
    g = _c_core.OstrelCore()
    obj = make(g if explicit else None)
    twin = trip(obj)
    assert type(twin) is type(obj) and twin is not obj
    assert readable(twin) == readable(obj)
    # An object on a caller's generator comes back on the thread's, as one built without.
    assert _untokened(twin) == _untokened(obj) == STATES.get(name, ("thread",))
    assert twin.__getstate__()[1] != obj.__getstate__()[1]  # a Dask token of its own
    # The twin goes on from the same place: after one draw each, still the same place.
    assert not _same(draw(twin), draw(obj))
    assert readable(twin) == readable(obj) and _untokened(twin) == _untokened(obj)


@pytest.mark.parametrize("name", OBJECTS)
def test_copies_of_an_object_on_a_callers_generator_leave_that_generator_alone(name):
    make, _, draw = OBJECTS[name]
    g = _c_core.OstrelCore()
    own = _c_core.get_thread_local_instance()
    twins = [copy.copy(make(g)), pickle.loads(pickle.dumps(make(g)))]
    before, own_before = g.get_stats().calls, own.get_stats().calls
    for twin in twins:
        draw(twin)
    assert g.get_stats().calls == before and own.get_stats().calls > own_before


@pytest.mark.parametrize(
    ("make", "draw"),
    [
        (lambda: _c_core.AIRandom(), lambda a: a.dropout_mask(8)),
        (lambda: _c_core.GradientNoise(0.5, 0.5), lambda n: n.add_noise([0.0])),
        (lambda: _c_core.LatentSampler(3, "uniform"), lambda s: s.sample(2)),
    ],
)
def test_objects_of_the_module_factories_come_back_on_the_module_generator(make, draw):
    own = _c_core.get_thread_local_instance()
    for twin in (copy.deepcopy(make()), pickle.loads(pickle.dumps(make(), 0)), pickle.loads(pickle.dumps(make()))):
        assert twin.__getstate__()[0] == "module"
        before = own.get_stats().calls
        draw(twin)
        assert own.get_stats().calls == before


def test_unpickled_objects_draw_from_the_unpickling_threads_generator():
    # In a fresh interpreter, so that this one runs no thread a later fork could meet.
    out = run_python("""
        import pickle, threading
        from ostrel import _c_core
        AI, I = _c_core.ai, _c_core.integrations
        g = _c_core.OstrelCore()
        sent = pickle.dumps([I.TorchGenerator(rng=g), AI.GradientNoise(rng=g), I.JAXGenerator(),
                             AI.LatentSampler(2), _c_core.AIRandom(g), _c_core.LatentSampler(2)])
        mine = _c_core.get_thread_local_instance()
        box = {}
        def receive():
            objs = pickle.loads(sent)
            own = _c_core.get_thread_local_instance()
            draws = [lambda: objs[0].rand(3), lambda: objs[1].add_noise([0.0]), lambda: objs[2].key(),
                     lambda: objs[3].sample_one(), lambda: objs[4].gradient_noise(2)]
            for draw in draws:
                before = own.get_stats().calls
                draw()
                box.setdefault("counted", []).append(own.get_stats().calls > before)
            before = own.get_stats().calls
            objs[5].sample_one()  # a factory's object: on the module generator
            box["module"] = own.get_stats().calls == before
            box["objs"] = objs
        before = (g.get_stats().calls, mine.get_stats().calls)
        t = threading.Thread(target=receive); t.start(); t.join()
        print(box["counted"] == [True] * 5, box["module"], (g.get_stats().calls, mine.get_stats().calls) == before)
        # The receiving thread has exited: its generator with it.
        for obj in box["objs"][:5]:
            try:
                pickle.dumps(obj)
            except RuntimeError:
                print("refused")
        print(box["objs"][5].sample_one().shape)
        """)
    assert out.split() == ["True", "True", "True", *["refused"] * 5, "(2,)"], out


@pytest.mark.parametrize(
    ("cls", "state", "error", "message"),
    [
        (I.TorchGenerator, ("process", "", "cpu"), ValueError, "is 'thread' or 'module', not 'process'"),
        (I.TorchGenerator, ("thread", ""), TypeError, "incompatible"),
        (I.TorchGenerator, ("thread", "", 1), TypeError, "incompatible"),
        (I.TorchGenerator, ("thread", None, "cpu"), TypeError, "incompatible"),
        (I.TFGenerator, None, TypeError, "incompatible"),
        (I.JAXGenerator, ("thread", "", -1), TypeError, "incompatible"),
        (I.JAXGenerator, ("thread", "", 2**64), TypeError, "incompatible"),
        (AI.GradientNoise, ("thread", "", 0.01, 1.5, 0), ValueError, "decay must be between 0 and 1"),
        (AI.GradientNoise, ("thread", "", 0.0, 0.5, 0), ValueError, "initial_scale must be > 0"),
        (AI.GradientNoise, ("thread", "", 0.01, 0.5, 1.0), TypeError, "incompatible"),
        (AI.LatentSampler, ("thread", "", 0, "normal"), ValueError, "latent_dim must be > 0"),
        (AI.LatentSampler, ("thread", "", 2, "Normal"), ValueError, "distribution must be 'normal' or 'uniform'"),
    ],
)
def test_a_state_that_does_not_describe_an_object_is_refused(cls, state, error, message):
    bare = cls.__new__(cls)
    with pytest.raises(error, match=message):
        bare.__setstate__(state)
    with pytest.raises(TypeError, match="not initialised"):
        bare.__getstate__()  # still nothing inside


def test_uninitialised_instances_refuse_to_pickle_and_live_ones_keep_their_state():
    bare = I.TorchGenerator.__new__(I.TorchGenerator)
    for attempt in (pickle.dumps, lambda b: pickle.dumps(b, 0), copy.copy, lambda b: b.__dask_tokenize__()):
        with pytest.raises(TypeError, match="not initialised"):
            attempt(bare)
    t = I.TorchGenerator("a")
    t.__setstate__(("thread", "", "b"))  # a constructed object is not rebuilt
    assert t.device == "a"


class Holder:
    """A user's object with no Dask token of its own: Dask tokenizes it by pickling it."""

    def __init__(self, obj):
        self.obj = obj


@pytest.mark.parametrize("name", OBJECTS)
def test_each_object_has_a_dask_token_of_its_own(name):
    pytest.importorskip("dask")
    from dask.base import tokenize

    make = OBJECTS[name][0]
    first, second = make(None), make(None)
    assert tokenize(first) == tokenize(first) != tokenize(second)
    assert tokenize(copy.copy(first)) != tokenize(first)
    assert tokenize(Holder(first)) == tokenize(Holder(first)) != tokenize(Holder(second))


def test_two_dask_generators_are_two_dask_arrays():
    dask = pytest.importorskip("dask")
    da = pytest.importorskip("dask.array")

    def block(b, gen):
        return gen.block_random(b.shape[0])

    x = da.zeros(2000, chunks=500)
    a, b = (x.map_blocks(block, gen, dtype=float) for gen in (I.DaskGenerator(), I.DaskGenerator()))
    assert a.name != b.name
    va, vb = dask.compute(a, b, scheduler="threads")
    # A double common to both by chance: p < 2000^2 / 2^53 = 4.5e-10.
    assert va.shape == vb.shape == (2000,) and not np.intersect1d(va, vb).size


@pytest.mark.parametrize("method", ["spawn", "forkserver"])
def test_pool_workers_unpickle_and_draw_values_of_their_own(method):
    # In a fresh interpreter that runs no other thread (forkserver forks from its server).
    result = json.loads(run_helper("spawn_adapters", method))
    workers = result["workers"]
    assert len({w["pid"] for w in workers}) == 2 and result["pid"] not in {w["pid"] for w in workers}
    for w in workers:
        # The objects arrived with their parameters and place, and drew on the worker's thread generator.
        assert w["device"] == "mps" and w["step"] == 3 and w["scale"] == 0.5 * 0.25**3
        assert w["sampler"] == [6, "uniform"] and w["counted"] == [True, True, True]
    # No value repeats across the workers and the parent (3 x 188 doubles: two equal
    # by chance with p < 1e-10).
    values = [x for part in [*workers, result["parent"]] for key in ("torch", "noise", "latent") for x in part[key]]
    assert len(values) == 3 * 188 and len(set(values)) == len(values)


@pytest.mark.skipif(importlib.util.find_spec("torch") is None, reason="torch is not installed")
def test_torch_data_loader_workers_draw_values_of_their_own():
    items = json.loads(run_helper("torch_loader"))
    assert sorted(i["index"] for i in items) == list(range(8))
    assert len({i["pid"] for i in items}) == 2 and {i["worker"] for i in items} == {0, 1}
    assert all(i["device"] == "mps" for i in items)
    # Each worker has a copy of its own, which goes on from the step the dataset's had.
    for worker in (0, 1):
        steps = [i["step"] for i in sorted(items, key=lambda i: i["index"]) if i["worker"] == worker]
        assert steps == list(range(2, 2 + len(steps)))
    # 8 x 16 doubles, all distinct (two equal by chance with p < 1e-12): no worker
    # hands out another's values, nor one worker the same twice.
    values = [x for i in items for x in i["values"]]
    assert len(values) == 8 * 16 and len(set(values)) == len(values)
