"""The bridges: NumPy's whole Generator and RandomState API and the standard
library's random.Random API running on Ostrel's words."""

import copy
import importlib.util
import math
import os
import pickle
import random
import re
import sys
import threading

import numpy as np
import pytest
from scipy import stats

import ostrel
from conftest import run_python
from ostrel import _bridges

N = 200_000
# Goodness-of-fit tests pass at p > 1e-10: a false failure once in 10^10 runs.
P_MIN = 1e-10
# What every refusal of a seed says.
SEEDS_PAGE = "for a reproducible run see Seeds and reproducibility (docs/guide/seeds.md)"
NO_SEED = f"ostrel has no seed; {SEEDS_PAGE}"


def size_check(shape, low=-np.inf, high=np.inf, dtype=None, closed_high=True):
    def check(out):
        out = np.asarray(out)
        assert out.shape == shape
        if dtype is not None:
            assert out.dtype == dtype
        assert np.all(out >= low) and (np.all(out <= high) if closed_high else np.all(out < high))
        return True

    return check


S = (3, 4)
# Every public method of numpy.random.Generator: arguments, and what NumPy documents of the result.
GENERATOR_CALLS = {
    "beta": ((2.0, 3.0, S), size_check(S, 0, 1)),
    "binomial": ((10, 0.3, S), size_check(S, 0, 10, np.int64)),
    "bytes": ((10,), lambda out: isinstance(out, bytes) and len(out) == 10),
    "chisquare": ((3.0, S), size_check(S, 0)),
    "choice": ((5, S), size_check(S, 0, 4, np.int64)),
    "dirichlet": (([1.0, 2.0, 3.0], 4), lambda out: out.shape == (4, 3) and np.allclose(out.sum(axis=1), 1)),
    "exponential": ((2.0, S), size_check(S, 0)),
    "f": ((3.0, 5.0, S), size_check(S, 0)),
    "gamma": ((2.0, 1.0, S), size_check(S, 0)),
    "geometric": ((0.3, S), size_check(S, 1, np.inf, np.int64)),
    "gumbel": ((0.0, 1.0, S), size_check(S)),
    "hypergeometric": ((5, 7, 6, S), size_check(S, 0, 5, np.int64)),
    "integers": ((0, 10, S), size_check(S, 0, 9, np.int64)),
    "laplace": ((0.0, 1.0, S), size_check(S)),
    "logistic": ((0.0, 1.0, S), size_check(S)),
    "lognormal": ((0.0, 1.0, S), size_check(S, 0)),
    "logseries": ((0.5, S), size_check(S, 1, np.inf, np.int64)),
    "multinomial": ((10, [0.2, 0.3, 0.5], 4), lambda out: out.shape == (4, 3) and (out.sum(axis=1) == 10).all()),
    "multivariate_hypergeometric": (
        ([3, 4, 5], 6, 4),
        lambda out: out.shape == (4, 3) and (out.sum(axis=1) == 6).all(),
    ),
    "multivariate_normal": (([0.0, 1.0], [[1.0, 0.5], [0.5, 1.0]], 4), lambda out: out.shape == (4, 2)),
    "negative_binomial": ((3, 0.5, S), size_check(S, 0, np.inf, np.int64)),
    "noncentral_chisquare": ((3.0, 1.0, S), size_check(S, 0)),
    "noncentral_f": ((3.0, 5.0, 1.0, S), size_check(S, 0)),
    "normal": ((1.0, 2.0, S), size_check(S)),
    "pareto": ((3.0, S), size_check(S, 0)),
    "permutation": ((10,), lambda out: sorted(out) == list(range(10))),
    "permuted": (
        (np.arange(12).reshape(3, 4),),
        lambda out: out.shape == (3, 4) and sorted(out.ravel()) == list(range(12)),
    ),
    "poisson": ((4.0, S), size_check(S, 0, np.inf, np.int64)),
    "power": ((2.0, S), size_check(S, 0, 1)),
    "random": ((S,), size_check(S, 0, 1, np.float64, closed_high=False)),
    "rayleigh": ((1.0, S), size_check(S, 0)),
    "shuffle": ((np.arange(10),), lambda out: out is None),
    "spawn": ((2,), lambda out: len(out) == 2 and all(isinstance(g.bit_generator, ostrel.BitGenerator) for g in out)),
    "standard_cauchy": ((S,), size_check(S)),
    "standard_exponential": ((S,), size_check(S, 0)),
    "standard_gamma": ((2.0, S), size_check(S, 0)),
    "standard_normal": ((S,), size_check(S, dtype=np.float64)),
    "standard_t": ((3.0, S), size_check(S)),
    "triangular": ((0.0, 1.0, 3.0, S), size_check(S, 0, 3)),
    "uniform": ((2.0, 5.0, S), size_check(S, 2, 5, closed_high=False)),
    "vonmises": ((0.0, 1.0, S), size_check(S, -math.pi, math.pi)),
    "wald": ((1.0, 1.0, S), size_check(S, 0)),
    "weibull": ((1.5, S), size_check(S, 0)),
    "zipf": ((2.0, S), size_check(S, 1, np.inf, np.int64)),
}


