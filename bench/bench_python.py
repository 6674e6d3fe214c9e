"""Speed of ostrel against its peers, measured in one run.

These machines are shared and noisy, so every comparison is measured in
interleaved rounds (each contender once per round, in turn) and reported as the
median over rounds of the per-round figure; a ratio is ostrel's time over the
peer's, the median of the per-round ratios, so a slow moment of the machine
affects both sides of it. Below 1, ostrel is faster.

    python bench/bench_python.py [RESULTS.json [--clock]]

(--clock: the section of the clock after a call alone.)

The results are sections of rows (call, ostrel's time, the peer's, the ratio and
its target), which bench/readme_tables.py turns into the tables of the
performance page.
"""

import json
import os
import platform
import random
import re
import secrets
import statistics
import subprocess
import sys
import time
import timeit

import numpy as np

import ostrel
from ostrel import _bridges, _c_core

N = 10**6
LOOP = 200_000
ROUNDS = 9
# A Dask round is a few seconds of four whole computations, each at the mercy of two
# processes' scheduling on a shared machine: over three rounds the ratio swings by
# +-5% from run to run; over eleven it settles (about 40 s).
DASK_ROUNDS = 11


def rounds(contenders, rounds=ROUNDS):
    """{name: callable returning ns per value}, measured in turn, `rounds` times."""
    samples = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, measure in contenders.items():
            samples[name].append(measure())
    return samples


def bulk(fn, count):
    def measure():
        start = time.perf_counter_ns()
        fn()
        return (time.perf_counter_ns() - start) / count

    return measure


def call(stmt, glob, loop=LOOP):
    timer = timeit.Timer(stmt, globals=glob)
    return lambda: timer.timeit(number=loop) / loop * 1e9


def median(samples):
    return statistics.median(samples)


def ratio(samples, a, b):
    return statistics.median(x / y for x, y in zip(samples[a], samples[b]))


def row(samples, call, ours, peer, target="", **extra):
    """A table row: ostrel's median, the peer's, and the median ratio of the two."""
    return {
        "call": call,
        "ostrel": median(samples[ours]),
        "peer": median(samples[peer]),
        "ratio": ratio(samples, ours, peer),
        "target": target,
        **extra,
    }


def section(title, peer, unit, rows, note="", every_kernel=False):
    """A table's results; every_kernel: its rows force each stream kernel in turn."""
    return {"title": title, "peer": peer, "unit": unit, "rows": rows, "note": note, "every_kernel": every_kernel}


