"""The generator class OstrelCore, its statistics and the per-thread instance."""

import numpy as np
import pytest

from conftest import hits
from ostrel import _c_core


def test_new_generator_statistics(g):
    s = g.get_stats()
    assert (s.calls, s.batch_size, s.cache_hits, s.cache_misses) == (1024, 1024, 0, 1)
    assert s.algorithm == "Ostrel Core v2.0 (C++ Optimized)"
    assert s.entropy_source == "Linux/Android"
    assert s.entropy_bits_per_call == 64
    with pytest.raises(AttributeError):
        s.calls = 5


def test_batches(g):
    g.reset_stats()
    empty = g.random_batch(0)
    assert empty.dtype == np.float64 and empty.shape == (0,)
    assert g.get_stats().calls == 0
    a = g.random_batch(5)
    assert a.dtype == np.float64 and a.shape == (5,)
    assert ((a >= 0) & (a <= 1)).all()
    s = g.get_stats()
    assert (s.calls, s.cache_hits, s.cache_misses) == (5, 0, 0)
    w = g.random_uint64_batch(3)
    assert w.dtype == np.uint64 and w.shape == (3,)
    assert len(set(g.random_uint64_batch(1000).tolist())) == 1000
    with pytest.raises(Exception, match="max_size"):
        g.random_uint64_batch(2**61)
    with pytest.raises(TypeError):
        g.random_batch(-1)


def test_batch_size_and_cache(g):
    g.set_batch_size(1)
    assert g.get_batch_size() == 64
    g.set_batch_size(2**40)
    assert g.get_batch_size() == 1048576
    with pytest.raises(TypeError):
        g.set_batch_size(-1)
    g.reset_stats()
    g.clear_cache()
    s = g.get_stats()
    assert (s.calls, s.cache_hits, s.cache_misses) == (1048576, 0, 1)


def test_methods_are_positional_only(g):
    g.gauss(0, 1)
    with pytest.raises(TypeError):
        g.gauss(mu=0, sigma=1)
    with pytest.raises(TypeError):
        g.exponential()
    with pytest.raises(TypeError):
        g.randint(1.0, 2)


def test_random_bytes_is_a_list_on_the_class(g):
    b = g.random_bytes(4)
    assert isinstance(b, list) and len(b) == 4 and all(0 <= x <= 255 for x in b)
    assert isinstance(_c_core.random_bytes(4), bytes)


@pytest.mark.parametrize(
    ("name", "args", "draws"),
    [
        ("randint", (1, 6), 1),
        ("random_bytes", (7,), 7),
        ("random_bytes", (0,), 0),
        ("uniform", (0.0, 1.0), 1),
        ("exponential", (1.0,), 1),
        ("laplace", (0.0, 1.0), 1),
        ("logistic", (0.0, 1.0), 1),
        ("weibull", (1.5, 1.0), 1),
        ("pareto", (3.0, 1.0), 1),
        ("choice", ([1, 2, 3],), 1),
        ("sample", ([1, 2, 3, 4], 3), 3),
        ("sample", ([1, 2, 3], 0), 0),
        ("poisson", (10.0,), 2),
    ],
)
def test_draw_counts(g, name, args, draws):
    g.gauss(0.0, 1.0)
    g.gauss(0.0, 1.0)  # no spare is waiting now
    assert hits(g, lambda: getattr(g, name)(*args)) == draws


def test_gaussian_pairs_share_the_spare(g):
    g.gauss(0.0, 1.0)
    g.gauss(0.0, 1.0)
    assert hits(g, lambda: g.gauss(0.0, 1.0)) == 2
    assert hits(g, lambda: g.lognormal(0.0, 1.0)) == 0  # the spare serves lognormal too
    assert hits(g, lambda: g.gauss(0.0, 0.5) and g.gauss(0.0, 0.5)) == 2


def test_shuffle(g):
    items = list(range(50))
    assert hits(g, lambda: g.shuffle(items)) == 49
    assert sorted(items) == list(range(50)) and items != list(range(50))  # 1/50! to stay put
    for short in ([], ["x"]):
        copy = list(short)
        assert hits(g, lambda: g.shuffle(copy)) == 0
        assert copy == short
    with pytest.raises(TypeError):
        g.shuffle((1, 2, 3))


def test_list_operations_return_the_elements_themselves(g):
    obj = object()
    assert g.choice([obj]) is obj
    population = [object() for _ in range(5)]
    picked = g.sample(population, 5)
    assert sorted(map(id, picked)) == sorted(map(id, population))
    assert len({id(x) for x in g.sample(population, 3)}) == 3
    with pytest.raises(TypeError):
        g.choice((1, 2))


def test_thread_local_instance_is_shared_within_a_thread():
    a = _c_core.get_thread_local_instance()
    b = _c_core.get_thread_local_instance()
    before = b.get_stats().cache_hits
    a.random()
    assert b.get_stats().cache_hits == before + 1