def test_the_table_covers_every_public_method_of_generator():
    public = {
        n for n in dir(np.random.Generator) if not n.startswith("_") and callable(getattr(np.random.Generator, n))
    }
    assert public == set(GENERATOR_CALLS)


@pytest.mark.parametrize("name", sorted(GENERATOR_CALLS))
def test_generator_method(name):
    args, check = GENERATOR_CALLS[name]
    assert check(getattr(ostrel.Generator(), name)(*args))


INT_DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, np.bool_]


@pytest.mark.parametrize("endpoint", [False, True])
@pytest.mark.parametrize("dtype", INT_DTYPES, ids=lambda d: np.dtype(d).name)
def test_integers_of_every_dtype_over_its_whole_range(dtype, endpoint):
    low, top = (0, 1) if dtype is np.bool_ else (int(np.iinfo(dtype).min), int(np.iinfo(dtype).max))
    g = ostrel.Generator()
    out = g.integers(low, top if endpoint else top + 1, size=10_000, dtype=dtype, endpoint=endpoint)
    assert out.dtype == np.dtype(dtype)
    assert int(out.min()) >= low and int(out.max()) <= top
    # A small range shows every value: one missing among 10^4 draws has p < 1e-1200.
    small_top = min(top, 3)
    small = g.integers(0, small_top if endpoint else small_top + 1, size=10_000, dtype=dtype, endpoint=endpoint)
    assert set(np.unique(small).tolist()) == set(range(small_top + 1))


def test_choice_shuffle_bytes_and_out():
    g = ostrel.Generator()
    picks = g.choice(["a", "b", "c"], size=1000, p=[0.0, 0.5, 0.5])
    assert set(picks) == {"b", "c"}  # both appear: p(missing one) = 2^-999
    assert sorted(g.choice(100, size=100, replace=False)) == list(range(100))
    a = np.arange(20.0).reshape(4, 5)
    g.shuffle(a)
    assert sorted(a.ravel()) == list(range(20)) and a.shape == (4, 5)
    assert sorted(g.permutation(np.arange(7))) == list(range(7))
    out = np.empty((2, 3))
    assert g.random(out=out) is out and ((out >= 0) & (out < 1)).all()
    x32 = g.random(1000, dtype=np.float32)
    z32 = g.standard_normal(1000, dtype=np.float32)
    assert x32.dtype == np.float32 and z32.dtype == np.float32 and ((x32 >= 0) & (x32 < 1)).all()
    assert len(g.bytes(33)) == 33


@pytest.mark.parametrize(
    ("draw", "law"),
    [
        (lambda g: g.random(N), stats.uniform()),
        (lambda g: g.standard_normal(N), stats.norm()),
        (lambda g: g.standard_exponential(N), stats.expon()),
        (lambda g: g.random(N, dtype=np.float32).astype(np.float64), stats.uniform()),
        # The 32-bit path: both halves of every word.
        (lambda g: g.integers(0, 2**32, N, dtype=np.uint32) / 2**32, stats.uniform()),
    ],
    ids=["random", "standard_normal", "standard_exponential", "random-float32", "uint32"],
)
def test_goodness_of_fit(draw, law):
    assert stats.kstest(draw(ostrel.Generator()), law.cdf).pvalue > P_MIN


def test_small_integers_fit_their_uniform_law():
    counts = np.bincount(ostrel.Generator().integers(0, 7, N), minlength=7)
    assert stats.chisquare(counts).pvalue > P_MIN


def test_random_state_scipy_and_pandas_accept_it():
    rs = np.random.RandomState(ostrel.BitGenerator())
    x = rs.random_sample(100)
    assert x.shape == (100,) and ((x >= 0) & (x < 1)).all()
    assert ((rs.randint(0, 5, 50) >= 0) & (rs.randint(0, 5, 50) < 5)).all()
    assert stats.norm.rvs(size=(5, 2), random_state=ostrel.Generator()).shape == (5, 2)
    pd = pytest.importorskip("pandas")
    df = pd.DataFrame({"x": range(100)})
    shuffled = df.sample(frac=1, random_state=ostrel.Generator())
    assert sorted(shuffled["x"]) == list(range(100))


@pytest.mark.parametrize("name", ["standard_normal", "randint", "shuffle", "get_state"])
@pytest.mark.parametrize(
    "wrong", [object(), np.random.default_rng(), ostrel.Generator()], ids=["object", "Generator", "ostrel.Generator"]
)
def test_random_state_methods_called_through_the_class_refuse_a_self_of_another_type(name, wrong):
    args = () if name == "get_state" else ([1, 2, 3],)
    # NumPy's Cython method would read the object's memory as a RandomState's (a crash).
    message = (
        f"descriptor '{name}' for 'numpy.random.mtrand.RandomState' objects "
        f"doesn't apply to a '{type(wrong).__name__}' object"
    )
    with pytest.raises(TypeError, match=re.escape(message)):
        getattr(ostrel.RandomState, name)(wrong, *args)
    getattr(ostrel.RandomState, name)(np.random.RandomState(), *args)  # NumPy's own RandomState is one


