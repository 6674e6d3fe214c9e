"""The ai submodule and the module-level factories."""

import gc

import numpy as np
import pytest

from conftest import hits, run_python
from ostrel import _c_core

AI = _c_core.ai


def test_classes_and_results(g):
    assert [k for k in vars(AI) if not k.startswith("__")] == [
        "AIRandom",
        "AugmentationParams",
        "GradientNoise",
        "LatentSampler",
    ]
    a = AI.AIRandom(rng=g)
    n = a.gradient_noise(3)
    assert n.dtype == np.float64 and n.shape == (3,)
    m = a.dropout_mask(4)
    assert m.dtype == np.uint8 and m.shape == (4,) and set(m.tolist()) <= {0, 1}
    batch = a.mini_batch(10, 3)
    assert isinstance(batch, list) and len(set(batch)) == 3 and all(0 <= i < 10 for i in batch)
    assert a.latent_vector(5, "uniform").shape == (5,)
    assert a.exploration_noise(2).shape == (2,)
    assert hits(g, lambda: a.augmentation_params()) == 6
    assert hits(g, lambda: a.mini_batch(10, 4)) == 4


def test_augmentation_params_record(g):
    p = AI.AIRandom(g).augmentation_params()
    assert isinstance(p, AI.AugmentationParams)
    assert -30 <= p.rotation <= 30 and 0.8 <= p.scale <= 1.2 and 0.7 <= p.brightness <= 1.3
    assert 0.8 <= p.contrast <= 1.2 and isinstance(p.flip_horizontal, bool)
    p.rotation = 5.0
    p.flip_vertical = True
    assert (p.rotation, p.flip_vertical) == (5.0, True)
    with pytest.raises(TypeError):
        p.rotation = "left"
    with pytest.raises(TypeError):
        p.flip_horizontal = "yes"
    assert p.rotation == 5.0
    with pytest.raises(TypeError):
        AI.AugmentationParams()


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: AI.AIRandom().gradient_noise(3, scale=0), "scale must be > 0"),
        (lambda: AI.AIRandom().latent_vector(0, "bad"), "dimension must be > 0"),
        (lambda: AI.AIRandom().latent_vector(4, "Normal"), "distribution must be 'normal' or 'uniform'"),
        (lambda: AI.AIRandom().dropout_mask(3, keep_prob=1.5), "keep_prob must be between 0 and 1"),
        (lambda: AI.AIRandom().mini_batch(5, 6), "batch_size cannot exceed dataset_size"),
        (lambda: AI.GradientNoise(decay=1.5), "decay must be between 0 and 1"),
        (lambda: AI.GradientNoise(initial_scale=0.0, decay=2.0), "initial_scale must be > 0"),
        (lambda: AI.LatentSampler(4, "Normal"), "distribution must be 'normal' or 'uniform'"),
        (lambda: AI.LatentSampler(4).interpolate([0] * 4, [1] * 4, steps=1), "steps must be at least 2"),
        (lambda: AI.LatentSampler(4).interpolate([0] * 3, [1] * 4, steps=0), "vector dimensions must match latent_dim"),
        (lambda: _c_core.LatentSampler(0), "latent_dim must be > 0"),
    ],
)
def test_errors(call, message):
    with pytest.raises(ValueError) as info:  # noqa: PT011  (the message is checked below)
        call()
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call",
    [
        lambda: AI.AIRandom().gradient_noise(-1),
        lambda: AI.AIRandom().mini_batch(dataset_size=10, batch_size=3),
        lambda: AI.AIRandom(rng="g"),
        lambda: AI.GradientNoise().add_noise(gradients=[1.0]),
        lambda: AI.GradientNoise().add_noise(["a", "b"]),
        lambda: AI.LatentSampler(-1),
    ],
)
def test_refused_arguments(call):
    with pytest.raises(TypeError):
        call()


def test_gradient_noise_schedule(g):
    gn = AI.GradientNoise(rng=g)
    assert gn.get_step() == 0 and gn.get_current_scale() == 0.01
    out = gn.add_noise(np.zeros((2, 3)))
    assert out.shape == (6,) and gn.get_step() == 1
    assert gn.add_noise([1, 2, 3]).shape == (3,)
    assert gn.add_noise([]).shape == (0,) and gn.get_step() == 3
    assert gn.add_noise(np.arange(4, dtype=np.int32)).shape == (4,)
    assert gn.add_noise(2.5).shape == (1,)
    gn.reset()
    assert gn.get_step() == 0 and gn.get_current_scale() == 0.01


