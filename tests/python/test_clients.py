"""Real workflows that carry a generator across a boundary, driven through the
clients' own code paths: scikit-learn's clone and cross-validation, copies and
pickles, multiprocessing with fork and spawn, SciPy's quasi-Monte Carlo
engines, Dask's own random API on threads and on worker processes, numba.

Each asserts that the workflow completes and that 64-bit words never repeat
across workers or chunks. A repeat among n fresh words has chance below
n^2 / 2^65; every check here draws at most 10^5 words, so below 3e-10."""

import copy
import pickle
import random

import numpy as np
import pytest

import ostrel
from conftest import run_helper, run_python

WORDS = 1000  # per worker or chunk


def words_of(random_state):
    """Full-range uint64 draws: each is one whole word of the bit generator."""
    return random_state.randint(0, 2**64, WORDS, dtype=np.uint64)


def all_distinct(*arrays):
    words = np.concatenate(arrays)
    return len(np.unique(words)) == len(words)


def test_random_state_copies_and_pickles_draw_fresh_words():
    rs = np.random.RandomState(ostrel.BitGenerator())
    copies = [copy.deepcopy(rs), copy.copy(rs), pickle.loads(pickle.dumps(rs))]
    assert all(isinstance(c.get_state(legacy=False), dict) for c in copies)
    assert all_distinct(words_of(rs), *(words_of(c) for c in copies))


def test_scikit_learn_clone_cross_validation_and_grid_search():
    pytest.importorskip("sklearn")
    from sklearn.base import clone
    from sklearn.datasets import make_classification
    from sklearn.ensemble import RandomForestClassifier
    from sklearn.model_selection import GridSearchCV, KFold, cross_val_score

    X, y = make_classification(120, n_features=6, random_state=0)
    rs = np.random.RandomState(ostrel.BitGenerator())
    forest = RandomForestClassifier(n_estimators=4, random_state=rs)
    twin = clone(forest)
    assert twin.random_state is not rs and isinstance(twin.random_state.get_state(legacy=False), dict)
    assert all_distinct(words_of(rs), words_of(twin.random_state))
    cv = KFold(3, shuffle=True, random_state=np.random.RandomState(ostrel.BitGenerator()))
    scores = cross_val_score(forest, X, y, cv=cv)
    assert scores.shape == (3,) and ((scores >= 0) & (scores <= 1)).all()
    search = GridSearchCV(forest, {"max_depth": [2, 3]}, cv=3).fit(X, y)
    assert search.best_params_["max_depth"] in (2, 3)


@pytest.mark.parametrize("method", ["fork", "forkserver", "spawn"])
def test_multiprocessing_pool_and_process_pool_executor(method):
    # In a fresh interpreter: a fork from this one, which may run threads, could deadlock.
    assert run_helper("pools", method).split() == ["True", "True"]


@pytest.mark.parametrize("engine", ["Sobol", "Halton", "LatinHypercube"])
def test_scipy_qmc_engines_and_qmc_quad(engine):
    from scipy.integrate import qmc_quad
    from scipy.stats import qmc

    sampler = getattr(qmc, engine)(3, rng=ostrel.Generator())
    points = sampler.random(64)
    assert points.shape == (64, 3) and ((points >= 0) & (points < 1)).all()
    result = qmc_quad(
        lambda x: np.sum(x**2, axis=0), [0, 0, 0], [1, 1, 1], qrng=getattr(qmc, engine)(3, rng=ostrel.Generator())
    )
    # The integral is 1; 8 estimates of 1024 points each land within far less than 0.05.
    assert abs(result.integral - 1.0) < 0.05


def dask_words(rng, chunks=10):
    return rng.integers(0, 2**64, chunks * WORDS, dtype=np.uint64, endpoint=False, chunks=WORDS)


def check_dask_draws(rng, compute):
    a, b = dask_words(rng), dask_words(rng)
    assert a.name != b.name  # two draws are two arrays to Dask, never one computed twice
    first, again, other = compute(a), compute(a), compute(b)
    assert len(first) == 10 * WORDS
    assert all_distinct(first, again, other)  # recomputing a chunk draws new words
    assert ((compute(rng.random(5000, chunks=1000)) >= 0) & (compute(rng.random(5000, chunks=1000)) < 1)).all()


@pytest.mark.parametrize("make", [ostrel.BitGenerator, ostrel.Generator], ids=["bit_generator", "generator"])
def test_dask_default_rng_on_threads(make):
    da = pytest.importorskip("dask.array")
    import dask

    rng = da.random.default_rng(make())
    with dask.config.set(scheduler="threads"):
        check_dask_draws(rng, lambda x: x.compute())


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.filterwarnings("ignore::ResourceWarning")
@pytest.mark.filterwarnings("ignore::UserWarning")
def test_dask_default_rng_on_two_worker_processes(dask_client):
    da = pytest.importorskip("dask.array")
    for make in (ostrel.BitGenerator, ostrel.Generator):
        check_dask_draws(da.random.default_rng(make()), lambda x: dask_client.compute(x, sync=True))