def test_no_seed_no_state():
    for seed in (42, [1, 2], np.random.SeedSequence(), np.random.SeedSequence(7), np.random.PCG64()):
        with pytest.raises(TypeError, match=f"^{re.escape(NO_SEED)}$"):
            ostrel.BitGenerator(seed)
    bg = ostrel.BitGenerator()
    assert bg.state == {"bit_generator": "ostrel.BitGenerator", "state": {}}
    bg.state = bg.state  # round-trips, restoring nothing
    with pytest.raises(AttributeError):
        bg.seed_seq
    assert isinstance(bg.random_raw(), int)
    assert bg.random_raw((2, 3)).shape == (2, 3) and bg.random_raw(4).dtype == np.uint64
    assert bg.random_raw(5, output=False) is None


@pytest.mark.parametrize(
    ("state", "error"),
    [
        (None, TypeError),
        ("ostrel.BitGenerator", TypeError),
        ({"bit_generator": "PCG64", "state": {}}, ValueError),
        ({"bit_generator": "ostrel.BitGenerator", "state": {"pos": 3}}, ValueError),
        ({"bit_generator": "ostrel.BitGenerator", "state": {}, "seed": 1}, ValueError),
        ({}, ValueError),
    ],
)
def test_state_refuses_any_other_dict(state, error):
    with pytest.raises(error):
        ostrel.BitGenerator().state = state


def test_a_spawned_seed_sequence_child_is_kept_and_changes_nothing():
    child = np.random.SeedSequence(12345).spawn(1)[0]
    a, b = ostrel.BitGenerator(child), ostrel.BitGenerator(child)
    assert a.seed_seq is child
    # The same child twice still gives two fresh streams: equal words, p = 2^-6400.
    assert not set(a.random_raw(100).tolist()) & set(b.random_raw(100).tolist())


def _raw_outcome(bit_generator, size, output):
    try:
        result = bit_generator.random_raw(size() if callable(size) else size, output=output)
    except Exception as e:
        return type(e), re.sub(r" at 0x[0-9a-f]+", "", str(e))  # an object's address aside
    return None if result is None else (type(result), getattr(result, "shape", None))


@pytest.mark.parametrize(
    "size",
    [-1, (2, -1), 2.5, "3", np.float64(2), True, {3: 1}, {3, 2}, lambda: (n for n in [3]), [2, 3], range(3), ()],
    ids=lambda size: "generator expression" if callable(size) else repr(size),
)
@pytest.mark.parametrize("output", [True, False])
def test_random_raw_reads_size_as_numpys_bit_generators_do(size, output):
    assert _raw_outcome(ostrel.BitGenerator(), size, output) == _raw_outcome(np.random.PCG64(), size, output)


def test_ctypes_and_cffi_are_numpys_interface_built_once(monkeypatch):
    bg = ostrel.BitGenerator()
    iface = bg.ctypes
    assert bg.ctypes is iface and type(iface) is type(np.random.PCG64().ctypes)
    assert iface._fields == ("state_address", "state", "next_uint64", "next_uint32", "next_double", "bit_generator")
    assert 0.0 <= iface.next_double(iface.state) < 1.0
    if importlib.util.find_spec("cffi") is not None:
        assert 0.0 <= bg.cffi.next_double(bg.cffi.state) < 1.0 and bg.cffi is bg.cffi
    monkeypatch.setitem(sys.modules, "cffi", None)  # as where cffi is not installed
    with pytest.raises(ImportError, match="needs the cffi package"):
        ostrel.BitGenerator().cffi


def test_a_generator_made_without_init_fails_as_numpys_own_at_every_size():
    for bare in (ostrel.Generator.__new__(ostrel.Generator), np.random.Generator.__new__(np.random.Generator)):
        for draw in (lambda g: g.random(), lambda g: g.random(5000), lambda g: g.integers(0, 9, 5000)):
            with pytest.raises(AttributeError, match="__exit__"):
                draw(bare)


def test_a_shallow_copy_of_a_generator_draws_from_a_bit_generator_of_its_own():
    g = ostrel.Generator()
    twin = copy.copy(g)
    assert type(twin) is ostrel.Generator and twin.bit_generator is not g.bit_generator
    assert not set(twin.bit_generator.random_raw(100).tolist()) & set(g.bit_generator.random_raw(100).tolist())


def test_generator_is_a_class_built_without_arguments():
    g = ostrel.Generator()
    assert isinstance(g, ostrel.Generator) and isinstance(g, np.random.Generator)
    assert isinstance(g.bit_generator, ostrel.BitGenerator)
    assert all(type(c) is ostrel.Generator for c in g.spawn(2))