def cpuinfo():
    """The first CPU's fields of /proc/cpuinfo (empty where there is none)."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
    except OSError:
        pass
    return fields


# The flags that decide which kernels can run, in the order the page names them.
KERNEL_FLAGS = ("aes", "vaes", "avx2", "avx512f", "avx512bw", "avx512dq", "avx512vl")


def cpu_model():
    info = cpuinfo()
    name = info.get("model name") or platform.processor() or "unknown CPU"
    if "cpu family" in info and "model" in info:
        name += f" (family {info['cpu family']}, model {info['model']})"
    return name


def cpu_features():
    """The kernel-deciding flags this CPU has and lacks: what the page shows at the head of its tables."""
    flags = set(cpuinfo().get("flags", "").split())
    return {"has": [f for f in KERNEL_FLAGS if f in flags], "lacks": [f for f in KERNEL_FLAGS if f not in flags]}


def peak_rss_growth(n):
    """Resident-set growth of random_batch(n) in a fresh process, over the array size."""
    code = (
        "import resource, numpy; from ostrel import _c_core\n"
        "g = _c_core.OstrelCore(); base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        f"a = g.random_batch({n})\n"
        "peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        "print((peak - base) * 1024 / a.nbytes)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return float(out.stdout)


def with_threads(n, fn):
    def run():
        ostrel.set_threads(n)
        try:
            return fn()
        finally:
            ostrel.set_threads(1)

    return run


def with_kernel(name, fn):
    def run():
        active = _bridges.stream_kernel()[0]
        _bridges.use_stream_kernel(name)
        try:
            return fn()
        finally:
            _bridges.use_stream_kernel(active)

    return run


def cli_seconds(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def stream_kernels():
    """random_raw(10**6) with each stream kernel this CPU runs, against PCG64."""
    bg, pcg = ostrel.BitGenerator(), np.random.PCG64()
    kernels = [name for name, _, supported in _bridges.stream_kernels() if supported]
    contenders = {"PCG64": bulk(lambda: pcg.random_raw(N), N)}
    for name in kernels:
        contenders[name] = with_kernel(name, bulk(lambda: bg.random_raw(N), N))
    s = rounds(contenders)
    targets = {"aes_ni": "<= 1.0"}
    primitives = {name: primitive for name, primitive, _ in _bridges.stream_kernels()}
    rows = [row(s, f"{name} ({primitives[name]})", name, "PCG64", targets.get(name, "")) for name in kernels]
    active = _bridges.stream_kernel()[0]
    rows[kernels.index(active)]["target"] = "<= 0.6 (the kernel in use)"
    return section(
        "The stream's kernels: `BitGenerator().random_raw(10**6)`, each kernel in turn",
        "NumPy's `PCG64().random_raw(10**6)`",
        "ns/word",
        rows,
        every_kernel=True,
    )


# For each row of the table of bulk laws (_bridges.bulk_laws()): the arguments of its
# large call, written with {n} for the count (a law missing here fails a test by name),
# its target against NumPy's default_rng() ("" for none), and the arguments of its
# small calls, with {s} for the size.
BULK_ARGS = {
    "random": "{n}",
    "uniform": "-1, 2, {n}",
    "standard_normal": "{n}",
    "normal": "1, 2, {n}",
    "standard_exponential": "{n}",
    "exponential": "2, {n}",
    "integers": "0, 10**6, size={n}",
    "bytes": "8 * {n}",
    "standard_gamma": "2, {n}",
    "gamma": "2, size={n}",
    "beta": "2, 3, {n}",
    "chisquare": "3, {n}",
    "standard_t": "5, {n}",
    "f": "3, 7, {n}",
    "poisson": "4, {n}",
    "lognormal": "0, 1, {n}",
    "geometric": "0.3, {n}",
    "logistic": "0, 1, {n}",
    "laplace": "0, 1, {n}",
    "gumbel": "0, 1, {n}",
    "weibull": "1.5, {n}",
    "pareto": "3, {n}",
    "power": "2, {n}",
    "rayleigh": "1, {n}",
    "standard_cauchy": "{n}",
    "binomial": "10, 0.3, {n}",
    "negative_binomial": "5, 0.5, {n}",
    "triangular": "0, 0.3, 1, {n}",
    "noncentral_chisquare": "3, 2, {n}",
    "noncentral_f": "3, 7, 2, {n}",
    "wald": "1, 1, {n}",
    "vonmises": "0, 1, {n}",
    "zipf": "2, {n}",
    "logseries": "0.5, {n}",
    "hypergeometric": "10, 5, 3, {n}",
}
BULK_TARGETS = {
    "random": "<= 0.8",
    "uniform": "<= 0.9",
    "standard_normal": "<= 0.6",
    "normal": "",
    "standard_exponential": "<= 0.8",
    "exponential": "",
    "integers": "<= 0.8",
    "bytes": "",
    **dict.fromkeys(["standard_gamma", "gamma", "beta", "chisquare", "standard_t", "poisson", "binomial"], "<= 0.6"),
    **dict.fromkeys(
        ["f", "lognormal", "geometric", "logistic", "laplace", "gumbel", "weibull", "pareto", "power", "rayleigh"],
        "<= 0.8",
    ),
    "standard_cauchy": "<= 0.8",
    "negative_binomial": "<= 0.8",
    "triangular": "<= 0.8",
    "noncentral_chisquare": "<= 0.8",
    "noncentral_f": "<= 0.8",
    "wald": "<= 0.8",
    "vonmises": "<= 0.8",
    "zipf": "<= 0.8",
    "logseries": "<= 0.8",
    "hypergeometric": "<= 0.8",
}
SMALL_ARGS = {
    "random": "{s}",
    "uniform": "0.0, 1.0, {s}",
    "standard_normal": "{s}",
    "normal": "0.0, 1.0, {s}",
    "standard_exponential": "{s}",
    "exponential": "1.0, {s}",
    "integers": "0, 10, {s}",
    "bytes": "{s}",
    "standard_gamma": "2.0, {s}",
    "gamma": "2.0, 1.0, {s}",
    "beta": "2.0, 3.0, {s}",
    "chisquare": "3.0, {s}",
    "standard_t": "5.0, {s}",
    "f": "3.0, 7.0, {s}",
    "poisson": "4.0, {s}",
    "lognormal": "0.0, 1.0, {s}",
    "geometric": "0.3, {s}",
    "logistic": "0.0, 1.0, {s}",
    "laplace": "0.0, 1.0, {s}",
    "gumbel": "0.0, 1.0, {s}",
    "weibull": "1.5, {s}",
    "pareto": "3.0, {s}",
    "power": "2.0, {s}",
    "rayleigh": "1.0, {s}",
    "standard_cauchy": "{s}",
    "binomial": "10, 0.3, {s}",
    "negative_binomial": "5.0, 0.5, {s}",
    "triangular": "0.0, 0.3, 1.0, {s}",
    "noncentral_chisquare": "3.0, 2.0, {s}",
    "noncentral_f": "3.0, 7.0, 2.0, {s}",
    "wald": "1.0, 1.0, {s}",
    "vonmises": "0.0, 1.0, {s}",
    "zipf": "2.0, {s}",
    "logseries": "0.5, {s}",
    "hypergeometric": "10, 5, 3, {s}",
}


def bulk_laws():
    """The names of the table's rows, in its order."""
    return [row["name"] for row in _bridges.bulk_laws()]


