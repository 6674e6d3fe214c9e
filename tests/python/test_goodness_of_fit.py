"""Goodness of fit of every draw against SciPy's law: Kolmogorov-Smirnov for the
continuous laws, chi-square for the discrete ones. Each test asserts p > 1e-10,
so under a correct law it fails by chance with probability 1e-10."""

import math

import numpy as np
import pytest
from scipy import stats

from conftest import LAWS
from ostrel import _c_core

N = 400_000
P_MIN = 1e-10
D = _c_core.distributions
I = _c_core.integrations


def ks(samples, law):
    p = stats.kstest(np.asarray(samples, dtype=float), law.cdf).pvalue
    assert p > P_MIN, p


def chi2_discrete(samples, pmf_of, min_expected=20.0):
    """Chi-square of integer samples against probabilities pmf_of(k); sparse tails
    are pooled into the neighbouring bins so every bin expects min_expected."""
    samples = np.asarray(samples, dtype=np.int64)
    lo, hi = int(samples.min()), int(samples.max())
    ks_ = np.arange(lo, hi + 1)
    observed = np.bincount(samples - lo, minlength=len(ks_)).astype(float)
    expected = np.array([pmf_of(k) for k in ks_]) * len(samples)
    # The mass outside the seen range joins the end bins.
    expected[0] += len(samples) * max(0.0, 1.0 - sum(pmf_of(k) for k in range(lo, hi + 1)))
    obs, exp = [], []
    acc_o = acc_e = 0.0
    for o, e in zip(observed, expected):
        acc_o += o
        acc_e += e
        if acc_e >= min_expected:
            obs.append(acc_o)
            exp.append(acc_e)
            acc_o = acc_e = 0.0
    if acc_e > 0:
        obs[-1] += acc_o
        exp[-1] += acc_e
    exp = np.array(exp) * (sum(obs) / sum(exp))
    p = stats.chisquare(obs, exp).pvalue
    assert p > P_MIN, p


# (name, args, SciPy law) for the continuous laws, with parameter corners.
CONTINUOUS = [
    ("uniform", (-2.0, 3.0), stats.uniform(-2.0, 5.0)),
    ("exponential", (0.5,), stats.expon(scale=2.0)),
    ("gamma", (0.3, 2.0), stats.gamma(0.3, scale=2.0)),
    ("gamma", (0.5, 1.0), stats.gamma(0.5)),
    ("gamma", (1.0, 1.0), stats.gamma(1.0)),
    ("gamma", (50.0, 0.5), stats.gamma(50.0, scale=0.5)),
    ("beta", (0.2, 0.3), stats.beta(0.2, 0.3)),
    ("beta", (2.0, 5.0), stats.beta(2.0, 5.0)),
    ("laplace", (1.0, 2.0), stats.laplace(1.0, 2.0)),
    ("logistic", (-1.0, 0.5), stats.logistic(-1.0, 0.5)),
    ("lognormal", (0.5, 0.8), stats.lognorm(0.8, scale=math.exp(0.5))),
    ("weibull", (0.7, 2.0), stats.weibull_min(0.7, scale=2.0)),
    ("pareto", (2.5, 3.0), stats.pareto(2.5, scale=3.0)),
    ("chi_square", (0.5,), stats.chi2(0.5)),
    ("chi_square", (3.0,), stats.chi2(3.0)),
    ("student_t", (0.8,), stats.t(0.8)),
    ("student_t", (3.0,), stats.t(3.0)),
    ("f_distribution", (3.0, 7.0), stats.f(3.0, 7.0)),
    ("f_distribution", (0.7, 1.5), stats.f(0.7, 1.5)),
]


# Laws tested by their own functions below rather than by a row of CONTINUOUS.
OWN_TESTS = {"poisson", "dirichlet"}


def test_every_law_of_the_table_has_a_test():
    missing = [name for name in LAWS if name not in {n for n, _, _ in CONTINUOUS} | OWN_TESTS]
    assert not missing, f"add a row for {missing} to CONTINUOUS in tests/python/test_goodness_of_fit.py"


def _method(name, g):
    return getattr(g, {"normal": "gauss"}.get(name, name))


@pytest.mark.parametrize("source", ["method", "free"])
@pytest.mark.parametrize(("name", "args", "law"), CONTINUOUS, ids=[f"{n}{a}" for n, a, _ in CONTINUOUS])
def test_continuous_laws(source, name, args, law):
    g = _c_core.OstrelCore()
    if source == "method":
        fn = _method(name, g)
        ks([fn(*args) for _ in range(N)], law)
    else:
        fn = getattr(D, name)
        ks([fn(g, *args) for _ in range(N)], law)


