"""ostrel.Generator's bulk paths, driven by the table of bulk laws (_bridges.bulk_laws()):
the table against NumPy's signatures and dtypes; NumPy's semantics exactly (its own
seed-free API tests, and every outcome side by side with NumPy's generator, for calls
made from each row); the path each call takes, by the counters; the laws they draw
(goodness of fit on one thread and split over two); a row missing from the bench, the
reference or the goodness-of-fit cases, by name; and Dask's chunks reaching them."""

import contextlib
import inspect
import itertools
import math
import os
import re
import sys
import threading
import time

import numpy as np
import pytest
from scipy import special, stats

import ostrel
from conftest import run_python
from ostrel import _bridges

upstream = pytest.importorskip("numpy.random.tests.test_generator_mt19937")

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROWS = {row["name"]: row for row in _bridges.bulk_laws()}
THRESHOLD = _bridges.bulk_threshold()


def _with_bulk_threshold(n):
    """Calls of n values or more take the bulk path, until the fixture ends."""
    default = _bridges.bulk_threshold()
    _bridges.bulk_threshold(n)
    try:
        yield n
    finally:
        _bridges.bulk_threshold(default)


@pytest.fixture
def bulk_everywhere():
    """Every sized call takes the bulk path, so that tests written with small sizes
    exercise it (by default calls under the threshold keep NumPy's own)."""
    yield from _with_bulk_threshold(1)


@pytest.fixture(params=[1, None], ids=["bulk everywhere", "bulk from the threshold"])
def bulk_min(request):
    yield from _with_bulk_threshold(request.param or _bridges.bulk_threshold())


@pytest.fixture(params=[1, 2], ids=["1 thread", "2 threads"])
def threads(request):
    ostrel.set_threads(request.param)
    yield request.param
    ostrel.set_threads(1)


# NumPy's own Generator tests that hold for any bit generator (no seeded values).
SEED_FREE = {
    "TestIntegers": [
        "test_unsupported_type",
        "test_bounds_checking",
        "test_bounds_checking_array",
        "test_rng_zero_and_extremes",
        "test_rng_zero_and_extremes_array",
        "test_full_range",
        "test_full_range_array",
        "test_in_bounds_fuzz",
        "test_int64_uint64_broadcast_exceptions",
        "test_int64_uint64_corner_case",
        "test_respect_dtype_singleton",
        "test_respect_dtype_array",
        "test_zero_size",
        "test_error_byteorder",
        "test_integers_small_dtype_chisquared",
    ],
    "TestRandomDist": [
        "test_random_unsupported_type",
        "test_standard_normal_unsupported_type",
        "test_standard_exponential_type_error",
        "test_exponential_0",
        "test_normal_0",
        "test_uniform_range_bounds",
        "test_uniform_zero_range",
        "test_uniform_neg_range",
        "test_scalar_exception_propagation",
    ],
    "TestSingleEltArrayInput": ["test_one_arg_funcs", "test_two_arg_funcs", "test_integers", "test_three_arg_funcs"],
}


def _parameter_sets(method):
    """The keyword sets pytest would call an upstream test method with."""
    sets = [{}]
    for mark in getattr(method, "pytestmark", []):
        if mark.name == "parametrize":
            names = [n.strip() for n in mark.args[0].split(",")]
            rows = [row if len(names) > 1 else (row,) for row in mark.args[1]]
            sets = [dict(s, **dict(zip(names, row))) for s in sets for row in rows]
    if "endpoint" in inspect.signature(method).parameters:
        sets = [dict(s, endpoint=e) for s in sets for e in (False, True)]
    return sets


@pytest.mark.parametrize(("case", "name"), [(c, n) for c, names in SEED_FREE.items() for n in names])
@pytest.mark.usefixtures("bulk_everywhere")
def test_numpy_generator_api_tests_pass(case, name, monkeypatch):
    rng = ostrel.Generator()
    monkeypatch.setattr(upstream, "random", rng)
    instance = getattr(upstream, case)()
    if hasattr(instance, "rfunc"):
        instance.rfunc = rng.integers
    method = getattr(instance, name)
    for kwargs in _parameter_sets(method):
        method(**kwargs)


BIG = 2000


def _out(shape=BIG, dtype=np.float64, order="C", step=1, writeable=True):
    def make():
        a = np.zeros(shape if step == 1 else (BIG * step,), dtype, order=order)[::step]
        a.flags.writeable = writeable
        return a

    return make


def _items(shape=BIG, dtype=np.int64, step=1, writeable=True):
    """Distinct items to shuffle, as _out makes outputs."""

    def make():
        a = np.arange(int(np.prod(shape)) * step).astype(dtype)[::step].reshape(shape)
        a.flags.writeable = writeable
        return a

    return make


