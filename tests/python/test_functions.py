"""Module-level functions on the shared generator: signatures, defaults, errors."""

import pytest

from ostrel import _c_core


def test_scalar_draws():
    assert 0.0 <= _c_core.random() <= 1.0
    w = _c_core.random_uint64()
    assert isinstance(w, int) and 0 <= w < 2**64
    assert _c_core.randint(1, 1) == 1
    assert _c_core.randint(-(2**63), 2**63 - 1) in range(-(2**63), 2**63)
    assert _c_core.random_bytes(0) == b""
    assert len(_c_core.random_bytes(16)) == 16
    assert _c_core.uniform(1.0, 1.0) == 1.0
    assert _c_core.choice([7]) == 7
    assert _c_core.sample([1, 2, 3], 0) == []
    assert sorted(_c_core.sample([1, 2, 3], 3)) == [1, 2, 3]
    d = _c_core.dirichlet((1, 2, 3))
    assert isinstance(d, list) and len(d) == 3 and abs(sum(d) - 1.0) < 1e-12


def test_defaults_and_keywords():
    assert isinstance(_c_core.poisson(), int)
    assert _c_core.exponential() >= 0.0
    assert _c_core.exponential(rate=2.0) >= 0.0
    assert _c_core.gamma(2.0) > 0.0
    assert _c_core.gamma(shape=2.0, scale=3.0) > 0.0
    assert _c_core.lognormal() > 0.0
    assert _c_core.weibull(shape=1.5) >= 0.0
    assert _c_core.pareto(alpha=3.0) >= 1.0
    _c_core.laplace(loc=1.0)
    _c_core.logistic(scale=2.0)
    _c_core.chi_square(df=3.0)
    _c_core.student_t(df=3.0)
    with pytest.raises(ValueError, match=r"^lam must be > 0$"):
        _c_core.poisson(lam=0.0)


@pytest.mark.parametrize(
    "call",
    [
        lambda: _c_core.chi_square(),
        lambda: _c_core.randint(1.5, 2),
        lambda: _c_core.randint(a=1, b=2),
        lambda: _c_core.random_bytes(-1),
        lambda: _c_core.choice((1, 2)),
        lambda: _c_core.shuffle((1, 2)),
        lambda: _c_core.sample((1, 2), 1),
        lambda: _c_core.sample([1, 2], -1),
        lambda: _c_core.gauss(mu=0.0, sigma=1.0),
        lambda: _c_core.beta(alpha=1.0, beta=1.0),
        lambda: _c_core.dirichlet("abc"),
        lambda: _c_core.uniform("a", 1.0),
    ],
)
def test_refused_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_poisson_limits():
    assert _c_core.poisson(1e-300) == 0
    assert _c_core.poisson(1e9) > 0
    with pytest.raises(ValueError, match=r"^lam must be <= 1e9$"):
        _c_core.poisson(1e10)


def test_shuffle_in_place():
    items = list(range(20))
    assert _c_core.shuffle(items) is None
    assert sorted(items) == list(range(20))