def test_latent_sampler(g):
    ls = AI.LatentSampler(4, rng=g)
    s = ls.sample()
    assert isinstance(s, list) and len(s) == 1 and s[0].shape == (4,)
    assert ls.sample(0) == []
    assert ls.sample_one().dtype == np.float64
    a, b = np.arange(4.0), np.arange(4.0)[::-1]
    path = ls.interpolate(a, b)
    assert len(path) == 10 and (path[0] == a).all() and (path[-1] == b).all()
    g.reset_stats()
    assert len(ls.interpolate(a.reshape(2, 2), b, steps=3)) == 3
    assert g.get_stats().calls == 0
    assert AI.LatentSampler(4, "uniform").get_distribution() == "uniform"
    assert ls.get_latent_dim() == 4


def test_factories_draw_from_the_module_generator():
    # The module generator serves _c_core.random too: a factory object built
    # without rng must leave the thread's own generator untouched.
    tl = _c_core.get_thread_local_instance()
    before = tl.get_stats().cache_hits
    a = _c_core.AIRandom()
    assert isinstance(a, AI.AIRandom)
    a.dropout_mask(100)
    _c_core.LatentSampler(3).sample(2)
    assert _c_core.GradientNoise(0.5).get_current_scale() == 0.5
    assert tl.get_stats().cache_hits == before
    # The class constructors take the thread's generator instead.
    AI.AIRandom().dropout_mask(100)
    assert tl.get_stats().cache_hits == before + 100


def test_objects_keep_their_generator_alive():
    g = _c_core.OstrelCore()
    objs = [
        AI.AIRandom(g),
        AI.GradientNoise(rng=g),
        AI.LatentSampler(2, rng=g),
        _c_core.AIRandom(g),
        _c_core.LatentSampler(2, "uniform", g),
    ]
    del g
    gc.collect()
    for _ in range(3):
        junk = [_c_core.OstrelCore() for _ in range(20)]  # reuse freed memory if any
        del junk
    assert objs[0].dropout_mask(8).shape == (8,)
    assert objs[1].add_noise([0.0]).shape == (1,)
    assert len(objs[2].sample(2)) == 2
    assert objs[3].gradient_noise(2).shape == (2,)
    assert all(-1 <= x <= 1 for x in objs[4].sample_one())


def test_objects_of_an_exited_thread_are_refused():
    out = run_python("""
        import threading
        from ostrel import _c_core
        ai = _c_core.ai
        box = {}
        def work():
            box["objs"] = [ai.AIRandom(), ai.GradientNoise(), ai.LatentSampler(3),
                           ai.AIRandom(rng=_c_core.get_thread_local_instance())]
        t = threading.Thread(target=work); t.start(); t.join()
        calls = [lambda: box["objs"][0].dropout_mask(3), lambda: box["objs"][1].add_noise([1.0]),
                 lambda: box["objs"][2].sample_one(), lambda: box["objs"][3].gradient_noise(2),
                 lambda: box["objs"][1].get_step()]
        for call in calls:
            try:
                call()
            except RuntimeError as e:
                print("refused")
            else:
                print("used a dead generator")
        """)
    assert out.split() == ["refused"] * 5, out


def test_factory_with_a_wrongly_typed_argument_raises_type_error():
    # pybind11 runs keep_alive<0, N> even when no overload matched, on a result
    # that is not an object: this crashed the interpreter until the objects took
    # over keeping their generator alive.
    out = run_python("""
        from ostrel import _c_core
        for call in (lambda: _c_core.AIRandom(1), lambda: _c_core.GradientNoise("x", rng=_c_core.OstrelCore()),
                     lambda: _c_core.LatentSampler("x", rng=_c_core.OstrelCore())):
            try:
                call()
            except TypeError:
                print("TypeError")
        """)
    assert out.split() == ["TypeError"] * 3


def test_submodules_import_by_name():
    from ostrel._c_core.integrations import TorchGenerator
    from ostrel.ai import AIRandom

    assert AIRandom is AI.AIRandom and TorchGenerator is _c_core.integrations.TorchGenerator