# (method, args, kwargs); a callable kwarg value makes a fresh array for each call.
CASES = [
    ("random", (), {}),
    ("random", (BIG,), {}),
    ("random", ((40, 50),), {"dtype": np.float32}),
    ("random", (BIG,), {"dtype": "f8"}),
    ("random", (BIG,), {"dtype": None}),
    ("random", (BIG,), {"dtype": ">f8"}),
    ("random", (BIG,), {"dtype": np.int32}),
    ("random", (BIG,), {"dtype": "not a dtype"}),
    ("random", (-1,), {}),
    ("random", (2.5,), {}),
    ("random", ((40, -1),), {}),
    ("random", (0,), {}),
    ("random", ((),), {}),
    ("random", (np.int64(BIG),), {}),
    ("random", (), {"out": _out()}),
    ("random", (BIG,), {"out": _out()}),
    ("random", (BIG + 1,), {"out": _out()}),
    ("random", (), {"out": _out(dtype=np.float32)}),
    ("random", (), {"out": _out(dtype=np.float32), "dtype": np.float32}),
    ("random", (), {"out": _out((40, 50), order="F")}),
    ("random", (), {"out": _out(step=2)}),
    ("random", (), {"out": _out(writeable=False)}),
    ("random", (), {"out": _out(dtype=np.int64)}),
    ("uniform", (), {}),
    ("uniform", (-3, 5.5, BIG), {}),
    ("uniform", (np.float32(1), np.int8(3)), {"size": (40, 50)}),
    ("uniform", (2, 1, BIG), {}),
    ("uniform", (1.5, 1.5, BIG), {}),
    ("uniform", (0.0, -0.0, BIG), {}),
    ("uniform", (-0.0, 0.0, BIG), {}),
    ("uniform", (-np.inf, 0, BIG), {}),
    ("uniform", (0, np.nan, BIG), {}),
    ("uniform", (-1e308, 1e308, BIG), {}),
    ("uniform", (0, 10**400, BIG), {}),
    ("uniform", (True, 3, BIG), {}),
    ("uniform", ("1", 2, BIG), {}),
    ("uniform", (1j, 2, BIG), {}),
    ("uniform", (np.array([0.0, 1.0]), 2.0, (BIG, 2)), {}),
    ("uniform", (np.array(0.5), 2.0, BIG), {}),
    ("normal", (), {}),
    ("normal", (5, 2, (40, 50)), {}),
    ("normal", (0, -1, BIG), {}),
    ("normal", (0, -0.0, BIG), {}),
    ("normal", (3, 0, BIG), {}),
    ("normal", (0, np.nan, BIG), {}),
    ("normal", (np.nan, 1, BIG), {}),
    ("normal", (0, np.inf, BIG), {}),
    ("normal", ([0, 1], 1, (BIG, 2)), {}),
    ("normal", (0, 1), {"size": -5}),
    ("standard_normal", (BIG,), {}),
    ("standard_normal", (BIG,), {"dtype": np.float32}),
    ("standard_normal", (BIG,), {"dtype": np.int32}),
    ("standard_normal", (), {"out": _out()}),
    ("standard_normal", (BIG + 1,), {"out": _out()}),
    ("standard_normal", (), {"out": _out(dtype=np.float32), "dtype": np.float32}),
    ("standard_normal", (), {"out": _out(step=2)}),
    ("standard_exponential", (BIG,), {}),
    ("standard_exponential", (BIG,), {"dtype": np.float32}),
    ("standard_exponential", (BIG,), {"method": "inv"}),
    ("standard_exponential", (BIG,), {"method": "bad"}),
    ("standard_exponential", (BIG,), {"dtype": np.int32}),
    ("standard_exponential", (), {"out": _out()}),
    ("exponential", (2.5, BIG), {}),
    ("exponential", (-1, BIG), {}),
    ("exponential", (0, BIG), {}),
    ("exponential", (-0.0, BIG), {}),
    ("exponential", (np.inf, BIG), {}),
    ("exponential", ([1, 2], (BIG, 2)), {}),
    ("integers", (10,), {}),
    ("integers", (), {"high": 10, "size": BIG}),  # low is required, also by keyword alone
    ("integers", (), {"size": BIG}),
    ("integers", (10, None, BIG), {}),
    ("integers", (-7, 10, (40, 50)), {}),
    ("integers", (5, 5, BIG), {}),
    ("integers", (5, 5, BIG), {"endpoint": True}),
    ("integers", (10, 0, BIG), {}),
    ("integers", (-129, 0, BIG), {"dtype": np.int8}),
    ("integers", (-128, 128, BIG), {"dtype": np.int8}),
    ("integers", (0, 256, BIG), {"dtype": np.uint8}),
    ("integers", (0, 257, BIG), {"dtype": np.uint8}),
    ("integers", (0, 255, BIG), {"dtype": np.uint8, "endpoint": True}),
    ("integers", (0, 2**64, BIG), {"dtype": np.uint64}),
    ("integers", (-(2**63), 2**63, BIG), {}),
    ("integers", (0, 2**63 + 1, BIG), {}),
    ("integers", (0, 2**32, BIG), {"dtype": np.uint32}),
    ("integers", (-1, 2**32, BIG), {}),
    ("integers", (0, 2, BIG), {"dtype": bool}),
    # bool's edges: one bound, a closed range, a single value, bool bounds, ranges NumPy refuses.
    ("integers", (2, None, BIG), {"dtype": bool}),
    ("integers", (0, 1, BIG), {"dtype": bool, "endpoint": True}),
    ("integers", (1, 2, BIG), {"dtype": np.bool_}),
    ("integers", (0, 1, BIG), {"dtype": "?"}),
    ("integers", (1, 1, BIG), {"dtype": bool, "endpoint": True}),
    ("integers", (np.False_, np.True_, BIG), {"dtype": bool, "endpoint": True}),
    ("integers", (np.True_, None, (40, 50)), {"dtype": bool}),
    ("integers", (True, 2, BIG), {"dtype": bool}),
    ("integers", (0, 3, BIG), {"dtype": bool}),
    ("integers", (-1, 1, BIG), {"dtype": bool}),
    ("integers", (1, 1, BIG), {"dtype": bool}),
    ("integers", (2, 2, BIG), {"dtype": bool, "endpoint": True}),
    ("integers", (0, 2, BIG), {"dtype": bool, "endpoint": True}),
    ("integers", (0, 2, BIG), {"dtype": bool, "endpoint": 1}),
    ("integers", (0, 2, BIG), {"dtype": ">?"}),
    # The narrow types' full ranges and single values.
    ("integers", (0, 65536, BIG), {"dtype": np.uint16}),
    ("integers", (-32768, 32768, (40, 50)), {"dtype": np.int16}),
    ("integers", (-32768, 32767, BIG), {"dtype": np.int16, "endpoint": True}),
    ("integers", (0, 65537, BIG), {"dtype": np.uint16}),
    ("integers", (255, 256, BIG), {"dtype": np.uint8}),
    ("integers", (-128, -127, BIG), {"dtype": np.int8}),
    ("integers", (127, None, BIG), {"dtype": np.int8, "endpoint": True}),
    ("integers", (0, 10, BIG), {"dtype": float}),
    ("integers", (0, 10, BIG), {"dtype": ">i4"}),
    ("integers", (0, 10, BIG), {"dtype": "int"}),
    ("integers", (0, 10, BIG), {"dtype": np.intc}),
    ("integers", (0, 10, BIG), {"dtype": np.uint16}),
    ("integers", (0.5, 10, BIG), {}),
    ("integers", (True, 10, BIG), {}),
    ("integers", (np.int8(0), np.uint64(10), BIG), {}),
    ("integers", ([0, 1], 10, (BIG, 2)), {}),
    ("integers", (0, 10, BIG), {"endpoint": 1}),
    ("bytes", (-1,), {}),
    ("bytes", (0,), {}),
    ("bytes", (5,), {}),
    ("bytes", (BIG + 3,), {}),
    ("bytes", (2.0,), {}),
    ("bytes", (np.int64(BIG),), {}),
    # Sizes NumPy refuses though they are iterable, dtypes it returns under their sized
    # name, and byte counts past memory.
    ("random", ({BIG: 1},), {}),
    ("random", ({BIG, 2},), {}),
    ("random", (), {"size": lambda: (n for n in [BIG])}),
    ("standard_normal", ({BIG: 1},), {}),
    ("integers", (0, 9), {"size": {BIG, 3}}),
    ("integers", (0, 9, BIG), {"dtype": np.longlong}),
    ("integers", (0, 9, BIG), {"dtype": "q"}),
    ("integers", (0, 9, BIG), {"dtype": np.ulonglong}),
    ("integers", (0, 9, BIG), {"dtype": "Q"}),
    ("bytes", (2**63 - 1,), {}),
    ("bytes", (2**62,), {}),
    # Arguments that do not bind: NumPy's own messages.
    ("random", (1, 2, 3, 4), {}),
    ("random", (), {"size": BIG, "bogus": 1}),
    ("standard_normal", (BIG,), {"size": BIG}),
    ("uniform", (0, 1, BIG, 4), {}),
    ("integers", (), {}),
    ("integers", (0, 9, BIG), {"low": 3}),
    ("standard_exponential", (), {"size": BIG, "method": "zig", "dtype": np.float64, "out": None, "x": 1}),
    ("bytes", (), {}),
    ("bytes", (BIG,), {"length": BIG}),
    # Laws at their edges: wald where NumPy's arithmetic makes every value 0 (given back)
    # and where it does not, vonmises's regimes and its wrap of a huge mu, zipf's least a
    # and a huge one, logseries's p of 0 and its largest p.
    ("wald", (0.5, 1e-300, BIG), {}),
    ("wald", (1e20, 1.0, BIG), {}),
    ("wald", (0.5, 1e300, BIG), {}),
    ("vonmises", (1e300, 4.0, BIG), {}),
    ("vonmises", (100.0, 1e7, BIG), {}),
    ("vonmises", (2.0, 0.0, BIG), {}),
    ("zipf", (1 + 2**-52, BIG), {}),
    ("zipf", (1e300, BIG), {}),
    ("logseries", (0.0, BIG), {}),
    ("logseries", (1 - 2**-53, BIG), {}),
    # Shuffles and permutations: in bulk along a C-contiguous first axis, NumPy's otherwise.
    ("shuffle", (), {"x": _items()}),
    ("shuffle", (), {"x": _items((BIG, 3))}),
    ("shuffle", (), {"x": _items((BIG, 3)), "axis": 1}),
    ("shuffle", (), {"x": _items((BIG, 3)), "axis": -2}),
    ("shuffle", (), {"x": _items(), "axis": -1}),
    ("shuffle", (), {"x": _items(), "axis": 1}),
    ("shuffle", (), {"x": _items(), "axis": np.int8(0)}),
    ("shuffle", (), {"x": _items(), "axis": 0.0}),
    ("shuffle", (), {"x": _items(), "axis": True}),
    ("shuffle", (), {"x": _items(dtype="S3")}),
    ("shuffle", (), {"x": _items(dtype=">i4")}),
    ("shuffle", (), {"x": _items(dtype=np.complex128)}),
    ("shuffle", (), {"x": _items(dtype=object)}),
    ("shuffle", (), {"x": _items(dtype="i4,i4")}),
    ("shuffle", (), {"x": _items(step=2)}),
    ("shuffle", (), {"x": _items(writeable=False)}),
    ("shuffle", (), {"x": lambda: np.array(5)}),
    ("shuffle", (), {"x": lambda: list(range(BIG))}),
    ("shuffle", (), {}),
    ("shuffle", (), {"x": _items(), "axis": 0, "bogus": 1}),
    ("permutation", (BIG,), {}),
    ("permutation", (np.int64(BIG),), {}),
    ("permutation", (-5,), {}),
    ("permutation", (2.5,), {}),
    ("permutation", (True,), {}),
    ("permutation", (), {"x": _items((BIG, 3))}),
    ("permutation", (), {"x": _items((3, BIG)), "axis": 1}),  # BIG! orders: NumPy's two results never agree
    ("permutation", (), {"x": _items(), "axis": 1}),
    ("permutation", (), {"x": _items(step=2)}),
    ("permutation", (), {"x": _items(writeable=False)}),
    ("permutation", (), {"x": _items(dtype=object)}),
    ("permutation", (), {"x": lambda: list(range(BIG))}),
    ("permutation", (), {"x": lambda: np.array(5)}),
    ("permutation", (), {}),
    # Choice without replacement and without p: in bulk, of an int or along an ndarray's axis.
    ("choice", (BIG, BIG), {"replace": False}),
    ("choice", (np.int64(BIG), (10, 20)), {"replace": np.False_, "shuffle": False}),
    ("choice", (BIG, np.int8(7), False, None, 0, np.True_), {}),
    ("choice", (), {"a": _items((BIG, 3)), "size": 7, "replace": False}),
    ("choice", (), {"a": _items((3, BIG)), "size": (2, 3), "replace": False, "axis": 1}),
    ("choice", (), {"a": _items((3, BIG)), "size": 7, "replace": False, "axis": -1}),
    ("choice", (), {"a": _items(dtype=object), "size": 7, "replace": False}),
    ("choice", (), {"a": _items(), "size": 7, "replace": False, "axis": 1}),
    ("choice", (), {"a": _items(), "size": 7, "replace": False, "axis": True}),
    ("choice", (), {"a": lambda: np.array(5), "size": 3, "replace": False}),
    ("choice", (), {"a": lambda: list(range(BIG)), "size": 7, "replace": False}),
    ("choice", (5, 6), {"replace": False}),
    ("choice", (5, (2, -3)), {"replace": False}),
    ("choice", (5, (-2, -3)), {"replace": False}),
    ("choice", (5, 0), {"replace": False}),
    ("choice", (0, 0), {"replace": False}),
    ("choice", (0, 1), {"replace": False}),
    ("choice", (-5, 3), {"replace": False}),
    ("choice", (2**70, 3), {"replace": False}),
    ("choice", (True, 1), {"replace": False}),
    ("choice", (5,), {"replace": False}),
    ("choice", (5, 3.0), {"replace": False}),
    ("choice", (5, [3]), {"replace": False}),
    ("choice", (5, 3), {"replace": False, "p": [0.2] * 5}),
    ("choice", (5, 3), {"replace": 0}),
    ("choice", (5, 3), {"replace": False, "shuffle": "no"}),
    ("choice", (BIG, 3), {"replace": False, "bogus": 1}),
    ("choice", (BIG, 3, False), {"replace": False}),
    ("choice", (), {"size": 3, "replace": False}),
    # Dirichlet by normalised gammas in bulk, for a 1-d alpha whose largest is at least 0.1.
    ("dirichlet", ([1.0, 2.0, 3.0], BIG), {}),
    ("dirichlet", (), {"alpha": lambda: np.array([1.0, 2.0, 3.0]), "size": (10, 200)}),
    ("dirichlet", ((0, 1, 2), np.int64(BIG)), {}),
    ("dirichlet", ([True, 2], BIG), {}),
    ("dirichlet", (), {"alpha": lambda: np.array([1, 2], np.float32), "size": BIG}),
    ("dirichlet", ([0.05, 0.05], BIG), {}),  # NumPy's stick of betas
    ("dirichlet", ([0, 0], BIG), {}),
    ("dirichlet", ([-1.0, 2.0], BIG), {}),
    ("dirichlet", ([np.nan, 1.0], BIG), {}),
    ("dirichlet", ([np.inf, 1.0], BIG), {}),
    ("dirichlet", ([], BIG), {}),
    ("dirichlet", ([[1.0, 2.0], [3.0, 4.0]], BIG), {}),
    ("dirichlet", (5, BIG), {}),
    ("dirichlet", ([1 + 0j, 2], BIG), {}),
    ("dirichlet", (["a", "b"], BIG), {}),
    ("dirichlet", ([1.0, 2.0], -1), {}),
    ("dirichlet", ([1.0, 2.0], (2, -1)), {}),
    ("dirichlet", ([1.0, 2.0], 2.0), {}),
    ("dirichlet", ([1.0, 2.0], [BIG]), {}),
    ("dirichlet", ([1.0, 2.0], 0), {}),
    ("dirichlet", ([1.0, 2.0],), {}),
    ("dirichlet", ([1.0, 2.0], BIG), {"bogus": 1}),
    ("dirichlet", ([1.0, 2.0], BIG), {"size": BIG}),
    ("multinomial", (20, [0.2, 0.3, 0.5], BIG), {}),
    ("multinomial", (), {"n": np.int64(20), "pvals": (0.2, 0.3, 0.5), "size": (10, 200)}),
    ("multinomial", (5, np.array([0.5, 0.5], np.float32), np.uint16(BIG)), {}),
    ("multinomial", (2**62, [0.25, 0.75], BIG), {}),
    ("multinomial", (0, [0.2, 0.8], BIG), {}),  # every vector the same: compared value for value
    ("multinomial", (7, [0.0, 1.0], BIG), {}),
    ("multinomial", (7, [1, 0, 0], BIG), {}),
    ("multinomial", (7, [0.6, 0.6], BIG), {}),  # the last probability is not read
    ("multinomial", (7, [0.5], BIG), {}),
    ("multinomial", (7, [0.7, 0.4, 0.1], BIG), {}),
    ("multinomial", (7, [0.5, 0.5 + 2e-12, 0.0], BIG), {}),
    ("multinomial", (7, [1.2, -0.2], BIG), {}),
    ("multinomial", (7, [math.nan, 0.5], BIG), {}),
    ("multinomial", (-1, [0.5, 0.5], BIG), {}),
    ("multinomial", (7, [], BIG), {}),
    ("multinomial", (7, [[0.5, 0.5]], BIG), {}),
    ("multinomial", ([7, 8], [0.5, 0.5]), {}),
    ("multinomial", (7, [0.5, 0.5], 0), {}),
    ("multinomial", (7, [0.5, 0.5], (BIG, 0)), {}),
    ("multinomial", (7, [0.5, 0.5]), {}),
    ("multinomial", (7.0, [0.5, 0.5], BIG), {}),
    ("multinomial", (True, [0.5, 0.5], BIG), {}),
    ("multinomial", (2**63, [0.5, 0.5], BIG), {}),
    ("multinomial", (7, [0.5, "0.5"], BIG), {}),
    ("multinomial", (7, [1 / 2000] * 2000, BIG), {}),
    ("multinomial", (7, [0.5, 0.5], -1), {}),
    ("multinomial", (7, [0.5, 0.5], BIG), {"bogus": 1}),
    ("multivariate_hypergeometric", ([10, 20, 30], 12, BIG), {}),
    ("multivariate_hypergeometric", ([10, 20, 30], 50, BIG), {"method": "count"}),
    ("multivariate_hypergeometric", (), {"colors": (10,) * 20, "nsample": np.int64(5), "size": (10, 200)}),
    ("multivariate_hypergeometric", (np.array([3, 4, 5], np.uint8), 6, np.uint16(BIG)), {}),
    ("multivariate_hypergeometric", ([60], 12, BIG), {}),  # every vector the same: compared value for value
    ("multivariate_hypergeometric", ([10, 0, 30], 40, BIG), {}),
    ("multivariate_hypergeometric", ([10, 20, 30], 0, BIG), {}),
    ("multivariate_hypergeometric", ([0, 0], 0, BIG), {}),
    ("multivariate_hypergeometric", ([1] * 200, 100, BIG), {}),  # NumPy's marginals are the cheaper
    ("multivariate_hypergeometric", ([10, 20, 30], 61, BIG), {}),
    ("multivariate_hypergeometric", ([10, -20, 30], 5, BIG), {}),
    ("multivariate_hypergeometric", ([10, 20.0, 30], 5, BIG), {}),
    ("multivariate_hypergeometric", ([10, True], 5, BIG), {}),
    ("multivariate_hypergeometric", ([[10, 20]], 5, BIG), {}),
    ("multivariate_hypergeometric", ([], 0, BIG), {}),
    ("multivariate_hypergeometric", ([10**9, 1], 5, BIG), {}),
    ("multivariate_hypergeometric", ([10, 20], 5.0, BIG), {}),
    ("multivariate_hypergeometric", ([10, 20], -1, BIG), {}),
    ("multivariate_hypergeometric", ([10, 20], 5, BIG), {"method": "other"}),
    ("multivariate_hypergeometric", ([10, 20], 5, 0), {}),
    ("multivariate_hypergeometric", ([10, 20], 5), {}),
    ("multivariate_hypergeometric", ([10, 20], 5, -1), {}),
    ("multivariate_hypergeometric", ([10, 20], 5, BIG), {"bogus": 1}),
]