@pytest.mark.parametrize("kind", ["Generator", "RandomState"])
def test_generator_and_random_state_take_only_ostrels_bit_generator(kind):
    cls, bits = getattr(ostrel, kind), ostrel.BitGenerator()
    assert cls(bits).bit_generator is bits if kind == "Generator" else cls(bits)._bit_generator is bits
    with pytest.raises(TypeError, match=f"^ostrel.{kind} draws from an ostrel.BitGenerator, .* numpy.random.{kind}$"):
        cls(np.random.PCG64())


NO_STATE = "ostrel.BitGenerator has no state to restore: it takes back only " + repr(
    {"bit_generator": "ostrel.BitGenerator", "state": {}}
)
# Every error a user can cause on the bridges and default_rng (NumPy's own calls aside,
# whose words are NumPy's): the call, as a user writes it, and what it raises, word for word.
USER_ERRORS = [
    ("ostrel.BitGenerator(42)", TypeError, NO_SEED),
    ("ostrel.BitGenerator(np.random.SeedSequence(7))", TypeError, NO_SEED),
    ("ostrel.Generator(42)", TypeError, NO_SEED),
    ("ostrel.Generator([1, 2])", TypeError, NO_SEED),
    ("ostrel.RandomState(42)", TypeError, NO_SEED),
    ("ostrel.RandomState(np.arange(3))", TypeError, NO_SEED),
    ("ostrel.RandomState().seed(42)", TypeError, NO_SEED),
    ("ostrel.Random(42)", TypeError, NO_SEED),
    ("ostrel.Random().seed(42)", TypeError, NO_SEED),
    ("ostrel.default_rng(42)", TypeError, NO_SEED),
    ("ostrel.default_rng(np.random.SeedSequence(7))", TypeError, NO_SEED),
    ("ostrel.random.default_rng([3, 1, 4])", TypeError, NO_SEED),
    (
        "ostrel.Generator(np.random.PCG64())",
        TypeError,
        "ostrel.Generator draws from an ostrel.BitGenerator, not from PCG64: for PCG64 use numpy.random.Generator",
    ),
    (
        "ostrel.RandomState(np.random.MT19937())",
        TypeError,
        "ostrel.RandomState draws from an ostrel.BitGenerator, not from MT19937: "
        "for MT19937 use numpy.random.RandomState",
    ),
    (
        "ostrel.default_rng(np.random.PCG64())",
        TypeError,
        "ostrel.default_rng draws from an ostrel.BitGenerator, not from PCG64: for PCG64 use numpy.random.default_rng",
    ),
    (
        "ostrel.default_rng(np.random.default_rng())",
        TypeError,
        "ostrel.default_rng draws from an ostrel.BitGenerator, not from Generator(PCG64): use that Generator as it is",
    ),
    (
        "ostrel.Generator(np.random.default_rng())",
        TypeError,
        "ostrel.Generator draws from an ostrel.BitGenerator, not from Generator(PCG64): use that Generator as it is",
    ),
    (
        "ostrel.RandomState(np.random.RandomState())",
        TypeError,
        "ostrel.RandomState draws from an ostrel.BitGenerator, not from RandomState(MT19937): "
        "use that RandomState as it is",
    ),
    ("ostrel.Generator(1.5)", TypeError, "ostrel.Generator takes an ostrel.BitGenerator or None, not float"),
    ("ostrel.RandomState('7')", TypeError, "ostrel.RandomState takes an ostrel.BitGenerator or None, not str"),
    (
        "ostrel.default_rng(ostrel.OstrelCore())",
        TypeError,
        "ostrel.default_rng takes an ostrel.BitGenerator, a generator on one, a spawned SeedSequence child or None, "
        "not OstrelCore",
    ),
    (
        "ostrel.BitGenerator().seed_seq",
        AttributeError,
        "this ostrel.BitGenerator has no seed_seq, as ostrel has no seed (one made from a spawned SeedSequence "
        f"child keeps that child): for independent bit generators use spawn(n); {SEEDS_PAGE}",
    ),
    (
        "ostrel.BitGenerator().state = 3",
        TypeError,
        f"state must be a dict, not int: ostrel.BitGenerator has no state to restore; {SEEDS_PAGE}",
    ),
    (
        "ostrel.BitGenerator().state = np.random.PCG64().state",
        ValueError,
        f"{NO_STATE}, not a state of PCG64; {SEEDS_PAGE}",
    ),
    (
        "ostrel.BitGenerator().state = {'bit_generator': 'ostrel.BitGenerator', 'state': {'pos': 3}}",
        ValueError,
        f"{NO_STATE}, not another dict; {SEEDS_PAGE}",
    ),
    (
        "ostrel.RandomState().set_state(np.random.RandomState().get_state())",
        ValueError,
        f"{NO_STATE}, not a state of MT19937; {SEEDS_PAGE}",
    ),
    (
        "ostrel.Random().getstate()",
        NotImplementedError,
        f"ostrel.Random has no state to save: its words cannot be replayed; {SEEDS_PAGE}",
    ),
    (
        "ostrel.Random().setstate(None)",
        NotImplementedError,
        f"ostrel.Random has no state to restore: its words cannot be replayed; {SEEDS_PAGE}",
    ),
    (
        "ostrel.BitGenerator().__init__()",
        RuntimeError,
        "ostrel.BitGenerator is already initialised: make another with ostrel.BitGenerator()",
    ),
    (
        "ostrel.BitGenerator.__new__(ostrel.BitGenerator).seed_seq",
        TypeError,
        "ostrel.BitGenerator was made without __init__: make one with ostrel.BitGenerator()",
    ),
    ("ostrel.BitGenerator().spawn(-1)", ValueError, "n_children must be non-negative"),  # NumPy's words
]


