"""The distributions and arrays submodules and the module-level array functions."""

import numpy as np
import pytest

from conftest import hits
from ostrel import _c_core

D = _c_core.distributions
A = _c_core.arrays


def test_free_functions_defaults_and_draw_counts(g):
    assert hits(g, lambda: D.normal(g)) == 2
    assert hits(g, lambda: D.normal(g)) == 2  # no spare
    assert isinstance(D.poisson(g), int)
    assert D.poisson(g, **{"lambda": 3.0}) >= 0
    assert D.uniform(g, 1, 1) == 1.0
    assert D.gamma(g, 2.0) > 0 and D.weibull(g, shape=1.5) >= 0 and D.pareto(g, alpha=3) >= 1
    d = D.dirichlet(g, (1, 2, 3))
    assert isinstance(d, list) and len(d) == 3 and abs(sum(d) - 1) < 1e-12
    assert hits(g, lambda: D.poisson(g, 10)) == 2


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda g: D.poisson(g, -1), "lambda must be > 0"),
        (lambda g: D.chi_square(g, 0), "shape and scale must be > 0"),
        (lambda g: D.student_t(g, 0), "degrees of freedom must be > 0"),
        (lambda g: D.f_distribution(g, 1, 0), "degrees of freedom must be > 0"),
        (lambda g: D.lognormal(g, sigma=0), "sigma must be > 0"),
        (lambda g: D.dirichlet(g, []), "alpha must not be empty"),
        (lambda g: A.randint_array_1d(g, 1, 6, 1), "low must be <= high"),
        (lambda g: A.randn_array_1d(g, 1, sigma=-1.0), "sigma must be > 0"),
        (lambda _g: _c_core.randint_array((2, 2), 5, 1), "a must be <= b"),
        (lambda _g: _c_core.randn_array((3,), sigma=0), "sigma must be > 0"),
        (lambda _g: _c_core.random_array((2, -3)), "negative dimensions are not allowed"),
    ],
)
def test_messages_of_each_path(g, call, message):
    g.reset_stats()
    with pytest.raises(ValueError) as info:  # noqa: PT011  (the message is checked below)
        call(g)
    assert str(info.value) == message
    assert g.get_stats().calls == 0


@pytest.mark.parametrize(
    "call",
    [
        lambda: D.normal(None),
        lambda: A.random_array_1d(None, 3),
        lambda: A.randint_array_2d(None, 1, 1, 0, 1),
    ],
)
def test_rng_none_is_a_runtime_error(call):
    with pytest.raises(RuntimeError) as info:
        call()
    assert str(info.value) == ""


@pytest.mark.parametrize(
    "call",
    [
        lambda g: D.uniform(g),
        lambda _g: D.normal("g"),
        lambda g: D.dirichlet(g, "abc"),
        lambda g: A.random_array_1d(g, -1),
        lambda g: A.randint_array_1d(g, 2, 0.5, 3),
        lambda _g: _c_core.random_array([2, 3]),
        lambda _g: _c_core.random_array(shape=(2, 3)),
    ],
)
def test_refused_arguments(g, call):
    with pytest.raises(TypeError):
        call(g)


def test_submodule_arrays(g):
    a = A.random_array_1d(g, 0)
    assert a.dtype == np.float64 and a.shape == (0,)
    m = A.random_array_2d(g, 2, 3)
    assert m.dtype == np.float64 and m.shape == (2, 3) and ((m >= 0) & (m <= 1)).all()
    assert A.random_array_2d(g, 3, 0).shape == (0,)
    assert A.randn_array_2d(g, 0, 3).shape == (0,)
    assert hits(g, lambda: A.randn_array_1d(g, 4)) == 8
    r = A.randint_array_1d(g, 5, 1, 6)
    assert r.dtype == np.int64 and r.shape == (5,) and ((r >= 1) & (r <= 6)).all()
    assert A.randint_array_1d(g, 0, 6, 1).dtype == np.int64
    nested = A.randint_array_2d(g, 2, 3, 0, 9)
    assert isinstance(nested, list) and [len(row) for row in nested] == [3, 3]
    assert all(isinstance(x, int) and 0 <= x <= 9 for row in nested for x in row)
    assert A.randint_array_2d(g, 2, 0, 9, 0) == []
    wide = A.randint_array_1d(g, 1000, -(2**63), 2**63 - 1)
    assert (wide < 0).any() and (wide > 0).any()  # each side missed with chance 2^-1000


def test_module_level_arrays():
    assert _c_core.random_array((2, 3)).shape == (2, 3)
    z = _c_core.random_array(())
    assert z.shape == () and 0.0 <= float(z) <= 1.0
    assert _c_core.random_array((2, 0)).shape == (2, 0)
    n = _c_core.randn_array((3, 4), 1.0, 2.0)
    assert n.dtype == np.float64 and n.shape == (3, 4)
    assert _c_core.randn_array((0,), sigma=0).shape == (0,)
    i = _c_core.randint_array((2, 3), 1, 6)
    assert i.dtype == np.int64 and i.shape == (2, 3) and ((i >= 1) & (i <= 6)).all()
    assert _c_core.randint_array((0,), 5, 1).shape == (0,)


@pytest.mark.parametrize("shape", [(2**31, 2**31), (2**62, 2**62, 2**62), (2**60,)])
def test_impossible_counts_fail_before_drawing(shape):
    for fn in (_c_core.random_array, _c_core.randn_array):
        with pytest.raises(Exception) as info:  # noqa: PT011  (the message is checked below)
            fn(shape)
        assert type(info.value) is Exception
        assert str(info.value) == "cannot create std::vector larger than max_size()"


def test_shape_items_must_be_integers():
    with pytest.raises(RuntimeError):
        _c_core.random_array((1.5, 2))
