"""Arguments a careless or hostile caller passes, at every Python entry point:
NaN, infinities, huge and negative counts, wrong types, None, floats where
integers belong, empty and ragged sequences, overflowing shapes. Each call
returns a value or raises a Python exception; nothing crashes, hangs or
allocates beyond what was asked (impossible counts fail before allocating).
The laws come from the extension's own law table, so a new law is fuzzed too."""

import contextlib
import datetime
import math
import os

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from conftest import LAWS
from ostrel import _c_core

AI = _c_core.ai
I = _c_core.integrations
A = _c_core.arrays
D = _c_core.distributions

# Counts that are either small or far beyond any allocation, never the slow middle.
# AddressSanitizer aborts on an impossible operator new instead of throwing, so
# under it only the counts that every vector refuses by length are used.
HUGE = [2**63, 2**64 - 1, 2**64, 10**30]
if not os.environ.get("OSTREL_SANITIZED"):
    HUGE += [2**61, 2**62, 2**63 - 1]
INTS = st.one_of(st.integers(-5, 200), st.sampled_from([*HUGE, -(2**63), -(2**63) - 1, -(10**30)]))
FLOATS = st.one_of(st.floats(allow_nan=True, allow_infinity=True), st.sampled_from([0.0, -0.0, 5e-324, 1e308]))
SEQS = st.one_of(
    st.lists(FLOATS, max_size=6),
    st.lists(st.lists(FLOATS, max_size=3), max_size=3),
    st.tuples(FLOATS, FLOATS),
    st.just([]),
    st.just([[1.0], [1.0, 2.0]]),
)
OTHER = st.one_of(st.none(), st.text(max_size=5), st.just(object()), st.just(np.zeros((2, 2))))
WILD = st.one_of(INTS, FLOATS, SEQS, OTHER)
# Extents small enough that a valid shape stays small, or far beyond any array.
EXTENTS = st.one_of(st.integers(-3, 12), st.sampled_from([*HUGE, -(2**63)]))
SHAPES = st.one_of(st.tuples(), st.lists(EXTENTS, max_size=4).map(tuple), st.lists(WILD, max_size=3).map(tuple))

G = _c_core.OstrelCore()


def public_callables(obj):
    """Every public function, method or class of obj (read from the module itself,
    so that a new entry point is fuzzed as soon as it exists)."""
    return {name: getattr(obj, name) for name in dir(obj) if not name.startswith("_") and callable(getattr(obj, name))}


def with_generator_first(functions):
    return {name: (lambda f: lambda *a: f(G, *a))(f) for name, f in functions.items()}


ENTRY_POINTS = {
    f"{owner}.{name}": fn
    for owner, functions in {
        "module": public_callables(_c_core),  # functions, factories, and the classes' constructors
        "OstrelCore": public_callables(G),
        "distributions": with_generator_first(public_callables(D)),
        "arrays": with_generator_first(public_callables(A)),
        "AIRandom": public_callables(AI.AIRandom(G)),
        "GradientNoise": public_callables(AI.GradientNoise(rng=G)),
        "LatentSampler": public_callables(AI.LatentSampler(2, rng=G)),
        "ai": public_callables(AI),
        **{cls: public_callables(getattr(I, cls)(rng=G)) for cls in dir(I) if cls.endswith("Generator")},
    }.items()
    for name, fn in functions.items()
}
# Every law of the extension's table is among them, on all three surfaces.
assert {f"{owner}.{law}" for law in LAWS for owner in ("module", "OstrelCore", "distributions")} <= set(ENTRY_POINTS)


def call_safely(fn, args):
    with contextlib.suppress(Exception):  # any Python exception is an acceptable answer
        fn(*args)


@pytest.mark.parametrize("name", sorted(ENTRY_POINTS))
@settings(
    max_examples=60,
    deadline=datetime.timedelta(seconds=20),
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture],
)
@given(data=st.data())
def test_entry_point_survives_hostile_arguments(name, data):
    args = data.draw(st.lists(WILD, max_size=5).map(tuple))
    call_safely(ENTRY_POINTS[name], args)


@settings(max_examples=200, deadline=datetime.timedelta(seconds=20))
@given(shape=SHAPES, fn=st.sampled_from(["random_array", "randn_array", "randint_array"]))
def test_shapes(shape, fn):
    args = (shape,) if fn != "randint_array" else (shape, 0, 9)
    try:
        out = getattr(_c_core, fn)(*args)
    except Exception:
        return
    assert out.shape == tuple(int(x) for x in shape)


