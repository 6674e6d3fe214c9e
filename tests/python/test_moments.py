"""Mean and variance of every draw against its law (a sanity check; the goodness
of fit proper is elsewhere). Each check fails by chance with probability ~1e-11."""

import pytest
from scipy import stats

from conftest import check_moments
from ostrel import _c_core

N = 200_000

LAWS = [
    ("gauss", (3.0, 2.0), stats.norm(3.0, 2.0)),
    ("uniform", (-1.0, 3.0), stats.uniform(-1.0, 4.0)),
    ("randint", (1, 6), stats.randint(1, 7)),
    ("exponential", (2.0,), stats.expon(scale=0.5)),
    ("gamma", (0.5, 2.0), stats.gamma(0.5, scale=2.0)),
    ("gamma", (1.0, 1.0), stats.gamma(1.0)),
    ("gamma", (3.0, 2.0), stats.gamma(3.0, scale=2.0)),
    ("beta", (2.0, 5.0), stats.beta(2.0, 5.0)),
    ("beta", (0.5, 0.5), stats.beta(0.5, 0.5)),
    ("poisson", (4.0,), stats.poisson(4.0)),
    ("poisson", (0.3,), stats.poisson(0.3)),
    ("laplace", (1.0, 2.0), stats.laplace(1.0, 2.0)),
    ("logistic", (0.0, 1.0), stats.logistic()),
    ("lognormal", (0.0, 0.5), stats.lognorm(0.5)),
    ("weibull", (2.0, 1.0), stats.weibull_min(2.0)),
    ("pareto", (10.0, 1.0), stats.pareto(10.0)),
    ("chi_square", (1.0,), stats.chi2(1.0)),
    ("chi_square", (5.0,), stats.chi2(5.0)),
    ("student_t", (10.0,), stats.t(10.0)),
    ("student_t", (6.0,), stats.t(6.0)),
    ("f_distribution", (5.0, 20.0), stats.f(5.0, 20.0)),
]


@pytest.mark.parametrize(("name", "args", "law"), LAWS, ids=[f"{n}{a}" for n, a, _ in LAWS])
@pytest.mark.parametrize("source", ["module", "class", "free"])
def test_mean_and_variance(name, args, law, source):
    if source == "free":
        g = _c_core.OstrelCore()
        if name == "randint":  # the library's own inclusive integer draw, through the arrays
            fn = lambda lo, hi: int(_c_core.arrays.randint_array_1d(g, 1, lo, hi)[0])  # noqa: E731
        else:
            free = getattr(_c_core.distributions, "normal" if name == "gauss" else name)
            fn = lambda *a: free(g, *a)  # noqa: E731
    else:
        fn = getattr(_c_core if source == "module" else _c_core.OstrelCore(), name)
    samples = [fn(*args) for _ in range(N)]
    mean, var, _, kurt = (float(x) for x in law.stats(moments="mvsk"))
    check_moments(samples, mean, var, kurt)


def test_dirichlet_marginals():
    alpha = [1.0, 2.0, 3.0]
    rows = [_c_core.dirichlet(alpha) for _ in range(N)]
    for i, a in enumerate(alpha):
        law = stats.beta(a, sum(alpha) - a)
        mean, var, _, kurt = (float(x) for x in law.stats(moments="mvsk"))
        check_moments([r[i] for r in rows], mean, var, kurt)


@pytest.mark.parametrize("free", [False, True])
def test_poisson_normal_branch(free):
    # lam >= 10 rounds a normal deviate: mean lam, variance lam + 1/12.
    lam = 50.0
    g = _c_core.OstrelCore()
    draw = (lambda: _c_core.distributions.poisson(g, lam)) if free else (lambda: _c_core.poisson(lam))
    samples = [draw() for _ in range(N)]
    check_moments(samples, lam, lam + 1.0 / 12.0, 0.0)
    assert min(samples) >= 0 and all(isinstance(x, int) for x in samples[:10])


def test_randint_full_range_is_spread():
    lo, hi = -(2**63), 2**63 - 1
    xs = [_c_core.randint(lo, hi) for _ in range(N)]
    assert all(lo <= x <= hi for x in xs)
    # As a fraction of the span, uniform on [0, 1): mean 1/2, variance 1/12.
    check_moments([(x - lo) / 2.0**64 for x in xs], 0.5, 1.0 / 12.0, -1.2)