def bulk_calls(n, label, names=None):
    """{call: draw(generator)} for each row of the table of bulk laws (or those named),
    asked for n values (bytes: 8 n) and written with `label` for n."""
    calls = {}
    for name in names or bulk_laws():
        args = BULK_ARGS[name]
        draw = eval(f"lambda g: g.{name}({args.format(n='n')})", {"n": n})  # our own table's arguments
        calls[f"{name}({args.format(n=label)})"] = draw
    return calls


def target_of(call, targets):
    return targets.get(call.split("(")[0], "")


# Narrow integers, several values to a word of the stream.
NARROW_CALLS = {
    "integers(0, 256, 10**6, dtype=uint8)": lambda g: g.integers(0, 256, N, dtype=np.uint8),
    "integers(-128, 128, 10**6, dtype=int8)": lambda g: g.integers(-128, 128, N, dtype=np.int8),
    "integers(0, 65536, 10**6, dtype=uint16)": lambda g: g.integers(0, 65536, N, dtype=np.uint16),
    "integers(0, 2, 10**6, dtype=bool)": lambda g: g.integers(0, 2, N, dtype=bool),
}
# Bulk methods outside the table, whose path reads its own count: targets as the table's.
ITEM_TARGETS = {
    "permutation": "<= 0.8",
    "shuffle": "<= 0.8",
    "choice": "<= 0.8",
    "dirichlet": "<= 1.05",
    "multinomial": "<= 0.8",
    "multivariate_hypergeometric": "<= 0.8",
}