def _outcome(rng, method, args, kwargs):
    """What a call does: ("raises", type, message) or ("returns", type, shape, dtype,
    result is out, result)."""
    kwargs = {k: v() if callable(v) else v for k, v in kwargs.items()}
    try:
        result = getattr(rng, method)(*args, **kwargs)
    except Exception as e:
        return ("raises", type(e), re.sub(r" at 0x[0-9a-f]+", "", str(e)))  # an object's address aside
    # The dtype's own character too: int64 and longlong are equal dtypes of different types.
    shape, dtype = (result.shape, (result.dtype, result.dtype.char)) if isinstance(result, np.ndarray) else (None, None)
    return ("returns", type(result), shape, dtype, result is kwargs.get("out", ()), result)


def _deterministic(a, b):
    """Two of NumPy's results that are equal although 100 values or more were drawn:
    the call's result does not depend on the draws."""
    values = np.frombuffer(a, np.uint8) if isinstance(a, bytes) else np.asarray(a)
    return values.size >= 100 and np.array_equal(np.asarray(a, object), np.asarray(b, object))


@pytest.mark.parametrize(("method", "args", "kwargs"), CASES)
@pytest.mark.usefixtures("bulk_min")
def test_every_outcome_is_numpys(method, args, kwargs):
    _assert_numpys(method, args, kwargs)


def _assert_numpys(method, args, kwargs):
    # Same exception and message, or the same kind of result (type, shape, dtype,
    # `out` itself); where NumPy's result does not depend on the draws, the same values.
    theirs = _outcome(np.random.default_rng(), method, args, kwargs)
    ours = _outcome(ostrel.Generator(), method, args, kwargs)
    assert ours[:-1] == theirs[:-1] if ours[0] == "returns" else ours == theirs
    if theirs[0] == "returns" and _deterministic(
        theirs[-1], _outcome(np.random.default_rng(), method, args, kwargs)[-1]
    ):
        np.testing.assert_array_equal(np.asarray(ours[-1]), np.asarray(theirs[-1]))


# Goodness of fit: each sample 2**17 values (above the size at which a fill is split
# over two threads), and each test's p-value threshold is 1e-10, so none fails by
# chance with probability above 1e-10 (the KS and chi-squared p-values are uniform
# under the law, or conservative).
N = 2**17
P_MIN = 1e-10


class _Wrapped:
    """A circular law's distribution function on [-pi, pi] (scipy's vonmises counts from
    loc - pi, past pi too)."""

    def __init__(self, law):
        self.law = law

    def cdf(self, x):
        return self.law.cdf(x) - self.law.cdf(-math.pi)


CONTINUOUS = [
    ("random", {}, stats.uniform()),
    ("random", {"dtype": np.float32}, stats.uniform()),
    ("uniform", {"low": -3.0, "high": 5.5}, stats.uniform(-3.0, 8.5)),
    ("standard_normal", {}, stats.norm()),
    ("standard_normal", {"dtype": np.float32}, stats.norm()),
    ("normal", {"loc": 5.0, "scale": 0.25}, stats.norm(5.0, 0.25)),
    ("standard_exponential", {}, stats.expon()),
    ("standard_exponential", {"dtype": np.float32}, stats.expon()),
    ("exponential", {"scale": 3.0}, stats.expon(scale=3.0)),
    # A parameter in each regime of the law's algorithm: a shape below 1 and above,
    # beta by Johnk's method (both parameters at most 1) and by two gammas.
    ("standard_gamma", {"shape": 0.5}, stats.gamma(0.5)),
    ("standard_gamma", {"shape": 2.5, "dtype": np.float32}, stats.gamma(2.5)),
    ("gamma", {"shape": 3.0, "scale": 2.0}, stats.gamma(3.0, scale=2.0)),
    ("beta", {"a": 0.5, "b": 0.7}, stats.beta(0.5, 0.7)),
    ("beta", {"a": 2.0, "b": 3.0}, stats.beta(2.0, 3.0)),
    ("chisquare", {"df": 3.0}, stats.chi2(3.0)),
    ("standard_t", {"df": 5.0}, stats.t(5.0)),
    ("f", {"dfnum": 3.0, "dfden": 7.0}, stats.f(3.0, 7.0)),
    ("lognormal", {"mean": 0.5, "sigma": 0.75}, stats.lognorm(0.75, scale=math.exp(0.5))),
    ("logistic", {"loc": 1.0, "scale": 2.0}, stats.logistic(1.0, 2.0)),
    ("laplace", {"loc": -1.0, "scale": 0.5}, stats.laplace(-1.0, 0.5)),
    ("gumbel", {"loc": 0.5, "scale": 2.0}, stats.gumbel_r(0.5, 2.0)),
    ("weibull", {"a": 1.5}, stats.weibull_min(1.5)),
    ("pareto", {"a": 3.0}, stats.lomax(3.0)),  # NumPy's Pareto is the Lomax law
    ("power", {"a": 2.0}, stats.powerlaw(2.0)),
    ("rayleigh", {"scale": 2.0}, stats.rayleigh(scale=2.0)),
    ("standard_cauchy", {}, stats.cauchy()),
    ("triangular", {"left": -1.0, "mode": 0.5, "right": 2.0}, stats.triang(0.5, -1.0, 3.0)),
    ("triangular", {"left": 0.0, "mode": 0.0, "right": 1.0}, stats.triang(0.0)),  # the mode at an end
    # A chi-square plus a shifted normal's square above 1 degree, a poisson mixture at 1 or
    # below, and the central law.
    ("noncentral_chisquare", {"df": 3.0, "nonc": 2.0}, stats.ncx2(3.0, 2.0)),
    ("noncentral_chisquare", {"df": 0.5, "nonc": 4.0}, stats.ncx2(0.5, 4.0)),
    ("noncentral_chisquare", {"df": 2.5, "nonc": 0.0}, stats.chi2(2.5)),
    ("noncentral_f", {"dfnum": 3.0, "dfden": 7.0, "nonc": 2.0}, stats.ncf(3.0, 7.0, 2.0)),
    # The normal's square mostly below 2 scale / mean and mostly above (invgauss's mu is
    # mean / scale).
    ("wald", {"mean": 1.0, "scale": 4.0}, stats.invgauss(0.25, scale=4.0)),
    ("wald", {"mean": 2.0, "scale": 0.001}, stats.invgauss(2000.0, scale=0.001)),
    # Uniform below kappa 1e-8, Best and Fisher's rejection (angles wrapped past pi), NumPy's
    # normal above kappa 1e6.
    ("vonmises", {"mu": 2.0, "kappa": 1e-9}, stats.uniform(-math.pi, 2 * math.pi)),
    ("vonmises", {"mu": 0.5, "kappa": 2.0}, _Wrapped(stats.vonmises(2.0, loc=0.5))),
    ("vonmises", {"mu": 3.0, "kappa": 0.7}, _Wrapped(stats.vonmises(0.7, loc=3.0))),
    ("vonmises", {"mu": -2.0, "kappa": 4e6}, stats.norm(-2.0, 5e-4)),
]


