"""Parameters at the edges of the double range: laws at tiny, subnormal and huge
shapes (finished in log space where the plain formula leaves the range), uniform
draws across an overflowing width, and a noise schedule decayed to nothing."""

import math
import sys

import numpy as np
import pytest
import scipy.special

from conftest import Z
from ostrel import _c_core

AI, D, I = _c_core.ai, _c_core.distributions, _c_core.integrations
N = 100_000
G = _c_core.OstrelCore()

# The three ways of calling a law: module function, method, free function.
SURFACES = {
    "module": (_c_core.beta, _c_core.dirichlet, _c_core.f_distribution, _c_core.student_t),
    "method": (G.beta, G.dirichlet, G.f_distribution, G.student_t),
    "free": tuple((lambda f: lambda *a: f(G, *a))(f) for f in (D.beta, D.dirichlet, D.f_distribution, D.student_t)),
}


def within_binomial(count, n, p):
    """count within Z standard deviations of Binomial(n, p): ~2.6e-12 by chance."""
    return abs(count - n * p) < Z * math.sqrt(n * p * (1 - p)) + 1


@pytest.mark.parametrize("surface", sorted(SURFACES))
def test_tiny_shapes_give_no_nan(surface):
    beta, dirichlet, f, t = SURFACES[surface]
    b = np.array([beta(1e-3, 1e-3) for _ in range(N)])
    assert not np.isnan(b).any() and ((b >= 0) & (b <= 1)).all()
    # Beta(1e-3, 1e-3) sits almost entirely at the two ends, half at each.
    assert within_binomial(int((b < 0.5).sum()), N, 0.5)
    d = np.array([dirichlet([1e-3, 1e-3]) for _ in range(N)])
    assert not np.isnan(d).any()
    assert np.allclose(d.sum(axis=1), 1.0, rtol=0, atol=1e-12)
    # F(1e-3, 1e-3) exceeds the double range with probability ~0.35: exactly
    # there it is infinite, and never NaN.
    fs = np.array([f(1e-3, 1e-3) for _ in range(N)])
    assert not np.isnan(fs).any()
    assert within_binomial(int(np.isinf(fs).sum()), N, f_beyond_max(1e-3, 1e-3))
    # t(0.01) is beyond the double range with probability ~8e-4.
    ts = np.array([t(0.01) for _ in range(N)])
    assert not np.isnan(ts).any()
    assert within_binomial(int(np.isinf(ts).sum()), N, t_beyond_max(0.01))


def t_beyond_max(df):
    """P(|T| > DBL_MAX) for Student's t: I_z(df/2, 1/2) at z = df/DBL_MAX^2, where
    the regularised incomplete beta is z^a / (a B(a, b)) to far below double precision."""
    a, b = df / 2, 0.5
    log_z = math.log(df) - 2 * math.log(sys.float_info.max)
    return math.exp(a * log_z) / (a * scipy.special.beta(a, b))


def f_beyond_max(df1, df2):
    """P(F > DBL_MAX) for F(df1, df2): the regularised incomplete beta I_z(df2/2, df1/2)
    at z = df2 / (df2 + df1 DBL_MAX)."""
    z = df2 / (df2 + df1 * sys.float_info.max)
    return float(scipy.special.betainc(df2 / 2, df1 / 2, z))


def in_unit(v):
    return 0.0 <= v <= 1.0


def on_simplex(v):
    return all(0.0 <= x <= 1.0 for x in v) and abs(math.fsum(v) - 1.0) < 1e-12


# Shapes at and below the smallest normal double, down to the smallest double,
# whose half (a chi-square's gamma shape) underflows to 0: every df > 0 draws.
SUBNORMAL_SHAPES = [
    ("beta", (1e-310, 1e-310), in_unit),
    ("beta", (1e-308, 1e-308), in_unit),
    ("beta", (5e-324, 1.0), in_unit),
    ("dirichlet", ([1e-310, 1e-310],), on_simplex),
    ("dirichlet", ([2.2e-308, 2.2e-308, 1.0],), on_simplex),
    ("dirichlet", ([1e-310],), lambda v: v == [1.0]),
    ("chi_square", (5e-324,), lambda v: v >= 0.0),
    ("student_t", (5e-324,), lambda v: not math.isnan(v)),
    ("f_distribution", (5e-324, 1.0), lambda v: v >= 0.0),
    ("f_distribution", (1.0, 5e-324), lambda v: v >= 0.0),
]
FORMS = {
    "module": lambda name: getattr(_c_core, name),
    "method": lambda name: getattr(G, name),
    "free": lambda name: lambda *a: getattr(D, name)(G, *a),
}


@pytest.mark.parametrize("form", sorted(FORMS))
@pytest.mark.parametrize(("name", "args", "check"), SUBNORMAL_SHAPES, ids=[f"{n}{a}" for n, a, _ in SUBNORMAL_SHAPES])
def test_subnormal_shapes_draw_in_range(form, name, args, check):
    draw = FORMS[form](name)
    values = [draw(*args) for _ in range(2000)]
    assert all(check(v) for v in values), [v for v in values if not check(v)][:5]
    if name == "beta" and args[0] == args[1]:
        # Beta(a, a) at such shapes sits at the two ends, half at each.
        assert within_binomial(sum(v < 0.5 for v in values), 2000, 0.5)


@pytest.mark.parametrize("surface", sorted(SURFACES))
def test_huge_shapes_keep_dirichlet_on_the_simplex(surface):
    _, dirichlet, _, _ = SURFACES[surface]
    d = np.array([dirichlet([1e308, 1e308]) for _ in range(1000)])
    assert np.allclose(d, 0.5, rtol=0, atol=1e-6)


@pytest.mark.parametrize(
    "draw",
    [
        _c_core.uniform,
        G.uniform,
        lambda lo, hi: D.uniform(G, lo, hi),
        lambda lo, hi: I.TFGenerator(G).uniform(1000, lo, hi),
        lambda lo, hi: I.JAXGenerator(G).uniform(1000, lo, hi),
    ],
    ids=["module", "method", "free", "tf", "jax"],
)
def test_uniform_across_an_overflowing_width_stays_within_its_bounds(draw):
    lo, hi = -1.7e308, 1.7e308
    x = np.concatenate([np.atleast_1d(draw(lo, hi)) for _ in range(1000)])
    assert np.isfinite(x).all() and (x >= lo).all() and (x <= hi).all()
    assert (x < 0).any() and (x > 0).any()  # each sign has probability 1/2 per draw


def test_gradient_noise_with_default_settings_outlives_its_schedule():
    # The scale reaches 0 after 73,683 steps; training loops run on regardless.
    noise = AI.GradientNoise()
    for _ in range(80_000):
        noise.add_noise([0.0])
    assert noise.get_current_scale() == 0.0
    assert noise.get_step() == 80_000


def test_gradient_noise_at_zero_scale_returns_the_gradients_and_draws_nothing():
    g = _c_core.OstrelCore()
    noise = AI.GradientNoise(5e-324, 0.5, g)  # 0 from step 1 on
    noise.add_noise([0.0])
    g.reset_stats()
    grads = np.array([[1.5, -2.0], [0.25, 8.0]])
    out = noise.add_noise(grads)
    assert out.tolist() == grads.ravel().tolist()
    assert noise.get_step() == 2
    assert g.get_stats().calls == 0