def bulk_draws(rng, gen, calls=None):
    pool = np.arange(N)
    # The shuffles run on one thread (each exchange follows the last): here, not in two_threads.
    calls = calls or {
        **bulk_calls(N, "10**6"),
        **NARROW_CALLS,
        "permutation(10**6)": lambda g: g.permutation(N),
        "shuffle(10**6 values)": lambda g: g.shuffle(pool),
        # Without replacement: the tail of a shuffle, and Floyd's method.
        "choice(10**6, 10**6, replace=False)": lambda g: g.choice(N, N, replace=False),
        "choice(10**9, 10**6, replace=False)": lambda g: g.choice(10**9, N, replace=False),
        # Through standard_gamma's bulk path, a component at a time.
        "dirichlet([1, 2, 3, 4], 250000)": lambda g: g.dirichlet([1.0, 2.0, 3.0, 4.0], N // 4),
        # Vectors of 10**6 values in all: binomials by walks, and by BTRD (setups by the
        # count of trials, and in slots shared by counts far above them).
        "multinomial(20, [0.2, 0.3, 0.5], 333333)": lambda g: g.multinomial(20, [0.2, 0.3, 0.5], N // 3),
        "multinomial(1000, [0.1] * 10, 100000)": lambda g: g.multinomial(1000, [0.1] * 10, N // 10),
        "multinomial(10**6, [0.2, 0.3, 0.5], 333333)": lambda g: g.multinomial(10**6, [0.2, 0.3, 0.5], N // 3),
        # By the marginals' tables, and by the urn.
        "multivariate_hypergeometric([10, 20, 30], 12, 333333)": lambda g: g.multivariate_hypergeometric(
            [10, 20, 30], 12, N // 3
        ),
        "multivariate_hypergeometric([10] * 20, 5, 50000)": lambda g: g.multivariate_hypergeometric(
            [10] * 20, 5, N // 20
        ),
    }
    targets = {**BULK_TARGETS, **ITEM_TARGETS}
    # NumPy's call right before ostrel's: a call's first touch of a fresh array costs
    # page faults, and what the call before it freed decides how many, so the two of a
    # pair meet the allocator in the same state.
    contenders = {}
    for name, draw in calls.items():
        contenders[f"numpy {name}"] = bulk((lambda d: lambda: d(rng))(draw), N)
        contenders[f"ostrel {name}"] = bulk((lambda d: lambda: d(gen))(draw), N)
    s = rounds(contenders)
    rows = [row(s, f"`{name}`", f"ostrel {name}", f"numpy {name}", target_of(name, targets)) for name in calls]
    return section("Bulk draws of `ostrel.Generator()`, one thread", "NumPy's `default_rng()`", "ns/value", rows)


# The laws timed on two threads: the first rows, and a law of many words a value.
THREADED = [
    "random",
    "uniform",
    "standard_normal",
    "normal",
    "standard_exponential",
    "exponential",
    "integers",
    "bytes",
    "gamma",
    "poisson",
]


def two_threads(rng, gen):
    n = 10**7
    calls = bulk_calls(n, "10**7", THREADED)
    contenders = {}
    for name, draw in calls.items():
        contenders[f"numpy {name}"] = bulk((lambda d: lambda: d(rng))(draw), n)
        contenders[f"one {name}"] = bulk((lambda d: lambda: d(gen))(draw), n)
        contenders[f"two {name}"] = with_threads(2, bulk((lambda d: lambda: d(gen))(draw), n))
    s = rounds(contenders, rounds=5)
    rows = [
        row(
            s,
            f"`{name}`",
            f"two {name}",
            f"numpy {name}",
            target_of(name, {"random": "<= 0.5"}),
            speedup=ratio(s, f"one {name}", f"two {name}"),
        )
        for name in calls
    ]
    return section(
        "Bulk draws on two threads (`ostrel.set_threads(2)`)",
        "NumPy's `default_rng()` (one thread: it has no other)",
        "ns/value",
        rows,
        note="The last column is one thread's time over two threads': above 1, two are faster.",
    )


def numpy_methods(rng, gen):
    """NumPy's own loops through ostrel.Generator, on the bit generator's buffered words."""
    calls = {
        "choice(10**6, 10**6)": lambda g: g.choice(N, N),
        "multivariate_normal([0, 0], I, 500000)": lambda g: g.multivariate_normal([0.0, 0.0], np.eye(2), N // 2),
        "permuted(10**6 values)": lambda g: g.permuted(np.arange(N)),
    }
    contenders = {}
    for name, draw in calls.items():
        contenders[f"numpy {name}"] = bulk((lambda d: lambda: d(rng))(draw), N)
        contenders[f"ostrel {name}"] = bulk((lambda d: lambda: d(gen))(draw), N)
    s = rounds(contenders, rounds=7)
    rows = [row(s, f"`{name}`", f"ostrel {name}", f"numpy {name}", "<= 1.05") for name in calls]
    return section(
        "NumPy's own methods through `ostrel.Generator()`, on the stream's buffered words",
        "NumPy's `default_rng()`",
        "ns/value",
        rows,
    )


def small_calls(rng, gen):
    """Every bulk method, and choice, permutation, shuffle, at the sizes most code asks
    for, on three generators; ratios against NumPy's Generator on our own bit generator
    (the cost of the dispatch) and against default_rng() (what users compare with)."""
    ours = np.random.Generator(ostrel.BitGenerator())
    generators = {"ostrel": gen, "bits": ours, "numpy": rng}
    pools = {n: {name: np.arange(n) for name in generators} for n in (10, 100, 1000)}
    calls, sizes, rows_of = {}, {}, {}
    bytes_laws = [r["name"] for r in _bridges.bulk_laws() if r["form"] == "bytes"]
    for size in (None, 10, 100, 1000):
        label = "" if size is None else f"{size}"
        methods = [(m, SMALL_ARGS[m]) for m in bulk_laws() if m not in bytes_laws or size is not None]
        for method, args in [*methods, ("choice", "10, {s}")]:
            name = f"{method}({args.format(s=label).rstrip(', ')})"
            calls[name], sizes[name] = f"g.{method}({args.format(s=size)})", size
            rows_of[name] = method != "choice"
    for n in (10, 100, 1000):
        for name, stmt in (
            (f"permutation({n})", f"g.permutation({n})"),
            (f"shuffle({n} values)", f"g.shuffle(pool[{n}][name])"),
        ):
            calls[name], sizes[name] = stmt, n
            rows_of[name] = True  # put in order in C from the buffered words
    contenders = {}
    for name, stmt in calls.items():
        for who, g in generators.items():
            glob = {"g": g, "pool": pools, "name": who}
            contenders[f"{who} {name}"] = call(stmt, glob, loop=5000)
    s = rounds(contenders, rounds=7)
    rows = []
    for name in calls:
        # A row's calls and the shuffles are drawn in C from the buffered words; choice is NumPy's.
        target = ("<= 0.5" if sizes[name] is None else "<= 0.8") if rows_of.get(name) else "<= 1.1"
        rows.append(
            row(
                s,
                f"`{name}`",
                f"ostrel {name}",
                f"bits {name}",
                "<= 1.05",
                numpy=median(s[f"numpy {name}"]),
                numpy_ratio=ratio(s, f"ostrel {name}", f"numpy {name}"),
                numpy_target=target,
            )
        )
    return section(
        "Small calls of `ostrel.Generator()`",
        "NumPy's `Generator` on `ostrel.BitGenerator()`",
        "ns/call",
        rows,
        note="The ratio column compares with NumPy's code on the same words: for a method of the table of "
        "bulk laws, the values made in C against NumPy's loop; for the others, the cost of choosing NumPy's "
        "path. The last column compares with NumPy's `default_rng()`.",
    )


# The clock probe: 2^16 dependent adds (about 30 us) right after a call; before each
# call, 2^24 adds (about 8 ms) of scalar work, longer than any frequency licence lasts,
# so that no contender inherits the one before it.
PROBE_ADDS = 1 << 16
SETTLE_ADDS = 1 << 24
CLOCK_ROUNDS = 41


def ghz_after(fn):
    """A measure: settle the clock, fn(), then the clock (adds per ns, GHz) right after."""
    chain = _bridges._add_chain

    def measure():
        chain(SETTLE_ADDS)
        fn()
        return PROBE_ADDS / chain(PROBE_ADDS)

    return measure


def clock_after_calls(rng, gen):
    """The clock of the code that runs right after a call, beside the same after NumPy's
    call: a 512-bit instruction (and on Skylake-SP a 256-bit floating-point or multiply
    one) can leave the core on a lower frequency for milliseconds, which slows whatever
    the program does next."""
    core, bg, pcg = _c_core.OstrelCore(), ostrel.BitGenerator(), np.random.PCG64()
    ours_random, numpy_random = ostrel.random, rng.random

    def scalar_loop():  # 1024 calls: one refill of the cache of unit doubles
        for _ in range(1024):
            ours_random()

    def numpy_scalar_loop():
        for _ in range(1024):
            numpy_random()

    pairs = {
        "`ostrel.random()` x 1024 (one cache refill)": (scalar_loop, numpy_scalar_loop),
        "`OstrelCore().random_batch(1024)`": (lambda: core.random_batch(1024), lambda: rng.random(1024)),
        "`OstrelCore().random_batch(10**6)`": (lambda: core.random_batch(N), lambda: rng.random(N)),
        "`Generator().random(10**6)`": (lambda: gen.random(N), lambda: rng.random(N)),
        "`Generator().standard_normal(10**6)`": (lambda: gen.standard_normal(N), lambda: rng.standard_normal(N)),
        "`Generator().gamma(2.0, 10**6)`": (lambda: gen.gamma(2.0, N), lambda: rng.gamma(2.0, N)),
        # The laws' vector logarithms, in bulk and on the buffered words of a small call.
        "`Generator().logistic(0.0, 1.0, 10**6)`": (
            lambda: gen.logistic(0.0, 1.0, N),
            lambda: rng.logistic(0.0, 1.0, N),
        ),
        "`Generator().gumbel(0.0, 1.0, 1000)`": (
            lambda: gen.gumbel(0.0, 1.0, 1000),
            lambda: rng.gumbel(0.0, 1.0, 1000),
        ),
    }
    active = _bridges.stream_kernel()[0]
    for name, _, supported in _bridges.stream_kernels():
        if not supported:
            continue
        for n, label in ((16384, "16384"), (N, "10**6")):
            call = f"`BitGenerator().random_raw({label})`, {name}" + (" (in use)" if name == active else "")
            pairs[call] = (
                with_kernel(name, (lambda k: lambda: bg.random_raw(k))(n)),
                (lambda k: lambda: pcg.random_raw(k))(n),
            )
    contenders = {}
    for call, (ours, theirs) in pairs.items():
        contenders[f"numpy {call}"] = ghz_after(theirs)
        contenders[f"ostrel {call}"] = ghz_after(ours)
    s = rounds(contenders, rounds=CLOCK_ROUNDS)
    rows = [row(s, call, f"ostrel {call}", f"numpy {call}", ">= 0.97") for call in pairs]
    return section(
        "The clock after a call (a chain of dependent adds right after it)",
        "the same chain right after NumPy's `default_rng()` or `PCG64()` doing the same",
        "GHz",
        rows,
        note="Here the ratio is the clock after ostrel's call over the clock after NumPy's: **above 0.97**, "
        "the code that follows runs within 3% of its speed after NumPy. Where a 512-bit word hash serves "
        "only long fills (Skylake-SP and its kin), `random_batch(10**6)` takes it on purpose: its call is "
        "shorter by more than the code after it loses. The laws' logarithms and exponentials take 128-bit "
        "vectors there (AVX2 elsewhere); `logistic(10**6)` (a division and a logarithm a value on the stream's "
        "words) still leaves the clock lower in some runs there, as it does on libm's functions: it saves some "
        "12 ms against NumPy's call, the code after it loses under one. Word hash kernel "
        f"{_c_core._hash_kernel} for short fills; the stream kernel of each row is named.",
        every_kernel=True,
    )


def networkx_graph(rng_factory):
    try:
        import networkx
    except ImportError:
        return None
    makers = {
        "ostrel": ostrel.Generator,
        "bits": lambda: np.random.Generator(ostrel.BitGenerator()),
        "numpy": rng_factory,
    }
    contenders = {
        who: (lambda m: lambda: bulk(lambda: networkx.gnp_random_graph(2000, 0.01, seed=m()), 1)() / 1e9)(make)
        for who, make in makers.items()
    }
    s = rounds(contenders, rounds=5)
    return section(
        "A client: networkx `gnp_random_graph(2000, 0.01, seed=generator)`",
        "NumPy's `default_rng()`",
        "s",
        [
            row(s, "`ostrel.Generator()`", "ostrel", "numpy", "<= 1.05"),
            row(s, "`numpy.random.Generator(ostrel.BitGenerator())`", "bits", "numpy", ""),
        ],
    )


def scalar_calls():
    g = _c_core.OstrelCore()
    orand = ostrel.Random()
    sysrand = random.SystemRandom()
    glob = {
        "ostrel": ostrel,
        "_c_core": _c_core,
        "g": g,
        "random": random,
        "sysrand": sysrand,
        "secrets": secrets,
        "orand": orand,
    }
    c = rounds(
        {
            "random.random()": call("random.random()", glob),
            "_c_core.random()": call("_c_core.random()", glob),
            "ostrel.random()": call("ostrel.random()", glob),
            "OstrelCore.random()": call("g.random()", glob),
            "_c_core.gauss(0, 1)": call("_c_core.gauss(0.0, 1.0)", glob),
            "random.gauss(0, 1)": call("random.gauss(0.0, 1.0)", glob),
            "ostrel.Random().random()": call("orand.random()", glob),
            "ostrel.Random().getrandbits(64)": call("orand.getrandbits(64)", glob),
            "random.getrandbits(64)": call("random.getrandbits(64)", glob),
            "SystemRandom().random()": call("sysrand.random()", glob),
            "SystemRandom().getrandbits(64)": call("sysrand.getrandbits(64)", glob),
        }
    )
    rows = [
        row(c, "`ostrel.random()`", "ostrel.random()", "random.random()", "<= 1.05"),
        row(c, "`_c_core.random()`", "_c_core.random()", "random.random()", "<= 1.05"),
        row(c, "`OstrelCore().random()`", "OstrelCore.random()", "random.random()", ""),
        row(c, "`ostrel.gauss(0, 1)`", "_c_core.gauss(0, 1)", "random.gauss(0, 1)", ""),
        row(c, "`ostrel.Random().random()`", "ostrel.Random().random()", "random.random()", "<= 1.0"),
        row(
            c,
            "`ostrel.Random().getrandbits(64)`",
            "ostrel.Random().getrandbits(64)",
            "random.getrandbits(64)",
            "<= 1.5",
        ),
        row(c, "`SystemRandom().random()`, for comparison", "SystemRandom().random()", "random.random()", ""),
        row(c, "`SystemRandom().getrandbits(64)`", "SystemRandom().getrandbits(64)", "random.getrandbits(64)", ""),
    ]
    return section("One value a call", "the standard library's `random` (same call)", "ns/call", rows)


def published_words(rng):
    g = _c_core.OstrelCore()
    t = rounds(
        {
            "numpy 1e6": bulk(lambda: rng.random(N), N),
            "1 thread 1e6": bulk(lambda: g.random_batch(N), N),
            "urandom 1e6": bulk(lambda: np.frombuffer(os.urandom(8 * N), np.uint64) * 2.0**-64, N),
            "numpy 1e7": bulk(lambda: rng.random(10**7), 10**7),
            "2 threads 1e7": with_threads(2, bulk(lambda: g.random_batch(10**7), 10**7)),
            "urandom 1e7": bulk(lambda: np.frombuffer(os.urandom(8 * 10**7), np.uint64) * 2.0**-64, 10**7),
        },
        rounds=5,
    )
    rows = [
        row(t, "`OstrelCore().random_batch(10**6)`", "1 thread 1e6", "numpy 1e6", "<= 5"),
        row(t, "`random_batch(10**7)`, 2 threads", "2 threads 1e7", "numpy 1e7", "<= 2.7"),
        row(t, "doubles from `os.urandom`, 10**6, for comparison", "urandom 1e6", "numpy 1e6", ""),
        row(t, "doubles from `os.urandom`, 10**7", "urandom 1e7", "numpy 1e7", ""),
    ]
    return section(
        "The published formula (`_c_core`'s words: one BLAKE2s compression a word)",
        "NumPy's `default_rng().random()`",
        "ns/value",
        rows,
    )


def command_line():
    cli = rounds(
        {
            f"{name} {n}": (lambda cmd: lambda: cli_seconds(cmd))(cmd)
            for n in (10**8, 2**30)
            for name, cmd in (
                ("ostrel", [sys.executable, "-m", "ostrel", "bytes", str(n), "--raw"]),
                ("head", ["head", "-c", str(n), "/dev/urandom"]),
            )
        },
        rounds=3,
    )
    rows = [
        row(cli, "`ostrel bytes 100000000 --raw`", "ostrel 100000000", "head 100000000", ""),
        row(cli, "`ostrel bytes 1G --raw`", f"ostrel {2**30}", f"head {2**30}", "<= 0.125 (8x faster)"),
    ]
    return section("The command line, to /dev/null", "`head -c N /dev/urandom`", "s", rows)


def dask_cluster():
    """Dask's own API on Ostrel's words and on PCG64: the sum of
    default_rng(bit generator).random(10**8, chunks=10**7) on a 2-process LocalCluster
    and in one process (the synchronous scheduler), all four in interleaved rounds."""
    try:
        import dask.array as da
        import distributed
    except ImportError:
        return None

    def total(make):
        return da.random.default_rng(make()).random(10**8, chunks=10**7).sum()

    sources = {"ostrel": ostrel.BitGenerator, "PCG64": np.random.PCG64}
    with (
        distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=50
        ) as cluster,
        distributed.Client(cluster) as client,
    ):
        for make in sources.values():
            total(make).compute()  # the workers import everything once, outside the rounds
        contenders = {}
        for name, make in sources.items():
            contenders[f"{name} one process"] = bulk(
                (lambda m: lambda: total(m).compute(scheduler="synchronous"))(make), 10**8
            )
            contenders[f"{name} two processes"] = bulk(
                (lambda m: lambda: client.compute(total(m), sync=True))(make), 10**8
            )
        d = rounds(contenders, rounds=DASK_ROUNDS)
    return section(
        "Dask: `default_rng(bit generator).random(10**8, chunks=10**7).sum()`",
        "the same on NumPy's `PCG64`",
        "ns/value",
        [
            row(d, "2-process `LocalCluster`", "ostrel two processes", "PCG64 two processes", "<= 0.9"),
            row(d, "one process", "ostrel one process", "PCG64 one process", ""),
        ],
    )


def missed(value, target):
    """Whether a ratio misses its target ("<= 0.8", ">= 0.97", with any words after it)."""
    m = re.match(r"\s*(<=|>=)\s*([\d.]+)", target or "")
    if not m:
        return False
    bound = float(m.group(2))
    return value > bound if m.group(1) == "<=" else value < bound


def missed_targets(sections):
    """Each row whose ratio misses its target, as a line: for us, not for the pages."""
    lines = []
    for s in sections:
        for x in s["rows"]:
            pairs = (("ratio", "target", s["peer"]), ("numpy_ratio", "numpy_target", "default_rng()"))
            for ratio, target, peer in pairs:
                if ratio in x and missed(x[ratio], x.get(target)):
                    lines.append(f"{s['title']}: {x['call']} {x[ratio]:.3f}x {peer}, target {x[target]}")
    return lines


def main():
    # First, while this process is small: Linux carries a process's peak RSS across
    # fork and exec, so a child started after large arrays would report the parent's.
    rss = peak_rss_growth(10**8)
    rng = np.random.default_rng()
    gen = ostrel.Generator()
    if sys.argv[2:] == ["--clock"]:  # that section alone
        sections = [clock_after_calls(rng, gen)]
    else:
        sections = [stream_kernels(), bulk_draws(rng, gen), two_threads(rng, gen), numpy_methods(rng, gen)]
        sections.append(clock_after_calls(rng, gen))
        sections.append(small_calls(rng, gen))
        sections.append(networkx_graph(np.random.default_rng))
        sections += [scalar_calls(), published_words(rng), command_line(), dask_cluster()]
    sections = [s for s in sections if s is not None]
    stream, primitive = _bridges.stream_kernel()
    r = {
        "machine": {
            "cpu": cpu_model(),
            "cores": len(os.sched_getaffinity(0)),
            "date": time.strftime("%Y-%m-%d"),
            "features": cpu_features(),
            "stream": f"{primitive} (kernel {stream})",
            "hash kernel": _c_core._hash_kernel,
            "load": os.getloadavg(),
        },
        "sections": sections,
        "peak_rss": rss,
    }
    for s in sections:
        print(f"{s['title']} [{s['unit']}; peer: {s['peer']}]")
        for x in s["rows"]:
            extra = f"  vs default_rng {x['numpy_ratio']:.2f}x {x['numpy_target']}" if "numpy_ratio" in x else ""
            extra += f"  two threads {x['speedup']:.2f}x one" if "speedup" in x else ""
            print(f"  {x['call']:58} {x['ostrel']:9.2f} {x['peer']:9.2f}  {x['ratio']:5.2f}x {x['target']}{extra}")
    print(f"peak RSS growth of random_batch(10**8): {rss:.3f}x the array (<= 1.1)")
    misses = missed_targets(sections)
    print(f"targets missed in this run: {len(misses)}" + "".join(f"\n  {x}" for x in misses))
    print(f"load average at the end: {', '.join(f'{x:.2f}' for x in os.getloadavg())}")
    if len(sys.argv) > 1:  # the figures, for bench/readme_tables.py
        with open(sys.argv[1], "w") as f:
            json.dump(r, f, indent=1)


if __name__ == "__main__":
    main()