class _Zipf:
    """Zipf's law of exponent a on 1 .. 2**63 - 1, the values NumPy's zipf draws (it draws
    again past them), by Hurwitz's zeta (scipy's zipf sums its pmf for each cdf)."""

    LAST = 2**63 - 1

    def __init__(self, a):
        self.a = a
        self.beyond = special.zeta(a, float(self.LAST + 1))
        self.mass = special.zeta(a) - self.beyond

    def pmf(self, k):
        return np.asarray(k, np.float64) ** -self.a / self.mass

    def sf(self, k):
        k = np.maximum(np.asarray(k, np.float64), 0.0)
        return np.clip((special.zeta(self.a, k + 1.0) - self.beyond) / self.mass, 0.0, 1.0)

    def cdf(self, k):
        return 1.0 - self.sf(k)

    def ppf(self, q):
        lo, hi = 1, self.LAST  # the least k of cdf(k) >= q, by bisection
        while lo < hi:
            mid = (lo + hi) // 2
            lo, hi = (lo, mid) if self.cdf(mid) >= q else (mid + 1, hi)
        return lo


# Counts: a small mean and a large one for the poisson and the binomial (inversion,
# PTRS and BTRD), the binomial's p above 1/2 (drawn mirrored), the negative binomial
# of small and large poisson means (multiplication, PTRS), and zipf with its exponential
# by inversion below 2**63 (a near 1, where most of the law lies past 2**63) and by the
# ziggurat (a heavy tail that passes 2**63 now and then, and a light one), and the
# logarithmic series mostly 1 at once and with a long tail (ln q near 0).
DISCRETE = [
    ("poisson", {"lam": 4.0}, stats.poisson(4.0)),
    ("poisson", {"lam": 37.5}, stats.poisson(37.5)),
    ("geometric", {"p": 0.3}, stats.geom(0.3)),
    ("binomial", {"n": 10, "p": 0.3}, stats.binom(10, 0.3)),
    ("binomial", {"n": 2000, "p": 0.4}, stats.binom(2000, 0.4)),
    ("binomial", {"n": 30, "p": 0.8}, stats.binom(30, 0.8)),
    ("binomial", {"n": 200, "p": 0.9}, stats.binom(200, 0.9)),
    ("negative_binomial", {"n": 2.5, "p": 0.6}, stats.nbinom(2.5, 0.6)),
    ("negative_binomial", {"n": 40.0, "p": 0.3}, stats.nbinom(40.0, 0.3)),
    ("zipf", {"a": 1.0000001}, _Zipf(1.0000001)),
    ("zipf", {"a": 1.2}, _Zipf(1.2)),
    ("zipf", {"a": 2.0}, _Zipf(2.0)),
    ("logseries", {"p": 0.001}, stats.logser(0.001)),
    ("logseries", {"p": 0.5}, stats.logser(0.5)),
    ("logseries", {"p": 0.99}, stats.logser(0.99)),
    # The urn (a small side, few values a call) or the table; mirrored for more good
    # than bad items and for a sample past half the population; a side at its bound.
    ("hypergeometric", {"ngood": 10, "nbad": 5, "nsample": 3}, stats.hypergeom(15, 10, 3)),
    ("hypergeometric", {"ngood": 100, "nbad": 200, "nsample": 50}, stats.hypergeom(300, 100, 50)),
    ("hypergeometric", {"ngood": 500, "nbad": 300, "nsample": 700}, stats.hypergeom(800, 500, 700)),
    ("hypergeometric", {"ngood": 10**8, "nbad": 10**8, "nsample": 1000}, stats.hypergeom(2 * 10**8, 10**8, 1000)),
]


# Bulk laws tested by functions of their own rather than by rows of CONTINUOUS.
OWN_TESTS = {
    "integers": "test_integers_are_uniform_over_their_range",
    "bytes": "test_full_range_integers_and_bytes_have_balanced_bits",
}


def test_every_bulk_law_has_a_goodness_of_fit_case():
    # Every dtype of every continuous law by a row of CONTINUOUS, every integer dtype by
    # a case of the integers' test; a law without either fails here by name.
    cases = {(m, np.dtype(kw.get("dtype", np.float64)).name) for m, kw, _ in CONTINUOUS}
    cases |= {(m, "int64") for m, _, _ in DISCRETE}
    integer_cases = {np.dtype(d).name for _, _, d in INTEGER_CASES}
    missing = [
        (name, d)
        for name, row in ROWS.items()
        for d in row["dtypes"]
        if (name, d) not in cases and not (name == "integers" and d in integer_cases)
    ]
    missing += [name for name, row in ROWS.items() if not row["dtypes"] and name not in OWN_TESTS]
    assert not missing, f"add goodness-of-fit cases for {missing} to tests/python/test_generator_bulk.py"
    assert all(callable(globals()[test]) for test in OWN_TESTS.values())


def _fits(sample, law):
    """Whether a sample follows the law: for a continuous law by KS and by 1000
    equiprobable cells (sensitive to a wrong layer of a ziggurat, which KS hardly sees);
    for a count by each value of the support a cell (past 10**4 values, ranges of them),
    neighbours pooled so that every cell expects 20 or more. A p-value below 1e-10 has that probability."""
    if not hasattr(law, "pmf"):
        cells = np.clip((law.cdf(sample) * 1000).astype(np.int64), 0, 999)
        return (
            stats.kstest(sample, law.cdf).pvalue > P_MIN
            and stats.chisquare(np.bincount(cells, minlength=1000)).pvalue > P_MIN
        )
    n = len(sample)
    lo, hi = int(law.ppf(1e-9)), int(law.ppf(1 - 1e-9))
    # A cell from each edge to the next: one for each value, and past 10**4 values (a heavy
    # tail) up to 1000 of geometrically growing widths; the first also takes what lies
    # below lo, the last what lies above its edge.
    edges = np.arange(lo, min(hi, lo + 10**4) + 1)
    if hi > edges[-1]:
        wide = np.geomspace(edges[-1] + 1, min(hi, 2**62), 1000).astype(np.int64)
        edges = np.unique(np.concatenate([edges, wide]))
    reached = np.concatenate([[1.0], law.sf(edges[1:] - 1)])  # P(value >= edge)
    p = reached - np.append(reached[1:], 0.0)
    cell = np.clip(np.searchsorted(edges, sample, side="right") - 1, 0, len(edges) - 1)
    observed = np.bincount(cell, minlength=len(edges))
    cells_o, cells_e, o, e = [], [], 0, 0.0
    for count, expected in zip(observed, p * n):
        o, e = o + count, e + expected
        if e >= 20:
            cells_o.append(o)
            cells_e.append(e)
            o, e = 0, 0.0
    cells_o[-1] += o
    cells_e[-1] += e
    return stats.chisquare(cells_o, np.array(cells_e) * sum(cells_o) / sum(cells_e)).pvalue > P_MIN


# Each case a test of one (the KS and cells tests of a continuous law: two), so none
# fails by chance with probability above 2e-10.
@pytest.mark.parametrize(("method", "kwargs", "law"), CONTINUOUS)
@pytest.mark.usefixtures("threads")
def test_continuous_draws_follow_their_law(method, kwargs, law):
    sample = getattr(ostrel.Generator(), method)(size=N, **kwargs)
    assert sample.dtype == kwargs.get("dtype", np.float64)
    assert _fits(sample, law)


@pytest.mark.parametrize(("method", "kwargs", "law"), DISCRETE)
@pytest.mark.usefixtures("threads")
def test_counts_follow_their_law(method, kwargs, law):
    sample = getattr(ostrel.Generator(), method)(size=N, **kwargs)
    assert sample.dtype == np.int64
    assert _fits(sample, law)


# Calls of fewer values than the bulk threshold are drawn from the bit generator's
# buffered words: each law's sample of N values made by scalar calls, by calls of 7
# values (the small counts walk up their distribution function) and by calls of 1000
# (they invert a table), checked as the bulk samples are and counted as drawn there.
SMALL_FORMS = {"scalars": None, "calls of 7": 7, "calls of 1000": 1000}