def test_dask_permutation_shuffles_with_our_words():
    da = pytest.importorskip("dask.array")
    import dask

    x = da.arange(1000, chunks=100)
    rng = da.random.default_rng(ostrel.Generator())
    with dask.config.set(scheduler="threads"):
        first, second = rng.permutation(x).compute(), rng.permutation(1000).compute()
    assert sorted(first.tolist()) == sorted(second.tolist()) == list(range(1000))
    # Either equals the identity, or the other, with chance 1/1000! each.
    assert first.tolist() != list(range(1000)) and first.tolist() != second.tolist()


def test_numba_calls_the_ctypes_interface():
    numba = pytest.importorskip("numba")
    bg = ostrel.BitGenerator()
    next_uint64, state = bg.ctypes.next_uint64, bg.ctypes.state_address

    @numba.njit
    def draw(n):
        out = np.empty(n, dtype=np.uint64)
        for i in range(n):
            out[i] = next_uint64(state)
        return out

    assert all_distinct(draw(WORDS), draw(WORDS), bg.random_raw(WORDS))


# Every generator object the guide hands out, and NumPy's own around our bit generator.
FORMS = {
    "ostrel.Generator": ostrel.Generator,
    "numpy.Generator": lambda: np.random.Generator(ostrel.BitGenerator()),
    "numpy.RandomState": lambda: np.random.RandomState(ostrel.BitGenerator()),
    "ostrel.RandomState": ostrel.RandomState,
    "ostrel.Random": ostrel.Random,
}


def uniforms(block, rng):
    """block's shape of doubles in [0, 1) from any of FORMS."""
    if isinstance(rng, random.Random):
        return np.array([rng.random() for _ in range(block.size)]).reshape(block.shape)
    if isinstance(rng, np.random.RandomState):
        return rng.random_sample(block.shape)
    return rng.random(block.shape)


def check_two_generators_are_two_arrays(make, compute):
    # Dask names a task after its inputs: two generators with one token would make a
    # graph holding both compute one chunk and use it twice.
    from dask.base import tokenize

    da = pytest.importorskip("dask.array")
    first, second = make(), make()
    assert tokenize(first) == tokenize(first) != tokenize(second)
    x = da.zeros(2000, chunks=500)
    a, b = (x.map_blocks(uniforms, rng=rng, dtype=float) for rng in (first, second))
    assert a.name != b.name
    va, vb = compute([a, b])
    # A double common to both by chance: p < 2000^2 / 2^53 = 4.5e-10.
    assert va.shape == vb.shape == (2000,) and not np.intersect1d(va, vb).size


@pytest.mark.parametrize("form", FORMS)
def test_two_generators_are_two_dask_arrays_on_threads(form):
    dask = pytest.importorskip("dask")
    check_two_generators_are_two_arrays(FORMS[form], lambda arrays: dask.compute(*arrays, scheduler="threads"))


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.filterwarnings("ignore::ResourceWarning")
@pytest.mark.filterwarnings("ignore::UserWarning")
def test_two_generators_are_two_dask_arrays_on_worker_processes(dask_client):
    for make in FORMS.values():
        check_two_generators_are_two_arrays(make, lambda arrays: dask_client.compute(arrays, sync=True))


# The forms the guide gives that cache the second normal of a pair, and a normal of each.
SPARES = {
    "ostrel.Random": (ostrel.Random, lambda r: r.gauss(0.0, 1.0)),
    "numpy.RandomState": (lambda: np.random.RandomState(ostrel.BitGenerator()), lambda r: r.standard_normal()),
    "ostrel.RandomState": (ostrel.RandomState, lambda r: r.standard_normal()),
}


@pytest.mark.parametrize(
    "copy_of",
    [lambda r: pickle.loads(pickle.dumps(r)), copy.copy, copy.deepcopy],
    ids=["pickle", "copy", "deepcopy"],
)
@pytest.mark.parametrize("form", SPARES)
def test_no_copy_hands_out_its_originals_next_normal(form, copy_of):
    make, normal = SPARES[form]
    original = make()
    normal(original)  # a pair drawn; where a spare is kept, it waits for the next call
    copies = [copy_of(original) for _ in range(3)]
    assert all(type(c) is type(original) for c in copies)
    nexts = [normal(c) for c in copies] + [normal(original)]
    assert len(set(nexts)) == 4  # two equal by chance: p < 6 * 2^-50


def test_a_forked_child_never_hands_out_its_parents_next_normal():
    # In a fresh interpreter: a fork from this one, which may run threads, could deadlock.
    out = run_python("""
        import os
        import ostrel
        forms = [(ostrel.Random(), lambda r: r.gauss(0.0, 1.0)), (ostrel.RandomState(), lambda r: r.standard_normal())]
        for r, normal in forms:
            normal(r)
            rd, wr = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.write(wr, repr(normal(r)).encode())
                os._exit(0)
            os.close(wr)
            child = float(os.read(rd, 100))
            os.waitpid(pid, 0)
            print(child != normal(r))  # equal by chance: p < 2^-50
        """)
    assert out.split() == ["True", "True"]