@pytest.mark.parametrize(
    "call",
    [
        lambda: G.random_batch(2**61),
        lambda: G.random_uint64_batch(2**63),
        lambda: G.random_bytes(2**64 - 1),
        lambda: _c_core.random_bytes(2**63 + 5),
        lambda: A.random_array_1d(G, 2**62),
        lambda: A.randint_array_1d(G, 2**62, 0, 1),
        lambda: A.random_array_2d(G, 2**62, 2**62),
        lambda: _c_core.random_array((2**40, 2**40)),
        lambda: _c_core.randint_array((2**62, 4), 0, 1),
        lambda: AI.AIRandom(G).dropout_mask(2**63),
        lambda: AI.AIRandom(G).mini_batch(2**62, 0),
        lambda: AI.LatentSampler(2**62, rng=G).sample_one(),
        lambda: AI.LatentSampler(2, rng=G).sample(2**62),
        lambda: AI.LatentSampler(2, rng=G).interpolate([0, 0], [1, 1], 2**62),
        lambda: I.TorchGenerator(rng=G).rand(2**61),
        lambda: I.JAXGenerator(G).keys(2**62),
        lambda: I.PandasGenerator(G).shuffle_indices(2**62),
    ],
)
def test_impossible_counts_fail_before_drawing(call):
    G.reset_stats()
    with pytest.raises(Exception) as info:  # noqa: PT011  (the message is checked below)
        call()
    # The vector's own length error (not reserve's "vector::reserve"), or no memory.
    assert type(info.value) is MemoryError or (
        type(info.value) is Exception and str(info.value) == "cannot create std::vector larger than max_size()"
    ), repr(info.value)
    assert G.get_stats().calls == 0


@pytest.mark.parametrize(
    ("call", "check"),
    [
        (lambda: I.TFGenerator(G).truncated_normal(100, math.inf, 1.0), lambda v: np.isinf(v).all()),
        (lambda: I.TFGenerator(G).truncated_normal(100, 0.0, math.inf), lambda v: len(v) == 100),
        (lambda: I.TFGenerator(G).truncated_normal(100, math.nan, 1.0), lambda v: np.isnan(v).all()),
        (lambda: G.gamma(math.nan, 1.0), math.isnan),
        (lambda: G.gamma(math.inf, 1.0), lambda v: v == math.inf),
        (lambda: G.gamma(5e-324, 1.0), lambda v: v == 0.0),
        (lambda: G.poisson(math.nan), lambda v: v == 0),
        (lambda: D.poisson(G, math.nan), lambda v: v == 0),
        # What the guarantees page says the plain comparisons let through.
        (lambda: _c_core.poisson(math.nan), lambda v: v == 0),
        (lambda: _c_core.student_t(math.inf), math.isnan),
        (lambda: _c_core.beta(math.inf, 2.0), math.isnan),
        (lambda: _c_core.uniform(math.inf, 2.0), math.isnan),
        (lambda: _c_core.gauss(0.0, math.nan), math.isnan),
        # Step 0 scales by pow(NaN, 0) == 1; from step 1 on the scale is NaN.
        (lambda: AI.GradientNoise(1.0, math.nan, G).add_noise([0.0]), lambda v: np.isfinite(v).all()),
        (
            lambda: (lambda gn: (gn.add_noise([0.0]), gn.add_noise([0.0]))[1])(AI.GradientNoise(1.0, math.nan, G)),
            lambda v: np.isnan(v).all(),
        ),
    ],
)
def test_non_finite_parameters_terminate(call, check):
    assert check(call())


@pytest.mark.skipif(
    bool(os.environ.get("OSTREL_SANITIZED")), reason="AddressSanitizer's operator new returns null instead of throwing"
)
def test_an_allocation_that_fails_is_an_exception_naming_it():
    with pytest.raises(Exception, match=r"^std::bad_alloc$") as info:
        _c_core.random_bytes(2**62)
    assert type(info.value) is Exception


@pytest.mark.parametrize(
    "call",
    [
        lambda: AI.GradientNoise().add_noise(None),
        lambda: AI.LatentSampler(1).interpolate(None, None, 2),
        lambda: AI.LatentSampler(1).interpolate([0.0], None, 2),
    ],
    ids=["add_noise", "interpolate", "interpolate-z2"],
)
def test_none_where_an_array_belongs_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize(
    "bad",
    [np.float32(3.7), np.float16(2.0), np.float64(3.0), 3.0, np.longdouble(2.0)],
    ids=["float32", "float16", "float64", "float", "longdouble"],
)
@pytest.mark.parametrize(
    "call",
    [
        lambda x: _c_core.random_bytes(x),
        lambda x: _c_core.randint(0, x),
        lambda x: AI.LatentSampler(x),
        lambda x: G.random_batch(x),
        lambda x: I.TorchGenerator(rng=G).randint(0, 10, x),
    ],
    ids=["random_bytes", "randint", "LatentSampler", "random_batch", "torch-randint"],
)
def test_floats_are_refused_where_integers_belong(call, bad):
    with pytest.raises(TypeError):
        call(bad)
    # Shape extents refuse them as they always refused a Python float.
    with pytest.raises(RuntimeError):
        _c_core.random_array((bad, 2))


@pytest.mark.parametrize("good", [3, np.int64(3), np.uint8(3), np.int32(3), True], ids=str)
def test_integers_of_every_kind_are_accepted(good):
    assert len(_c_core.random_bytes(good)) == int(good)
    assert 0 <= _c_core.randint(0, good) <= int(good)