@pytest.mark.parametrize(("call", "error", "message"), USER_ERRORS, ids=[row[0] for row in USER_ERRORS])
def test_user_errors_say_what_was_done_and_what_to_do(call, error, message):
    with pytest.raises(error) as caught:
        exec(call, {"ostrel": ostrel, "np": np})
    assert type(caught.value) is error and str(caught.value) == message


@pytest.mark.parametrize(
    ("ours", "numpys"),
    [
        ("ostrel.BitGenerator().spawn(-1)", "np.random.PCG64().spawn(-1)"),
        ("ostrel.Generator().spawn(-1)", "np.random.default_rng().spawn(-1)"),
        ("ostrel.RandomState().randint(5, 1)", "np.random.RandomState().randint(5, 1)"),
    ],
)
def test_numpys_own_calls_keep_numpys_words(ours, numpys):
    raised = []
    for call in (ours, numpys):
        with pytest.raises(Exception) as caught:  # noqa: PT011  (the type is compared below)
            exec(call, {"ostrel": ostrel, "np": np})
        raised.append((type(caught.value), str(caught.value)))
    assert raised[0] == raised[1]


def test_a_seed_of_none_is_a_fresh_start_and_generators_on_ostrel_pass_through():
    # seed() and seed(None) ask NumPy's and the standard library's generators for fresh
    # entropy, which every refill here takes anyway.
    assert ostrel.RandomState().seed() is None and ostrel.Random().seed(None, version=1) is None
    mine = np.random.Generator(ostrel.BitGenerator())
    assert ostrel.default_rng(mine) is mine
    child = np.random.SeedSequence(5).spawn(1)[0]
    assert ostrel.default_rng(child).bit_generator.seed_seq is child


class _Mine(ostrel.Generator):
    __slots__ = ()


@pytest.mark.parametrize(
    ("make", "pattern"),
    [
        (ostrel.Generator, r"ostrel\.Generator\(ostrel\.BitGenerator\) at 0x[0-9A-F]+"),
        (ostrel.default_rng, r"ostrel\.Generator\(ostrel\.BitGenerator\) at 0x[0-9A-F]+"),
        (ostrel.RandomState, r"ostrel\.RandomState\(ostrel\.BitGenerator\) at 0x[0-9A-F]+"),
        (ostrel.BitGenerator, r"<ostrel\.BitGenerator object at 0x[0-9a-f]+>"),
        (ostrel.Random, r"<ostrel\.Random object at 0x[0-9a-f]+>"),
        (_Mine, r"_Mine\(ostrel\.BitGenerator\) at 0x[0-9A-F]+"),  # a subclass by its own name, as NumPy's
    ],
)
def test_reprs_name_ostrel(make, pattern):
    rng = make()
    assert re.fullmatch(pattern, repr(rng)) and f"{id(rng):x}" in repr(rng).lower()


def test_an_estimators_repr_names_ostrel():
    from sklearn.linear_model import SGDClassifier

    text = repr(SGDClassifier(random_state=ostrel.RandomState()))
    assert re.fullmatch(
        r"SGDClassifier\(random_state=ostrel\.RandomState\(ostrel\.BitGenerator\) at 0x[0-9A-F]+\)", text
    )
    assert str(ostrel.Generator()) == "ostrel.Generator(ostrel.BitGenerator)"


def test_spawn_and_pickling_give_fresh_independent_generators():
    bg = ostrel.BitGenerator()
    children = bg.spawn(3)
    words = [set(c.random_raw(100).tolist()) for c in [*children, bg]]
    assert len(set().union(*words)) == 400  # a repeat among 400 words: p < 1e-14
    g = ostrel.Generator()
    for other in (pickle.loads(pickle.dumps(g)), copy.deepcopy(g), *g.spawn(2)):
        assert isinstance(other, ostrel.Generator) and isinstance(other.bit_generator, ostrel.BitGenerator)
        assert other.bit_generator is not g.bit_generator
        assert not set(other.integers(0, 2**64, 50, dtype=np.uint64)) & set(g.integers(0, 2**64, 50, dtype=np.uint64))