@pytest.mark.parametrize("form", SMALL_FORMS)
@pytest.mark.parametrize(("method", "kwargs", "law"), CONTINUOUS + DISCRETE)
def test_calls_below_the_threshold_follow_their_law(method, kwargs, law, form):
    g, size = ostrel.Generator(), SMALL_FORMS[form]
    draw = getattr(g, method)
    small, bulk = _bridges.small_counts()[method], _bridges.bulk_counts()[method]
    if size is None:
        values = [draw(**kwargs) for _ in range(N)]
        assert {type(v) for v in values} == {int if hasattr(law, "pmf") else float}
        sample, calls = np.array(values), N
    else:
        calls = -(-N // size)
        sample = np.concatenate([draw(size=size, **kwargs) for _ in range(calls)])
        assert sample.dtype == kwargs.get("dtype", np.int64 if hasattr(law, "pmf") else np.float64)
    assert (_bridges.small_counts()[method] - small, _bridges.bulk_counts()[method] - bulk) == (calls, 0)
    assert _fits(sample, law)


@pytest.mark.parametrize(
    ("method", "law", "tail"),
    [
        ("standard_normal", stats.norm(), 3.6541528853610088),  # the normal ziggurat's tail
        ("standard_exponential", stats.expon(), 7.69711747013104972),  # and the exponential's
    ],
)
def test_ziggurat_tails_have_their_mass(method, law, tail):
    # 2**24 draws: about 4,300 beyond r for the normal, 7,600 for the exponential; a
    # binomial count further than 6.5 standard deviations from its mean has probability
    # below 1e-10.
    n = 2**24
    sample = getattr(ostrel.Generator(), method)(n)
    beyond = sample[np.abs(sample) > tail]
    p = law.sf(tail) * (2 if method == "standard_normal" else 1)
    assert abs(len(beyond) - n * p) < 6.5 * math.sqrt(n * p * (1 - p))
    # Within the tail, the conditional law: KS on the excess's distribution.
    conditional = law.sf(np.abs(beyond)) / law.sf(tail)
    assert stats.kstest(conditional, "uniform").pvalue > P_MIN


INTEGER_CASES = [
    (0, 10, np.int64),  # a 32-bit multiply on halves of words
    (-128, 128, np.int8),  # every value of a narrow type
    (3, 3 + 2**32, np.int64),  # a span of 2**32: halves as they are
    (0, 3 * 2**40 + 7, np.uint64),  # a 64-bit multiply
    (-(2**62), 2**62 + 11, np.int64),  # a span above 2**63, with frequent rejections
    (-5, 2**31 - 1, np.int32),  # a span just below 2**31
    (-(2**15), 2**15, np.int16),
    (0, 2**32, np.uint32),
    (1000, 61000, np.uint16),
    (0, 255, np.uint8),  # a span of 255: rejections on every 32-bit half
    (0, 2, np.bool_),  # bytes of 0 and 1
]


@pytest.mark.parametrize(("low", "high", "dtype"), INTEGER_CASES)
@pytest.mark.usefixtures("threads")
def test_integers_are_uniform_over_their_range(low, high, dtype):
    sample = ostrel.Generator().integers(low, high, size=N, dtype=dtype)
    assert sample.dtype == dtype and sample.min() >= low and sample.max() < high
    span = high - low
    cells = min(span, 256)
    # Offsets from low modulo 2**64 (exact), placed in cells by a double's division
    # (whose rounding moves a value across a cell border with probability about 2**-45).
    offsets = sample.astype(np.uint64) - np.uint64(low % 2**64)
    index = np.minimum((offsets.astype(np.float64) / span * cells).astype(np.int64), cells - 1)
    assert stats.chisquare(np.bincount(index, minlength=cells)).pvalue > P_MIN


# Narrow integers, several to a word: masked pieces for spans of a power of two (one
# bit, three, a byte, nine bits, two bytes), Lemire's multiply on byte or 16-bit
# pieces for the others (129 rejects the most bytes of any span, 127 in 256, and 255
# the fewest, one; 40000 rejects 25536 16-bit pieces in 65536). Every cell expects 64
# values or more.
NARROW = [
    (0, 2, bool, 2**20),
    (0, 8, np.uint8, 2**20),
    (0, 256, np.uint8, 2**20),
    (-128, 128, np.int8, 2**20),
    (0, 129, np.uint8, 2**20),
    (1, 256, np.uint8, 2**20),
    (-256, 256, np.int16, 2**20),
    (0, 65536, np.uint16, 2**22),
    (0, 40000, np.uint16, 2**22),
    (-300, 700, np.int16, 2**20),
]


@pytest.mark.parametrize(("low", "high", "dtype", "n"), NARROW)
@pytest.mark.usefixtures("threads")
def test_narrow_integers_take_every_value_alike_and_neighbours_independently(low, high, dtype, n):
    before = _bridges.bulk_counts()["integers"]
    sample = ostrel.Generator().integers(low, high, size=n, dtype=dtype)
    assert _bridges.bulk_counts()["integers"] - before == 1
    assert sample.dtype == dtype and sample.shape == (n,)
    span = high - low
    offsets = sample.astype(np.int64) - low
    assert offsets.min() >= 0 and offsets.max() < span
    # Two chi-squares at P_MIN each: a false failure has probability below 2e-10.
    assert stats.chisquare(np.bincount(offsets, minlength=span)).pvalue > P_MIN
    # Disjoint runs of g neighbours (pieces of one word, or of two), each value in one of
    # c cells of near-equal width, in c**g <= 256 joint cells of exact probabilities.
    c = min(span, 16)
    g = 1
    while c ** (g + 1) <= 256:
        g += 1
    cell_p = np.bincount(np.arange(span) * c // span, minlength=c) / span
    runs = (offsets[: n // g * g] * c // span).reshape(-1, g)
    joint = np.bincount(runs @ (c ** np.arange(g - 1, -1, -1)), minlength=c**g)
    p = cell_p
    for _ in range(g - 1):
        p = np.multiply.outer(p, cell_p).ravel()
    assert stats.chisquare(joint, p * len(runs)).pvalue > P_MIN


@pytest.mark.parametrize(
    ("args", "kwargs", "values"),
    [
        ((0, 2), {}, {False, True}),
        ((2,), {}, {False, True}),
        ((0, 1), {"endpoint": True}, {False, True}),
        ((0, 1), {}, {False}),
        ((1, 2), {}, {True}),
        ((1, 1), {"endpoint": True}, {True}),
    ],
)
def test_bool_integers_take_the_bulk_path(args, kwargs, values):
    before = _bridges.bulk_counts()["integers"]
    sample = ostrel.Generator().integers(*args, size=(64, 64), dtype=bool, **kwargs)
    assert _bridges.bulk_counts()["integers"] - before == 1
    assert sample.dtype == np.bool_ and sample.shape == (64, 64)
    assert set(np.unique(sample).tolist()) == values  # one of two is missing from 4096 with probability 2**-4095
    # Every byte is 0 or 1: a bool NumPy knows.
    assert set(np.unique(sample.view(np.uint8)).tolist()) <= {0, 1}


@pytest.mark.usefixtures("threads")
def test_full_range_integers_and_bytes_have_balanced_bits():
    # Every bit of 2**17 words set in half of them: a count further than 6.5 standard
    # deviations from N / 2, at any of 64 bits, has probability below 64 * 8e-11.
    words = ostrel.Generator().integers(0, 2**64, size=N, dtype=np.uint64)
    data = np.frombuffer(ostrel.Generator().bytes(8 * N), np.uint64)
    for sample in (words, data):
        ones = ((sample[:, None] >> np.arange(64, dtype=np.uint64)) & np.uint64(1)).sum(axis=0)
        assert np.all(np.abs(ones - N / 2) < 6.5 * math.sqrt(N / 4))


@pytest.mark.parametrize(
    "call",
    [
        lambda g: g.normal(0.0, True),  # a bool is no real
        lambda g: g.normal(np.array(0.0), 1.0),  # nor a 0-d array
        lambda g: g.uniform(0, 10**400),  # past the doubles
        lambda g: g.gamma(np.inf),  # NaN and infinite parameters
        lambda g: g.poisson(1e11),  # means past those the draw is tested at
        lambda g: g.binomial(10.0, 0.5),  # a float for an integer
        lambda g: g.binomial(2**63, 0.5),  # past int64
        lambda g: g.negative_binomial(1e12, 0.5),  # poisson means past those too
        lambda g: g.triangular(0.0, np.nan, 1.0),
        lambda g: g.random(size=-1),  # a size NumPy refuses
        lambda g: g.integers(5, 3),  # bounds NumPy refuses
        lambda _g: ostrel.Generator.random(np.random.default_rng()),  # on PCG64
    ],
)
def test_small_calls_the_buffer_does_not_take_are_numpys(call):
    # Forms a small call's reading leaves to NumPy's method (their results and errors
    # are compared side by side in test_every_rows_calls_are_numpys): nothing counted.
    before = _bridges.small_counts()
    with contextlib.suppress(ValueError, OverflowError, TypeError):
        call(ostrel.Generator())
    assert _bridges.small_counts() == before


@pytest.mark.parametrize(
    "change",
    [
        lambda g: delattr(g, "_ostrel_words"),
        lambda g: setattr(g, "_ostrel_words", np.random.PCG64().capsule),  # NumPy's capsule, same name
        lambda g: setattr(g, "_ostrel_words", 7),
    ],
    ids=["unset", "NumPy's capsule", "no capsule"],
)
def test_a_generator_whose_capsule_slot_was_changed_draws_numpys_way(change):
    # The small calls read the slot at its offset: anything but one of our capsules
    # there sends the call to NumPy's method, which draws from the bit generator given
    # to __init__ as ever.
    g = ostrel.Generator()
    change(g)
    before = _bridges.small_counts()
    assert type(g.random()) is float and g.standard_normal(5).shape == (5,)
    assert _bridges.small_counts() == before


@pytest.mark.parametrize(
    ("cls", "name"), [(ostrel.Generator, "bit_generator"), (ostrel.Generator, "nothing"), (3, "_ostrel_words")]
)
def test_the_capsule_slot_must_be_a_slot_of_the_class(cls, name):
    with pytest.raises(TypeError, match=r"takes a slot of cls|takes a class and a slot's name"):
        _bridges.words_slot(cls, name)


def test_a_scalar_call_waits_for_the_bit_generators_lock():
    # NumPy fills without the interpreter lock, holding the bit generator's: a scalar
    # drawn in C takes that lock too. While this thread holds it, a thread drawing
    # scalars makes no progress, though the interpreter switches to it many times
    # over (the switch interval is 5 ms; the loop below runs for far longer).
    g = ostrel.Generator()
    drawn, stop = [0], threading.Event()

    def draw():
        while not stop.is_set():
            g.random()
            drawn[0] += 1

    worker = threading.Thread(target=draw)
    worker.start()
    try:
        while drawn[0] < 100 and worker.is_alive():  # the worker draws
            time.sleep(0.001)
        with g.bit_generator.lock:
            at = drawn[0]
            sum(i * i for i in range(3 * 10**6))
            assert drawn[0] - at <= 1  # at most the call it was in
        while drawn[0] <= at + 100 and worker.is_alive():  # and once the lock is free, it draws again
            time.sleep(0.001)
    finally:
        stop.set()
        worker.join(60)
    assert not worker.is_alive()


def test_shuffles_give_every_order_alike(bulk_min):
    # The 24 orders of four items from each form, 48,000 calls each (2,000 expected an
    # order): a chi-squared p-value below 1e-10 has that probability. In bulk everywhere,
    # and from the bit generator's buffered words (four items are below the threshold);
    # the forms with a keyword take the Python path to the same draws.
    g = ostrel.Generator()
    orders = {p: i for i, p in enumerate(itertools.permutations(range(4)))}
    counts_of = _bridges.bulk_counts if bulk_min == 1 else _bridges.small_counts
    before = counts_of()
    for draw in (
        lambda: tuple(_shuffled(g, np.arange(4))),
        lambda: tuple(g.permutation(4)),
        lambda: tuple(g.permutation(np.arange(4))),
        lambda: tuple(_shuffled(g, np.arange(8).reshape(4, 2))[:, 0] // 2),
        lambda: tuple(g.shuffle(x := np.arange(4), axis=0) or x),
        lambda: tuple(g.permutation(x=np.arange(4), axis=-1)),
    ):
        counts = np.bincount([orders[draw()] for _ in range(48_000)], minlength=24)
        assert stats.chisquare(counts).pvalue > P_MIN
    after = counts_of()
    assert (after["shuffle"] - before["shuffle"], after["permutation"] - before["permutation"]) == (144_000, 144_000)


@pytest.mark.usefixtures("bulk_everywhere")
@pytest.mark.parametrize(
    ("n", "k", "ordered"),
    [(5, 3, True), (48, 2, True), (48, 2, False)],
    ids=["tail of a shuffle", "Floyd, shuffled", "Floyd, as drawn"],
)
def test_a_sample_without_replacement_gives_every_outcome_alike(n, k, ordered):
    # Every ordered sample (every set, unordered) 100 times expected: a chi-squared
    # p-value below 1e-10 has that probability.
    g = ostrel.Generator()
    outcomes = list(itertools.permutations(range(n), k) if ordered else itertools.combinations(range(n), k))
    index = {o: i for i, o in enumerate(outcomes)}
    before = _bridges.bulk_counts()["choice"]
    calls = 100 * len(outcomes)
    drawn = [g.choice(n, k, replace=False, shuffle=ordered) for _ in range(calls)]
    counts = np.bincount([index[tuple(d) if ordered else tuple(sorted(d))] for d in drawn], minlength=len(outcomes))
    assert _bridges.bulk_counts()["choice"] - before == calls
    assert stats.chisquare(counts).pvalue > P_MIN


@pytest.mark.parametrize("n", [17 * N, 10**12], ids=["thousands of repeats", "huge population"])
def test_a_large_sample_by_floyds_method_is_distinct_uniform_and_shuffled(n):
    # 2**17 values by Floyd's method (n above 16 k), where t often repeats an earlier
    # value (about k**2 / 2n times: some 3,900) and where it almost never does: distinct,
    # and uniform over [0, n) (a KS p-value below 1e-10 has that probability); shuffled,
    # as many ascents between neighbours as a random order has ((N - 1) / 2, variance
    # (N + 1) / 12: beyond 6.5 deviations with probability below 1e-10).
    g = ostrel.Generator()
    for ordered in (True, False):
        x = g.choice(n, N, replace=False, shuffle=ordered)
        assert x.dtype == np.int64 and len(np.unique(x)) == N and x.min() >= 0 and x.max() < n
        assert stats.kstest(x / n, "uniform").pvalue > P_MIN
        if ordered:
            ascents = int(np.count_nonzero(x[1:] > x[:-1]))
            assert abs(ascents - (N - 1) / 2) < 6.5 * ((N + 1) / 12) ** 0.5


@pytest.mark.parametrize("alpha", [[1.0, 2.0, 3.0], [0.4, 0.7], [0.0, 4.0, 0.5]])
def test_a_bulk_dirichlet_has_the_beta_margins(alpha):
    # Component j of a Dirichlet vector follows Beta(alpha_j, sum - alpha_j) (0 for a
    # zero alpha): a KS p-value below 1e-10 has that probability, at most 3e-10 a case.
    # (Not an alpha near 0.1 with a small sum: a percent of such vectors lie within 1e-16
    # of a corner, where doubles round them onto it, NumPy's as much as ours.)
    g, total = ostrel.Generator(), sum(alpha)
    before = _bridges.bulk_counts()["standard_gamma"]
    x = g.dirichlet(alpha, N)
    assert _bridges.bulk_counts()["standard_gamma"] - before == len(alpha)
    assert x.shape == (N, len(alpha)) and x.flags.c_contiguous
    np.testing.assert_allclose(x.sum(axis=1), 1.0, rtol=1e-12)
    for j, a in enumerate(alpha):
        if a == 0.0:
            assert not x[:, j].any()
        else:
            assert stats.kstest(x[:, j], stats.beta(a, total - a).cdf).pvalue > P_MIN


def _pairs_fit(observed, expected):
    """Whether counts of pairs fit their expected counts: those expecting 20 or more a
    cell each, the rest pooled (none seen where none is possible). A chi-squared
    p-value below 1e-10 has that probability."""
    big = expected >= 20
    o, e = [*observed[big]], [*expected[big]]
    if expected[~big].sum() > 0:
        o.append(observed[~big].sum())
        e.append(expected[~big].sum())
    assert observed[expected == 0].sum() == 0
    return stats.chisquare(o, np.array(e) * sum(o) / sum(e)).pvalue > P_MIN


def _vectors_follow(method, args, total, margins, pmf):
    """Whether N vectors of `method`(*args) each sum to total and follow their law: the
    count of component j follows margins[j] (a cells test for each of the first two
    and the last two components); for three components, the pairs (x0, x1) follow
    pmf, each pair a cell, those expecting fewer than 20 pooled. Each test fails by
    chance below 1e-10: at most 5e-10 in all."""
    before = _bridges.bulk_counts()[method]
    x = getattr(ostrel.Generator(), method)(*args, N)
    assert _bridges.bulk_counts()[method] - before == 1
    assert x.shape == (N, len(margins)) and x.dtype == np.int64 and (x.sum(axis=1) == total).all()
    for j in sorted({0, 1, len(margins) - 2, len(margins) - 1} & set(range(len(margins)))):
        assert _fits(x[:, j], margins[j]), j
    if len(margins) == 3:
        a, b = np.meshgrid(np.arange(total + 1), np.arange(total + 1), indexing="ij")
        possible = a + b <= total
        expected = np.nan_to_num(pmf(np.stack([a, b, total - a - b], axis=-1))) * possible * N
        observed = np.bincount(x[:, 0] * (total + 1) + x[:, 1], minlength=(total + 1) ** 2)
        assert _pairs_fit(observed, expected.ravel())
    return True


@pytest.mark.parametrize(
    ("n", "pvals"),
    [(20, [0.2, 0.3, 0.5]), (6, [0.9, 0.05, 0.05]), (1000, [0.1] * 10), (60, [0.7, 0.3]), (10**4, [0.025] * 40)],
    ids=["walks", "a walk mirrored", "BTRD", "BTRD mirrored", "BTRD, setups sharing their slots"],
)
@pytest.mark.usefixtures("threads")
def test_bulk_multinomial_vectors_follow_the_law(n, pvals):
    # Component j of n trials: Binomial(n, p_j), the last of the probability left.
    margins = [stats.binom(n, p) for p in [*pvals[:-1], 1.0 - sum(pvals[:-1])]]
    assert _vectors_follow("multinomial", (n, pvals), n, margins, stats.multinomial(n, pvals).pmf)


@pytest.mark.parametrize(
    ("colors", "nsample"),
    [([3, 4, 5], 6), ([10, 20, 30], 12), ([10, 20, 30], 50), ([10] * 20, 5), ([10] * 20, 195)],
    ids=["marginals, pairs", "marginals", "marginals of the items left out", "urn", "urn of the items left out"],
)
@pytest.mark.usefixtures("threads")
def test_bulk_multivariate_hypergeometric_vectors_follow_the_law(colors, nsample):
    # Colour j's count: the hypergeometric law of nsample items from colors[j] and the rest.
    margins = [stats.hypergeom(sum(colors), c, nsample) for c in colors]
    pmf = stats.multivariate_hypergeom(colors, nsample).pmf
    assert _vectors_follow("multivariate_hypergeometric", (colors, nsample), nsample, margins, pmf)


@pytest.mark.parametrize("method", ["multinomial", "multivariate_hypergeometric"])
def test_vectors_below_the_threshold_are_numpys(method):
    g, threshold = ostrel.Generator(), _bridges.bulk_threshold()
    for n, calls in ((None, 0), (threshold - 1, 0), (threshold, 1), ((2, threshold), 1)):
        before = _bridges.bulk_counts()[method]
        VECTOR_CALLS[method](g, n)
        assert _bridges.bulk_counts()[method] - before == calls, n


def test_a_dirichlet_below_the_threshold_is_numpys():
    g, threshold = ostrel.Generator(), _bridges.bulk_threshold()
    for n, calls in ((None, 0), (threshold - 1, 0), (threshold, 2)):
        before = _bridges.bulk_counts()["standard_gamma"]
        g.dirichlet([1.0, 2.0], n)
        assert _bridges.bulk_counts()["standard_gamma"] - before == calls, n


def test_a_large_bulk_permutation_sends_any_item_anywhere():
    # 2**17 items: the (item mod 64, place mod 64) pairs fill 4096 cells alike. The margins
    # are fixed, so the statistic is below the chi-squared law of 4095 degrees of freedom
    # (conservative): a p-value below 1e-10 has at most that probability.
    p = ostrel.Generator().permutation(N)
    assert np.array_equal(np.sort(p), np.arange(N))
    cells = (p % 64) * 64 + np.arange(N) % 64
    assert stats.chisquare(np.bincount(cells, minlength=4096)).pvalue > P_MIN


@pytest.mark.parametrize(("rows", "counts_of"), [(BIG, "bulk_counts"), (7, "small_counts")], ids=["bulk", "buffered"])
@pytest.mark.parametrize(
    ("rest", "dtype"),
    [
        ((), np.int8),
        ((), np.int16),
        ((), np.float32),
        ((), ">f8"),
        ((), np.complex128),
        ((), "S3"),
        ((3,), np.int64),
        ((2, 5), np.uint8),
        ((0,), np.int64),
    ],
)
def test_a_shuffle_moves_whole_items(rows, counts_of, rest, dtype):
    # Every row once, none torn (each item of 1 to 80 bytes moves whole), in bulk and
    # from the buffered words.
    shape = (rows, *rest)
    x = _items(shape, dtype)()
    before = getattr(_bridges, counts_of)()["shuffle"]
    ostrel.Generator().shuffle(x)
    assert getattr(_bridges, counts_of)()["shuffle"] == before + 1
    assert sorted(map(bytes, x.reshape(rows, -1))) == sorted(map(bytes, _items(shape, dtype)().reshape(rows, -1)))
    # Left in order with probability 1 / 2000! where the items differ; for 7 rows the
    # order of 100 shuffles, all the same by chance with probability 5040**-99.
    if x.size and dtype != np.int8:
        if rows == BIG:
            assert not np.array_equal(x, _items(shape, dtype)())
        else:
            orders = set()
            for _ in range(100):
                y = _items(shape, dtype)()
                ostrel.Generator().shuffle(y)
                orders.add(y.tobytes())
            assert len(orders) > 1


@pytest.mark.parametrize("n_threads", [2, 4])
def test_threads_draw_different_words(n_threads):
    # 2**17 full-range words over several threads, each stretch from blocks of its own:
    # no two equal (by chance with probability below 2**34 / 2**65 < 1e-9).
    ostrel.set_threads(n_threads)
    try:
        words = ostrel.Generator().integers(0, 2**64, size=N, dtype=np.uint64)
    finally:
        ostrel.set_threads(1)
    assert len(np.unique(words)) == N


@pytest.mark.parametrize(("dtype", "view"), [(np.float32, np.uint32), (np.float64, np.uint64)])
def test_the_lowest_bit_of_unit_floats_is_set_a_quarter_of_the_time(dtype, view):
    # As NumPy's own test of its conversion: outside (24100, 25900) with probability below 5e-11.
    sample = ostrel.Generator().random(100000, dtype=dtype)
    assert 24100 < np.count_nonzero(sample.view(view) & 1) < 25900


def test_dask_chunks_reach_the_bulk_paths():
    da = pytest.importorskip("dask.array")
    before = _bridges.bulk_counts()["random"]
    total = da.random.default_rng(ostrel.BitGenerator()).random(10**6, chunks=10**5).sum()
    mean = total.compute(scheduler="threads") / 10**6
    assert _bridges.bulk_counts()["random"] - before == 10  # one bulk draw a chunk
    # The mean of 10**6 uniforms is within 6.5 standard deviations (1.9e-3) of 1/2
    # but with probability below 1e-10.
    assert abs(mean - 0.5) < 6.5 * math.sqrt(1 / 12 / 10**6)


def _numpys(name):
    return getattr(np.random.Generator(np.random.PCG64()), name)


def _typical(row):
    """Keyword arguments of a call of the row's method that NumPy accepts, but for its
    count: each required parameter (a length aside) given the first of a few values
    NumPy's method takes for all of them."""
    required = [(name, role) for name, role, _, needed in row["parameters"] if needed and role != "length"]
    count = next(name for name, role, _, _ in row["parameters"] if role in ("size", "length"))
    # The same value for each, or rising values (triangular's left < mode < right).
    for real, rise, integer in ((0.5, 0.0, 10), (2.0, 0.0, 1), (5.0, 0.0, 100), (0.5, 1.0, 10)):
        kwargs = {name: real + i * rise if role == "real" else integer for i, (name, role) in enumerate(required)}
        try:
            _numpys(row["name"])(**kwargs, **{count: 2})
        except ValueError:
            continue
        return kwargs
    raise AssertionError(f"no typical arguments for {row['name']}: add candidates to _typical")


def _count_name(row):
    return next(name for name, role, _, _ in row["parameters"] if role in ("size", "length"))


def _asking(row):
    """A call of the row's method (g, n) asking for n values; None: a scalar call, for
    bytes one byte."""
    name, kwargs, count = row["name"], _typical(row), _count_name(row)
    if row["form"] == "bytes":
        return lambda g, n: getattr(g, name)(**kwargs, **{count: 1 if n is None else n})
    return lambda g, n: getattr(g, name)(**kwargs, **{count: n})


# Each method ostrel.Generator draws in bulk, asked for n values: one a row of the table.
BULK_CALLS = {name: _asking(row) for name, row in ROWS.items()}
# The bulk methods outside the table, whose path reads its own count (an array's length).
ITEM_CALLS = {
    "shuffle": lambda g, n: _shuffled(g, np.arange(n)),
    "permutation": lambda g, n: g.permutation(n),
    "choice": lambda g, n: g.choice(n, n, replace=False),
}
# The bulk methods outside the table that draw through a row's bulk path: the row.
THROUGH_PATHS = {"dirichlet": "standard_gamma"}
# The bulk methods outside the table that draw vectors of their own.
VECTOR_CALLS = {
    "multinomial": lambda g, n: g.multinomial(20, [0.2, 0.3, 0.5], n),
    "multivariate_hypergeometric": lambda g, n: g.multivariate_hypergeometric([10, 20, 30], 12, n),
}


def test_the_table_is_numpys_signatures_and_dtypes():
    # Each row names NumPy's parameters in its order, with its defaults, and the dtypes
    # NumPy's method takes, by their sized names, and no others (of every numeric dtype).
    candidates = [*np.sctypeDict.values(), bool, int, float]
    for name, row in ROWS.items():
        signature = inspect.signature(getattr(np.random.Generator, name))
        numpys = list(signature.parameters.values())[1:]
        assert [p[0] for p in row["parameters"]] == [p.name for p in numpys], name
        assert row["out"] == ("out" in signature.parameters), name
        for (_, role, default, required), parameter in zip(row["parameters"], numpys):
            assert required == (parameter.default is inspect.Parameter.empty), (name, parameter)
            if role == "dtype":
                assert np.dtype(parameter.default) == np.dtype(default), (name, parameter)
            elif not required:
                assert parameter.default == default, (name, parameter)
        if "dtype" not in signature.parameters:
            continue
        count = _count_name(row)
        probe = {"low": 0, "high": 2} if row["form"] == "integers" else _typical(row)  # bool's bounds too
        accepted = set()
        for dtype in candidates:
            try:
                values = _numpys(name)(**probe, **{count: 3, "dtype": dtype})
            except (TypeError, ValueError):
                continue
            accepted.add(values.dtype.name)
        assert accepted == set(row["dtypes"]), name


def _shuffled(g, x):
    assert g.shuffle(x) is None
    return x


def test_every_bulk_method_is_counted_and_every_method_keeps_numpys_signature():
    # A row's method forgotten or added shows here by name, and so does a method whose
    # path reads its own count; NumPy's other methods are there too, checking self only.
    methods = {name: v for name, v in vars(ostrel.Generator).items() if type(v) is _bridges.bulk_method_type}
    assert {name: v.bulk for name, v in methods.items() if v.bulk is not None} == {n: n for n in ROWS}
    assert list(_bridges.bulk_counts()) == [*ROWS, *ITEM_CALLS, *VECTOR_CALLS]
    paths = set(ITEM_CALLS) | set(THROUGH_PATHS) | set(VECTOR_CALLS)
    assert {name for name, v in methods.items() if v.path is not None} == paths
    numpys = {name for name, v in vars(np.random.Generator).items() if not name.startswith("_") and callable(v)}
    assert set(methods) == numpys
    for name in methods:
        ours, numpys = getattr(ostrel.Generator, name), getattr(np.random.Generator, name)
        assert inspect.signature(ours) == inspect.signature(numpys), name
        assert ours.__doc__ == numpys.__doc__ and ours.__name__ == name and inspect.unwrap(ours) is numpys


def test_every_bulk_law_has_a_bench_row():
    sys.path.insert(0, os.path.join(ROOT, "bench"))  # as test_bench_pages.py imports it
    try:
        import bench_python as bench
    finally:
        sys.path.pop(0)
    for table in ("BULK_ARGS", "BULK_TARGETS", "SMALL_ARGS"):
        missing = [name for name in ROWS if name not in getattr(bench, table)]
        assert not missing, f"add {missing} to {table} in bench/bench_python.py"
        stale = [name for name in getattr(bench, table) if name not in ROWS]
        assert not stale, f"{stale} in {table} of bench/bench_python.py are no bulk laws"
    g = np.random.default_rng()
    for call, draw in bench.bulk_calls(10, "10").items():
        assert len(draw(g)) == (80 if call.startswith("bytes") else 10), call


def test_every_bulk_law_has_a_doc_entry():
    sys.path.insert(0, os.path.join(ROOT, "docs", "_ext"))
    try:
        import bridge_methods
    finally:
        sys.path.pop(0)
    bulk = [*ROWS, *ITEM_CALLS, *THROUGH_PATHS, *VECTOR_CALLS]
    missing = [name for name in bulk if name not in bridge_methods.GENERATOR_BULK_HOW]
    assert not missing, f"say how {missing} draw in bulk in GENERATOR_BULK_HOW of docs/_ext/bridge_methods.py"
    assert bridge_methods.bulk_methods() == frozenset(bulk)


# Calls made from each row, compared side by side with NumPy's generator.
REALS = [
    0.5, 3, -1.0, 0.0, -0.0, 1.0, 1e300, -1e300, math.nan, -math.nan, math.inf, -math.inf, 2**53 + 1,
    np.float32(0.25), np.float16(2), np.int16(-3), np.uint64(7), np.float64(-0.0), np.longdouble(0.5),
    np.array(0.5), np.array([0.5, 1.0]), True, np.bool_(True), 10**400, "1", 1j, None,
]  # fmt: skip
INTEGERS = [10, np.int8(10), np.uint64(10), 2**64, 2**64 + 1, -(2**63) - 1, 10.0, True, None, np.array(10), "10"]
SIZES = [
    None, 0, 1, THRESHOLD - 1, THRESHOLD, 2000, (40, 50), [2000], (np.int64(40), 50), [np.uint8(40), 50],
    np.int64(2000), np.uint16(2000), (), (2000, 0), (1,) * 40, -1, (40, -1), 2.5, True, np.array(2000),
    (2**40, 2**40), (2**31, 2**31), {2000: 1}, range(2000, 2001),
]  # fmt: skip
DTYPES = [
    None, "=f8", ">f8", "<f8", "f2", np.float16, np.longdouble, "i8", ">i8", np.int32, np.uint8, bool, np.bool_, int,
    float, "q", np.longlong, np.ulonglong, np.intc, "not a dtype", object, np.dtype("f8"), np.dtype(">i4"),
    np.dtype([("a", "f8")]), np.dtype("f8", metadata={"a": 1}),
]  # fmt: skip


class _Sub(np.ndarray):
    pass


def _outs(dtype):
    """Arrays for `out` (each made afresh at every call): NumPy fills some in place,
    refuses the rest."""
    return {
        "plain": lambda: np.zeros(2000, dtype),
        "2d": lambda: np.zeros((40, 50), dtype),
        "fortran": lambda: np.zeros((40, 50), dtype, order="F"),
        "strided": lambda: np.zeros(4000, dtype)[::2],
        "small": lambda: np.zeros(THRESHOLD - 1, dtype),
        "swapped": lambda: np.zeros(2000, np.dtype(dtype).newbyteorder()),
        "subclass": lambda: np.zeros(2000, dtype).view(_Sub),
    }


def _readonly(dtype):
    def make():
        a = np.zeros(2000, dtype)
        a.flags.writeable = False
        return a

    return make


def _row_cases(row):
    """(id, args, kwargs) of calls of the row's method, each changing one thing of its
    typical call of 2000 values; a callable kwarg value makes a fresh array for each call."""
    typical, count = _typical(row), _count_name(row)
    base = {**typical, count: 2000}
    cases = [("typical", (), base), ("scalar", (), typical) if row["form"] != "bytes" else ("one", (), {count: 1})]
    # Positional in NumPy's order, as far as the count.
    names = [p[0] for p in row["parameters"]]
    defaults = {p[0]: p[2] for p in row["parameters"]}
    upto = names.index(count)
    cases.append(("positional", tuple(base.get(n, defaults[n]) for n in names[: upto + 1]), {}))
    # Arguments that do not bind: NumPy's messages.
    cases += [
        ("unknown keyword", (), {**base, "bogus": 1}),
        ("twice", (base.get(names[0], defaults[names[0]]),), {names[0]: base.get(names[0], defaults[names[0]])}),
        ("too many", tuple(range(len(names) + 1)), {}),
    ]
    if row["form"] == "bytes":
        cases += [(f"length {v!r}", (), {count: v}) for v in (0, THRESHOLD, -1, 2.0, np.int64(2000), True, 2**63 - 1)]
        return cases
    cases += [(f"size {s!r}", (), {**typical, "size": s}) for s in SIZES]
    for parameter, role, _, _ in row["parameters"]:
        if role == "real":
            cases += [(f"{parameter}={v!r}", (), {**base, parameter: v}) for v in REALS]
            cases += [(f"{parameter}={v!r} scalar", (), {**typical, parameter: v}) for v in (-1.0, math.nan)]
        elif role == "integer":
            cases += [(f"{parameter}={v!r}", (), {**base, parameter: v}) for v in INTEGERS]
        elif role == "option":
            options = ("zig", "inv", "bad", 3, np.str_("zig"))
            cases += [(f"{parameter}={v!r}", (), {**base, parameter: v}) for v in options]
        elif role == "flag":
            flags = (True, False, 1, np.bool_(True), None)
            cases += [(f"{parameter}={v!r}", (), {**base, parameter: v}) for v in flags]
        elif role == "dtype":
            cases += [(f"dtype {d!r}", (), {**base, "dtype": d}) for d in [*row["dtypes"], *DTYPES]]
    if row["form"] == "integers":
        # Every dtype at its bounds, and past them.
        for d in row["dtypes"]:
            lo, hi = (0, 1) if d == "bool" else (int(np.iinfo(d).min), int(np.iinfo(d).max))
            for low, high, endpoint in (
                (lo, hi + 1, False), (lo, hi, True), (lo - 1, hi, True), (lo, hi + 2, False), (lo, hi + 1, True),
                (hi, None, False), (hi + 1, None, False), (0, 1, False), (1, 1, True), (1, 1, False), (hi, lo, True),
                (lo, lo, True),
            ):  # fmt: skip
                kwargs = {"low": low, "high": high, "size": 2000, "dtype": d, "endpoint": endpoint}
                cases.append((f"{d} [{low}, {high}{']' if endpoint else ')'}", (), kwargs))
        cases.append(("array bounds", (), {**base, "low": np.array([0, 1]), "size": (2000, 2)}))
    if row["out"]:
        for d in row["dtypes"]:
            for kind, make in {**_outs(d), "readonly": _readonly(d)}.items():
                cases.append((f"out {kind} {d}", (), {**typical, "dtype": d, "out": make}))
                cases.append((f"out {kind} {d} sized", (), {**typical, "dtype": d, "out": make, "size": 2000}))
            cases.append((f"out {d} other dtype", (), {**typical, "out": lambda d=d: np.zeros(2000, d)}))
            shaped = {**typical, "dtype": d, "out": _outs(d)["2d"], "size": (40, 50)}
            cases.append((f"out {d} size (40, 50)", (), shaped))
    return cases


ROW_CASES = [(name, *case) for name, row in ROWS.items() for case in _row_cases(row)]


@pytest.mark.parametrize(
    ("method", "args", "kwargs"), [c[:1] + c[2:] for c in ROW_CASES], ids=[f"{m}: {c}" for m, c, _, _ in ROW_CASES]
)
@pytest.mark.usefixtures("bulk_min")
def test_every_rows_calls_are_numpys(method, args, kwargs):
    _assert_numpys(method, args, kwargs)


# Methods ostrel.Generator keeps as NumPy's, asked for n values.
NUMPYS_CALLS = {
    "gamma": lambda g, n: g.gamma(2.0, size=n),
    "choice": lambda g, n: g.choice(10, n),
    "permuted": lambda g, n: g.permuted(np.arange(n)),
    "spawn": lambda g, n: g.spawn(n),
}


@pytest.mark.parametrize("law", {**BULK_CALLS, **ITEM_CALLS, **NUMPYS_CALLS})
@pytest.mark.parametrize("n", [1, 2048])
@pytest.mark.parametrize(
    "wrong",
    [object(), "a str", np.random.RandomState(), np.random.PCG64()],
    ids=["object", "str", "RandomState", "PCG64"],
)
def test_called_through_the_class_a_method_refuses_a_self_that_is_no_generator(law, n, wrong):
    # NumPy's Cython method would read any object's memory as a generator's (a crash).
    call = {**BULK_CALLS, **ITEM_CALLS, **NUMPYS_CALLS}[law]
    message = re.escape(f"descriptor '{law}' for 'numpy.random._generator.Generator' objects doesn't apply to a '")
    with pytest.raises(TypeError, match=rf"^{message}([\w.]*\.)?{type(wrong).__name__}' object$"):
        call(_Unbound(ostrel.Generator, wrong), n)
    assert len(call(_Unbound(ostrel.Generator, np.random.default_rng()), n)) == n  # NumPy's own is one
    with pytest.raises(TypeError, match="needs an argument"):
        getattr(ostrel.Generator, law)()


class _Unbound:
    """Calls cls's methods through the class, with self as their first argument."""

    def __init__(self, cls, self_):
        self.cls, self.self_ = cls, self_

    def __getattr__(self, name):
        return lambda *args, **kwargs: getattr(self.cls, name)(self.self_, *args, **kwargs)


@pytest.mark.parametrize("law", ROWS)
def test_the_bulk_path_runs_from_the_threshold_on(law):
    # At size None (a scalar, or for bytes one byte), below the threshold and from it on.
    # Below it, from the bit generator's buffered words (bytes: NumPy's method on them).
    g, threshold, call = ostrel.Generator(), _bridges.bulk_threshold(), BULK_CALLS[law]
    buffered = int(ROWS[law]["form"] != "bytes")
    for n, paths in ((None, (0, buffered)), (1, (0, buffered)), (threshold - 1, (0, buffered)), (threshold, (1, 0)),
                     (4 * threshold, (1, 0))):  # fmt: skip
        before = _bridges.bulk_counts()[law], _bridges.small_counts().get(law, 0)
        result = call(g, n)
        expected = (n or 1) if ROWS[law]["form"] == "bytes" else (1 if n is None else n)
        assert (len(result) if ROWS[law]["form"] == "bytes" else np.size(result)) == expected
        after = _bridges.bulk_counts()[law], _bridges.small_counts().get(law, 0)
        assert (after[0] - before[0], after[1] - before[1]) == paths, (law, n)


@pytest.mark.parametrize("method", ITEM_CALLS)
def test_shuffles_are_in_bulk_from_the_threshold_on(method):
    # Below the threshold shuffle and permutation draw from the buffered words, choice is
    # NumPy's method.
    g, threshold = ostrel.Generator(), _bridges.bulk_threshold()
    buffered = int(method != "choice")
    for n, paths in ((1, (0, buffered)), (threshold - 1, (0, buffered)), (threshold, (1, 0)), (4 * threshold, (1, 0))):
        before = _bridges.bulk_counts()[method], _bridges.small_counts().get(method, 0)
        assert np.array_equal(np.sort(ITEM_CALLS[method](g, n)), np.arange(n))
        after = _bridges.bulk_counts()[method], _bridges.small_counts().get(method, 0)
        assert (after[0] - before[0], after[1] - before[1]) == paths, (method, n)


def test_arguments_that_run_code_or_are_no_array_and_small_stacks_do_not_crash():
    # In a child, so that a crash is a failure: a size list that a dimension's __index__
    # empties; an `out` that is no array (NumPy's own methods read any object's memory
    # as an array's: an int crashes, a list happens to fail their layout check);
    # every kind of draw from a thread with a 132 KiB stack, as threading.stack_size allows.
    out = run_python("""
        import os, threading
        import numpy as np
        import ostrel
        g = ostrel.Generator()

        class Emptying:
            def __init__(self, items):
                self.items = items
            def __index__(self):
                self.items.clear()
                return 2000

        for method in ("random", "standard_normal", "standard_exponential"):
            size = []
            size += [Emptying(size), 3]
            getattr(g, method)(size=size)
        refused = []
        for out in (5, True, [0.0] * 2000, np.float64(1.0)):
            for method, args in (("random", ()), ("standard_normal", ()), ("standard_exponential", ()),
                                 ("standard_gamma", (1.0,))):
                try:
                    getattr(g, method)(*args, out=out)
                except TypeError as e:
                    refused.append(str(e))
        print(len(refused), set(refused))

        def draws():
            bg = ostrel.BitGenerator()
            bg.random_raw(10**5, output=False)
            bg.random_raw(10**5)
            ostrel.Generator().random(10**5)
            ostrel.Generator().integers(0, 10, 10**5)
            ostrel.RandomState().standard_normal(10**4)
            ostrel.Random().getrandbits(10**6)
            print("small stack drew")

        # AddressSanitizer's frames are several times larger than the release build's.
        threading.stack_size((512 if os.environ.get("OSTREL_SANITIZED") else 132) * 1024)
        thread = threading.Thread(target=draws)
        thread.start()
        thread.join()
        """)
    assert out.splitlines() == ["16 {'out must be a numpy array'}", "small stack drew"]
