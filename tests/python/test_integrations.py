"""The integrations submodule: result types, signatures, errors and lifetimes."""

import gc

import numpy as np
import pytest

from conftest import hits, run_python
from ostrel import _c_core

I = _c_core.integrations
SEED_MESSAGE = (
    "TorchGenerator uses true randomness and does not support seeding. Each call is independent and stateless."
)


def test_classes_in_order():
    assert [k for k in vars(I) if not k.startswith("__")] == [
        "TorchGenerator",
        "TFGenerator",
        "JAXGenerator",
        "CuPyGenerator",
        "PandasGenerator",
        "DaskGenerator",
    ]
    assert not hasattr(I, "BaseGenerator")


def _is_array(a, dtype, n):
    return isinstance(a, np.ndarray) and a.dtype == dtype and a.shape == (n,)


def test_result_types(g):
    t = I.TorchGenerator(rng=g)
    assert t.device == "cpu"
    t.device = "cuda:0"
    assert t.device == "cuda:0"
    assert _is_array(t.rand(3), np.float64, 3) and _is_array(t.randn(2), np.float64, 2)
    r = t.randint(0, 10, 5)
    assert _is_array(r, np.int64, 5) and ((r >= 0) & (r <= 9)).all()
    tf = I.TFGenerator(g)
    assert _is_array(tf.normal(3), np.float64, 3)
    assert _is_array(tf.uniform(2, minval=1.0, maxval=2.0), np.float64, 2)
    assert _is_array(tf.randint(4, -3, 3), np.int64, 4)
    assert _is_array(tf.truncated_normal(4, stddev=2.0), np.float64, 4)
    j = I.JAXGenerator(g)
    k = j.key()
    assert isinstance(k, int) and 0 <= k < 2**64
    keys = j.keys(3)
    assert isinstance(keys, list) and len(keys) == 3 and j.keys(0) == []
    assert _is_array(j.normal(2), np.float64, 2) and _is_array(j.uniform(2), np.float64, 2)
    c = I.CuPyGenerator(g)
    assert _is_array(c.random(4), np.float64, 4) and _is_array(c.random(4, dtype="float64"), np.float64, 4)
    assert _is_array(c.randn(3, dtype="int8"), np.float64, 3) and _is_array(c.randint(3, 0, 2), np.int64, 3)
    assert c.randn(0, sigma=-1.0).shape == (0,)
    p = I.PandasGenerator(g)
    assert _is_array(p.series(5), np.float64, 5)
    idx = p.shuffle_indices(5)
    assert isinstance(idx, list) and sorted(idx) == [0, 1, 2, 3, 4]
    assert _is_array(I.DaskGenerator(g).block_random(4), np.float64, 4)


def test_draws_are_counted_on_the_given_generator(g):
    tf = I.TFGenerator(rng=g)
    assert hits(g, lambda: tf.normal(5)) == 10
    assert hits(g, lambda: I.PandasGenerator(g).shuffle_indices(10)) == 9
    g.reset_stats()
    I.TorchGenerator(rng=g).rand(7)
    assert g.get_stats().calls == 7


@pytest.mark.parametrize(
    ("call", "exc", "message"),
    [
        (lambda: I.TorchGenerator().manual_seed(0), RuntimeError, SEED_MESSAGE),
        (lambda: I.TorchGenerator().randint(5, 5, 0), ValueError, "low must be less than high"),
        (lambda: I.TFGenerator().normal(3, stddev=0.0), ValueError, "stddev must be > 0"),
        (lambda: I.TFGenerator().uniform(2, minval=1.0, maxval=1.0), ValueError, "minval must be less than maxval"),
        (lambda: I.TFGenerator().randint(2, 1, 1), ValueError, "minval must be less than maxval"),
        (lambda: I.JAXGenerator().normal(1, stddev=-1.0), ValueError, "stddev must be > 0"),
        (lambda: I.CuPyGenerator().randn(2, sigma=-1.0), ValueError, "sigma must be > 0"),
        (lambda: I.CuPyGenerator().randint(0, 7, 7), ValueError, "low must be less than high"),
    ],
)
def test_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc and str(info.value) == message


@pytest.mark.parametrize(
    "call",
    [
        lambda: I.TFGenerator().normal(-1),
        lambda: I.TorchGenerator().randint(low=0, high=10, size=5),
        lambda: I.TorchGenerator().rand(size=3),
        lambda: I.JAXGenerator().keys(count=2),
        lambda: I.PandasGenerator().shuffle_indices(n=3),
        lambda: I.CuPyGenerator().randint(2**64, 0, 1),
        lambda: I.TorchGenerator().randint(0, 2**63, 1),
        lambda: I.DaskGenerator(rng=3),
        lambda: I.TorchGenerator().manual_seed("x"),
    ],
)
def test_refused_arguments(call):
    with pytest.raises(TypeError):
        call()


def test_wide_integer_ranges_stay_in_bounds(g):
    lo, hi = -(2**63), 2**63 - 1
    for a in (I.TorchGenerator(rng=g).randint(lo, hi, 1000), I.TFGenerator(g).randint(1000, lo, hi)):
        assert (a < hi).all() and (a < 0).any() and (a > 0).any()  # a side missed: p = 2^-1000


def test_adapters_keep_their_generator_alive():
    g = _c_core.OstrelCore()
    adapters = [I.TorchGenerator(rng=g), I.TFGenerator(g), I.PandasGenerator(rng=g)]
    del g
    gc.collect()
    junk = [_c_core.OstrelCore() for _ in range(20)]
    del junk
    assert adapters[0].rand(4).shape == (4,)
    assert adapters[1].normal(2).shape == (2,)
    assert sorted(adapters[2].shuffle_indices(4)) == [0, 1, 2, 3]


def test_adapters_of_an_exited_thread_are_refused():
    out = run_python("""
        import threading
        from ostrel import _c_core
        I = _c_core.integrations
        box = {}
        def work():
            box["a"] = [I.TorchGenerator(), I.JAXGenerator(), I.DaskGenerator(rng=None)]
        t = threading.Thread(target=work); t.start(); t.join()
        for call in (lambda: box["a"][0].rand(2), lambda: box["a"][1].key(), lambda: box["a"][2].block_random(3)):
            try:
                call()
            except RuntimeError:
                print("refused")
            else:
                print("used a dead generator")
        """)
    assert out.split() == ["refused"] * 3, out