def test_threads_sharing_one_generator_never_repeat_a_word():
    g = ostrel.Generator()
    rounds = 40  # per thread: 4 x 40 x 1000 words, and as many doubles between them
    seen = [[] for _ in range(4)]
    start = threading.Barrier(4)

    def work(out):
        start.wait()
        for _ in range(rounds):
            out.append(g.integers(0, 2**64, 1000, dtype=np.uint64))  # raw words
            g.random(1000)

    threads = [threading.Thread(target=work, args=(out,)) for out in seen]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    words = np.concatenate([w for out in seen for w in out])
    assert len(words) == 4 * rounds * 1000
    assert len(np.unique(words)) == len(words)  # a repeat by chance: p < len^2 / 2^65 = 7e-10


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_a_forked_child_never_hands_out_buffered_words():
    out = run_python("""
        import os, warnings
        import numpy as np, ostrel
        warnings.simplefilter("ignore", DeprecationWarning)
        g, r = ostrel.Generator(), ostrel.Random()
        g.integers(0, 2**32, dtype=np.uint32)  # a word buffered, its high half pending
        r.getrandbits(64)
        def draws():
            return (g.integers(0, 2**32, 100, dtype=np.uint32).tolist(), g.bit_generator.random_raw(100).tolist(),
                    [r.getrandbits(64) for _ in range(100)], [r.random() for _ in range(100)])
        rd, wr = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.write(wr, repr(draws()).encode())
            os._exit(0)
        os.close(wr)
        child = eval(os.read(rd, 1 << 20).decode())
        os.waitpid(pid, 0)
        parent = draws()
        print(all(not set(a) & set(b) for a, b in zip(parent, child)))
        """)
    assert out.strip() == "True"


RANDOM_CALLS = {
    "random": ((), lambda x: 0.0 <= x < 1.0),
    "uniform": ((2.0, 3.0), lambda x: 2.0 <= x <= 3.0),
    "triangular": ((0.0, 1.0, 0.5), lambda x: 0.0 <= x <= 1.0),
    "randint": ((1, 6), lambda x: 1 <= x <= 6),
    "randrange": ((0, 100, 5), lambda x: x % 5 == 0 and 0 <= x < 100),
    "choice": (("abc",), lambda x: x in "abc"),
    "choices": ((range(5),), lambda x: len(x) == 1 and x[0] in range(5)),
    "shuffle": (([1, 2, 3],), lambda x: x is None),
    "sample": (((1, 2, 3, 4), 2), lambda x: len(set(x)) == 2),
    "getrandbits": ((200,), lambda x: 0 <= x < 2**200),
    "randbytes": ((13,), lambda x: isinstance(x, bytes) and len(x) == 13),
    "betavariate": ((2.0, 3.0), lambda x: 0.0 <= x <= 1.0),
    "binomialvariate": ((10, 0.5), lambda x: 0 <= x <= 10),
    "expovariate": ((2.0,), lambda x: x >= 0.0),
    "gammavariate": ((2.0, 1.0), lambda x: x >= 0.0),
    "gauss": ((0.0, 1.0), lambda x: isinstance(x, float)),
    "lognormvariate": ((0.0, 1.0), lambda x: x > 0.0),
    "normalvariate": ((0.0, 1.0), lambda x: isinstance(x, float)),
    "paretovariate": ((2.0,), lambda x: x >= 1.0),
    "vonmisesvariate": ((0.0, 1.0), lambda x: 0.0 <= x <= 2 * math.pi),
    "weibullvariate": ((1.0, 2.0), lambda x: x >= 0.0),
    "seed": ((None,), lambda x: x is None),  # a seed raises: see USER_ERRORS
}


def test_the_random_table_covers_the_standard_library():
    public = {n for n in dir(random.Random) if not n.startswith("_") and callable(getattr(random.Random, n))}
    assert public - {"getstate", "setstate"} == set(RANDOM_CALLS)


@pytest.mark.parametrize("name", sorted(RANDOM_CALLS))
def test_random_method(name):
    args, check = RANDOM_CALLS[name]
    r = ostrel.Random()
    assert isinstance(r, random.Random)
    assert all(check(getattr(r, name)(*args)) for _ in range(200))


def test_random_refuses_negative_bits_and_pickles():
    r = ostrel.Random()
    with pytest.raises(ValueError, match="number of bits must be non-negative"):
        r.getrandbits(-1)
    assert r.getrandbits(0) == 0
    assert isinstance(pickle.loads(pickle.dumps(r)), ostrel.Random)


class _Quarter(ostrel.Random):
    def random(self):
        return 0.25


class _Zeros(ostrel.Random):
    def getrandbits(self, k):  # noqa: ARG002
        return 0


@pytest.mark.parametrize(
    ("cls", "call", "expected"),
    [
        (_Quarter, lambda r: (r.random(), r.uniform(0.0, 4.0)), (0.25, 1.0)),
        (_Zeros, lambda r: (r.getrandbits(3), r.randrange(8), r.randrange(5, 9)), (0, 0, 5)),
        (ostrel.Random, lambda r: 0.0 <= r.random() < 1.0 and 0 <= r.randrange(8) < 8, True),
    ],
    ids=["random", "getrandbits", "neither"],
)
def test_a_subclass_overrides_the_c_methods_as_random_random_allows(cls, call, expected):
    # ostrel.Random carries its own copies of RandomBase's C methods; a subclass's
    # method still wins, and randrange() follows the getrandbits() it sees.
    assert call(cls()) == expected