def test_normal_of_each_path():
    g = _c_core.OstrelCore()
    law = stats.norm(1.5, 2.0)
    ks([g.gauss(1.5, 2.0) for _ in range(N)], law)
    ks([D.normal(g, 1.5, 2.0) for _ in range(N)], law)
    ks(_c_core.arrays.randn_array_1d(g, N, 1.5, 2.0), law)
    ks(_c_core.arrays.randn_array_2d(g, 100, N // 100, 1.5, 2.0).ravel(), law)
    ks(_c_core.randn_array((N // 100, 100), 1.5, 2.0).ravel(), law)
    ks(I.TFGenerator(g).normal(N, 1.5, 2.0), law)
    ks(I.JAXGenerator(g).normal(N, 1.5, 2.0), law)
    ks(I.CuPyGenerator(g).randn(N, 1.5, 2.0), law)
    ks(I.TorchGenerator(rng=g).randn(N) * 2.0 + 1.5, law)
    ks(I.PandasGenerator(g).series(N, "normal") * 2.0 + 1.5, law)
    ks(I.DaskGenerator(g).block_random(N, "normal") * 2.0 + 1.5, law)


def test_uniform_of_each_path():
    g = _c_core.OstrelCore()
    law = stats.uniform()
    ks(g.random_batch(N), law)
    ks([g.random() for _ in range(N)], law)
    ks(_c_core.random_array((N,)), law)
    ks(_c_core.arrays.random_array_2d(g, 10, N // 10).ravel(), law)
    ks(I.TorchGenerator(rng=g).rand(N), law)
    ks(I.CuPyGenerator(g).random(N), law)
    ks(I.DaskGenerator(g).block_random(N), law)
    ks(I.TFGenerator(g).uniform(N, -1.0, 1.0), stats.uniform(-1.0, 2.0))
    ks(_c_core.ai.AIRandom(g).latent_vector(N, "uniform"), stats.uniform(-1.0, 2.0))


def test_truncated_normal():
    law = stats.truncnorm(-2.0, 2.0, loc=5.0, scale=2.0)
    ks(I.TFGenerator().truncated_normal(N, 5.0, 2.0), law)


def test_exponential_series():
    ks(I.PandasGenerator().series(N, "exponential"), stats.expon())


@pytest.mark.parametrize("source", ["method", "free"])
@pytest.mark.parametrize("lam", [1e-3, 0.5, 4.0, 9.99])
def test_poisson_counting_branch(source, lam):
    g = _c_core.OstrelCore()
    draw = (lambda: g.poisson(lam)) if source == "method" else (lambda: D.poisson(g, lam))
    chi2_discrete([draw() for _ in range(N)], stats.poisson(lam).pmf)


@pytest.mark.parametrize("lam", [10.0, 37.5])
def test_poisson_normal_branch(lam):
    # From lam 10 on, a count is a normal deviate N(lam, lam) rounded and floored at
    # 0: the method rounds half away from zero, the free function adds 1/2 and
    # truncates. Test each against that law.
    g = _c_core.OstrelCore()
    law = stats.norm(lam, math.sqrt(lam))

    def rounded_pmf(k):
        if k < 0:
            return 0.0
        if k == 0:
            return law.cdf(0.5)
        return law.cdf(k + 0.5) - law.cdf(k - 0.5)

    chi2_discrete([g.poisson(lam) for _ in range(N)], rounded_pmf)
    chi2_discrete([D.poisson(g, lam) for _ in range(N)], rounded_pmf)


def test_poisson_series_is_poisson_one():
    chi2_discrete(I.PandasGenerator().series(N, "poisson").astype(np.int64), stats.poisson(1.0).pmf)


@pytest.mark.parametrize(("lo", "hi"), [(1, 6), (-3, 3), (0, 99)])
def test_inclusive_integers(lo, hi):
    g = _c_core.OstrelCore()
    pmf = stats.randint(lo, hi + 1).pmf
    chi2_discrete([g.randint(lo, hi) for _ in range(N)], pmf)
    chi2_discrete(_c_core.arrays.randint_array_1d(g, N, lo, hi), pmf)
    chi2_discrete(np.ravel(_c_core.arrays.randint_array_2d(g, 10, N // 10, lo, hi)), pmf)
    chi2_discrete(_c_core.randint_array((N,), lo, hi), pmf)


@pytest.mark.parametrize(("lo", "hi"), [(0, 10), (-3, 3)])
def test_half_open_integers(lo, hi):
    pmf = stats.randint(lo, hi).pmf
    chi2_discrete(I.TorchGenerator().randint(lo, hi, N), pmf)
    chi2_discrete(I.TFGenerator().randint(N, lo, hi), pmf)
    chi2_discrete(I.CuPyGenerator().randint(N, lo, hi), pmf)


def test_bytes():
    chi2_discrete(np.frombuffer(_c_core.random_bytes(N), np.uint8).astype(np.int64), stats.randint(0, 256).pmf)


def test_dirichlet_marginal():
    g = _c_core.OstrelCore()
    alpha = [0.4, 1.0, 2.5]
    rows = np.array([g.dirichlet(alpha) for _ in range(N)])
    free = np.array([D.dirichlet(g, alpha) for _ in range(N)])
    for i, a in enumerate(alpha):
        law = stats.beta(a, sum(alpha) - a)
        ks(rows[:, i], law)
        ks(free[:, i], law)


def test_permutations_are_uniform():
    # All 24 orders of four items, from each shuffling path.
    g = _c_core.OstrelCore()
    pandas = I.PandasGenerator(g)
    air = _c_core.ai.AIRandom(g)
    orders = {p: i for i, p in enumerate(__import__("itertools").permutations(range(4)))}
    pmf = lambda _k: 1 / 24  # noqa: E731
    n = 48_000

    def shuffled():
        x = [0, 1, 2, 3]
        g.shuffle(x)
        return tuple(x)

    for draw in (
        shuffled,
        lambda: tuple(g.sample([0, 1, 2, 3], 4)),
        lambda: tuple(pandas.shuffle_indices(4)),
        lambda: tuple(air.mini_batch(4, 4)),
    ):
        chi2_discrete([orders[draw()] for _ in range(n)], pmf)