def test_the_c_methods_refuse_other_instances_and_classes():
    with pytest.raises(TypeError, match="'random' for 'Random' objects doesn't apply"):
        ostrel.Random.random(random.Random())
    for cls in (random.Random, int, 3):
        with pytest.raises(TypeError, match="takes a subclass of RandomBase"):
            _bridges.bind_random_methods(cls)


@pytest.mark.parametrize("k", [1, 7, 53, 64, 65, 100, 128, 1000])
def test_getrandbits_fills_exactly_k_bits(k):
    r = ostrel.Random()
    values = [r.getrandbits(k) for _ in range(200)]
    assert all(0 <= v < 2**k for v in values)
    assert max(v.bit_length() for v in values) == k  # the top bit is set in some: p(never) = 2^-200


def test_random_gauss_fits_the_normal_law():
    r = ostrel.Random()
    assert stats.kstest([r.gauss(1.0, 2.0) for _ in range(N)], stats.norm(1.0, 2.0).cdf).pvalue > P_MIN
    assert "gauss_next" not in vars(r) or r.gauss_next is None  # no spare kept for a later call


def test_random_fits_the_uniform_law_with_53_bits():
    r = ostrel.Random()
    x = np.array([r.random() for _ in range(N)])
    assert stats.kstest(x, "uniform").pvalue > P_MIN
    # Values are multiples of 2^-53: the low bits of the mantissa are random too.
    assert np.all((x * 2.0**53) == np.floor(x * 2.0**53))


def test_a_second_init_is_refused_and_draws_go_on():
    # In a child: a second __init__ would free the words the Generator draws from.
    out = run_python("""
        import numpy as np, ostrel
        for make in (ostrel.Generator, lambda: np.random.RandomState(ostrel.BitGenerator())):
            g = make()
            bg = g.bit_generator if hasattr(g, "bit_generator") else g._bit_generator
            try:
                bg.__init__()
            except RuntimeError as e:
                print("refused:", e)
            junk = [bytearray(16400) for _ in range(64)]
            assert len(g.random(10**5)) == 10**5
        """)
    assert out.count("refused: ostrel.BitGenerator is already initialised") == 2


@pytest.mark.parametrize("call", ["fill_raw(c, np.empty(10**5, np.uint64))", "discard(c, 10**5)", "addresses(c)"])
@pytest.mark.parametrize("capsule", ["np.random.PCG64().capsule", "np.random.MT19937().capsule", "object()"])
def test_only_our_own_capsules_are_accepted(call, capsule):
    # In a child: NumPy's capsules bear the same name as ours; their state is no WordBuffer.
    out = run_python(f"""
        import numpy as np
        from ostrel import _bridges
        c = {capsule}
        try:
            _bridges.{call}
        except TypeError as e:
            print(e)
        """)
    assert out.strip() == "expected the capsule of an ostrel.BitGenerator"


@pytest.mark.parametrize(
    ("draw", "bound"), [("", 2), ("for c in children: c.random_raw()", 4)], ids=["unused", "one draw"]
)
def test_a_bit_generator_costs_little_until_it_draws_much(draw, bound):
    # Dask makes one per chunk: spawn(10**5), each unused or drawing once, stays
    # within a small multiple of what NumPy's PCG64 needs for the same.
    program = """
        import numpy as np, ostrel
        def resident():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1])
        bg = {}
        before = resident()
        children = bg.spawn(10**5)
        {}
        print(resident() - before)
        """
    ours = int(run_python(program.format("ostrel.BitGenerator()", draw)))
    pcg64 = int(run_python(program.format("np.random.PCG64()", draw)))
    assert ours < bound * pcg64, (ours, pcg64)


@pytest.mark.parametrize("interface", ["ctypes", "cffi"])
def test_an_interface_keeps_its_bit_generator_alive(interface):
    pytest.importorskip(interface)
    # The bit generator and the interface gone, its function and state still draw
    # from live words: nothing freed is written, nothing else handed out.
    out = run_python(f"""
        import gc
        import numpy as np, ostrel
        bg = ostrel.BitGenerator()
        i = bg.{interface}
        f, st = i.next_uint64, i.state
        del bg, i
        gc.collect()
        arrays = [np.full(8192, 7, dtype=np.uint64) for _ in range(64)]  # where a freed buffer would go
        words = [int(f(st)) for _ in range(20000)]
        print(all((a == 7).all() for a in arrays), len(set(words)), words.count(7))
        """)
    assert out.split() == ["True", "20000", "0"]  # a repeat among 20000 words: p < 2^-34


def test_equal_seed_sequences_give_dask_two_arrays():
    da = pytest.importorskip("dask.array")
    from dask.base import tokenize

    child = np.random.SeedSequence(1234, spawn_key=(0,))
    a, b = (da.random.default_rng(ostrel.BitGenerator(child)).random(1000, chunks=100) for _ in range(2))
    assert a.name != b.name and (a - b).compute().any()
    bg = ostrel.BitGenerator()
    assert tokenize(bg) == tokenize(bg)  # stable for one instance


def test_an_instance_made_without_init_refuses_clearly():
    bg = ostrel.BitGenerator.__new__(ostrel.BitGenerator)
    for use in (
        lambda: bg.random_raw(),
        lambda: bg.capsule,
        lambda: bg.ctypes,
        lambda: bg.spawn(1),
        lambda: np.random.Generator(bg),
    ):
        with pytest.raises(TypeError, match="made without __init__"):
            use()


@pytest.mark.parametrize("threads", [1, 3])
def test_long_fills_come_straight_from_the_stream_on_any_thread_count(threads):
    # Past the buffer, random_raw and randbytes fill straight from a fresh stream
    # fill of their own, over the threads set; around them the buffer goes on.
    ostrel.set_threads(threads)
    try:
        bg = ostrel.BitGenerator()
        parts = [bg.random_raw(10), bg.random_raw(150_000), bg.random_raw(10)]
        data = ostrel.Random().randbytes(10**6 + 3)
    finally:
        ostrel.set_threads(1)
    words = np.concatenate(parts)
    assert len(words) == 150_020
    assert len(np.unique(words)) == len(words)  # a repeat by chance: p < len^2 / 2^65 = 6e-10
    assert stats.chisquare(np.bincount(words >> np.uint64(56), minlength=256)).pvalue > P_MIN
    assert len(data) == 10**6 + 3
    assert stats.chisquare(np.bincount(np.frombuffer(data, np.uint8), minlength=256)).pvalue > P_MIN


# The bit generator's lock against threading.RLock, which it stands in for: each script
# of calls on the calling thread gives the same results and errors on both.
LOCK_SCRIPTS = {
    "reentrant": ["acquire()", "acquire(False)", "acquire(blocking=False)", "acquire(timeout=0)", "_is_owned()",
                  "release()", "release()", "release()", "release()", "_is_owned()"],
    "released unheld": ["release()"],
    "with": ["__enter__()", "__enter__()", "__exit__(None, None, None)", "_is_owned()",
             "__exit__(None, None, None)", "_is_owned()", "__exit__(None, None, None)"],
    "timeout not blocking": ["acquire(False, 1)"],
    "negative timeout": ["acquire(timeout=-2)"],
    "NaN timeout": ["acquire(timeout=float('nan'))"],
    "unknown keyword": ["acquire(bogus=1)"],
    "twice given": ["acquire(True, blocking=True)"],
    "too many": ["acquire(True, 1, 2)"],
}  # fmt: skip


def _lock_outcomes(lock, script):
    outcomes = []
    for step in script:
        try:
            outcomes.append(("returns", eval(f"lock.{step}", {"lock": lock})))  # our own table's calls
        except Exception as e:
            outcomes.append(("raises", type(e), str(e)))
    return outcomes


@pytest.mark.parametrize("script", LOCK_SCRIPTS)
def test_the_bit_generators_lock_answers_as_an_rlock(script):
    lock = ostrel.BitGenerator().lock
    ours, theirs = _lock_outcomes(lock, LOCK_SCRIPTS[script]), _lock_outcomes(threading.RLock(), LOCK_SCRIPTS[script])
    # The text of an argument error names the function as each type does; the rest agrees.
    assert [o[:2] for o in ours] == [o[:2] for o in theirs]
    if script not in ("unknown keyword", "twice given", "too many"):
        assert ours == theirs
    assert not lock._is_owned() and lock.acquire(blocking=False)


def test_the_bit_generators_lock_is_held_by_one_thread_and_waits_answer_signals():
    # Another thread's lock: not taken without blocking, nor within a timeout, nor released
    # by this thread; a wait for it lets that thread run, ends when it is released, and a
    # signal's handler that raises ends it at once (the main thread waits so). Each wait
    # is bounded: a hang fails on the joins' timeouts.
    import signal

    lock, held, free = ostrel.BitGenerator().lock, threading.Event(), threading.Event()

    def holder():
        with lock:
            held.set()
            free.wait(60)

    class Alarm(Exception):
        pass

    def ring(*_):
        raise Alarm

    thread = threading.Thread(target=holder)
    thread.start()
    old = signal.signal(signal.SIGALRM, ring)
    try:
        assert held.wait(60)
        assert lock.acquire(blocking=False) is False and lock.acquire(timeout=0.02) is False
        with pytest.raises(RuntimeError, match=r"^cannot release un-acquired lock$"):
            lock.release()
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Alarm):
            lock.acquire()
        threading.Timer(0.05, free.set).start()
        assert lock.acquire(timeout=60) is True
        lock.release()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
        free.set()
        thread.join(60)
    assert not thread.is_alive()
    with pytest.raises(TypeError, match="cannot pickle"):
        pickle.dumps(lock)
