"""Speed of ostrel against its peers, measured in one run.

These machines are shared and noisy, so every comparison is measured in
interleaved rounds (each contender once per round, in turn) and reported as the
median over rounds of the per-round figure; a ratio is the median of the
per-round ratios, so a slow moment of the machine affects both sides of it.

    python bench/bench_python.py [RESULTS.json]
"""

import json
import os
import random
import secrets
import statistics
import subprocess
import sys
import time
import timeit

import numpy as np

import ostrel
from ostrel import _c_core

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


def call(stmt, glob):
    timer = timeit.Timer(stmt, globals=glob)
    return lambda: timer.timeit(number=LOOP) / LOOP * 1e9


def median(samples):
    return statistics.median(samples)


def ratio(samples, a, b):
    return statistics.median(x / y for x, y in zip(samples[a], samples[b]))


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


def cli_seconds(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def dask_cluster():
    """Dask's own API on Ostrel's words and on PCG64: the sum of
    default_rng(bit generator).random(10**8, chunks=10**7) on a 2-process LocalCluster
    and in one process (the synchronous scheduler), all four in interleaved rounds."""
    try:
        import dask.array as da
        import distributed
    except ImportError:
        return {}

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
    print(
        f"Dask default_rng(bit generator).random(10**8, chunks=10**7).sum(), "
        f"medians of {DASK_ROUNDS} interleaved rounds (ns/value):"
    )
    for name, v in d.items():
        print(f"  {name:28} {median(v):8.2f}")
    return {
        "dask": {name: median(v) for name, v in d.items()},
        "dask ostrel/PCG64 two processes": ratio(d, "ostrel two processes", "PCG64 two processes"),
        "dask ostrel/PCG64 one process": ratio(d, "ostrel one process", "PCG64 one process"),
        "dask one process/two processes": ratio(d, "ostrel one process", "ostrel two processes"),
        "dask PCG64 one process/two processes": ratio(d, "PCG64 one process", "PCG64 two processes"),
    }


def main():
    # First, while this process is small: Linux carries a process's peak RSS across
    # fork and exec, so a child started after large arrays would report the parent's.
    rss = peak_rss_growth(10**8)
    g = _c_core.OstrelCore()
    rng = np.random.default_rng()
    gen = ostrel.Generator()
    orand = ostrel.Random()
    sysrand = random.SystemRandom()
    r = {}

    bg, pcg = ostrel.BitGenerator(), np.random.PCG64()
    # Each of NumPy's methods right before ostrel's: a call's first touch of a fresh
    # array costs page faults, and what the call before it freed decides how many, so
    # the two of a pair meet the allocator in the same state.
    b = rounds(
        {
            "random_batch": bulk(lambda: g.random_batch(N), N),
            "PCG64.random_raw": bulk(lambda: pcg.random_raw(N), N),
            "BitGenerator.random_raw": bulk(lambda: bg.random_raw(N), N),
            "urandom": bulk(lambda: np.frombuffer(os.urandom(8 * N), np.uint64) * 2.0**-64, N),
            "randn_array": bulk(lambda: ostrel.randn_array((N,)), N),
            "numpy": bulk(lambda: rng.random(N), N),
            "Generator.random": bulk(lambda: gen.random(N), N),
            "numpy.standard_normal": bulk(lambda: rng.standard_normal(N), N),
            "Generator.standard_normal": bulk(lambda: gen.standard_normal(N), N),
            "numpy.integers": bulk(lambda: rng.integers(0, N, size=N), N),
            "Generator.integers": bulk(lambda: gen.integers(0, N, size=N), N),
            "numpy.standard_exponential": bulk(lambda: rng.standard_exponential(N), N),
            "Generator.standard_exponential": bulk(lambda: gen.standard_exponential(N), N),
        }
    )
    print(f"Bulk, {N:,} values per call, medians of {ROUNDS} interleaved rounds (ns/value):")
    for name, s in b.items():
        print(f"  {name:28} {median(s):8.2f}")
    r["bulk"] = {name: median(s) for name, s in b.items()}
    r["urandom/random_batch"] = ratio(b, "urandom", "random_batch")
    r["random_batch/numpy"] = ratio(b, "random_batch", "numpy")
    r["Generator.random/random_batch"] = ratio(b, "Generator.random", "random_batch")
    r["standard_normal/random"] = ratio(b, "Generator.standard_normal", "Generator.random")
    r["numpy standard_normal/random"] = ratio(b, "numpy.standard_normal", "numpy")
    r["standard_normal/randn_array"] = ratio(b, "Generator.standard_normal", "randn_array")
    r["random_raw/PCG64"] = ratio(b, "BitGenerator.random_raw", "PCG64.random_raw")
    r["Generator.random/numpy"] = ratio(b, "Generator.random", "numpy")
    r["standard_normal/numpy"] = ratio(b, "Generator.standard_normal", "numpy.standard_normal")
    r["integers/numpy"] = ratio(b, "Generator.integers", "numpy.integers")
    r["standard_exponential/numpy"] = ratio(b, "Generator.standard_exponential", "numpy.standard_exponential")

    glob = {
        "ostrel": ostrel,
        "_c_core": _c_core,
        "g": g,
        "random": random,
        "sysrand": sysrand,
        "secrets": secrets,
        "orand": orand,
        "bound_random": orand.random,
        "stdlib_instance": random.Random(),
    }
    c = rounds(
        {
            "random.random()": call("random.random()", glob),
            "_c_core.random()": call("_c_core.random()", glob),
            "ostrel.random()": call("ostrel.random()", glob),
            "OstrelCore.random()": call("g.random()", glob),
            "_c_core.random_uint64()": call("_c_core.random_uint64()", glob),
            "SystemRandom.random()": call("sysrand.random()", glob),
            "secrets.randbits(64)": call("secrets.randbits(64)", glob),
            "ostrel.Random.random()": call("orand.random()", glob),
            "ostrel.Random.random (bound)": call("bound_random()", glob),
            "random.Random().random()": call("stdlib_instance.random()", glob),
            "ostrel.Random.getrandbits(64)": call("orand.getrandbits(64)", glob),
            "random.getrandbits(64)": call("random.getrandbits(64)", glob),
            "SystemRandom.getrandbits(64)": call("sysrand.getrandbits(64)", glob),
        }
    )
    print(f"Calls, {LOOP:,} per round, medians of {ROUNDS} interleaved rounds (ns/call):")
    for name, s in c.items():
        print(f"  {name:32} {median(s):8.1f}")
    r["calls"] = {name: median(s) for name, s in c.items()}
    r["_c_core.random/random.random"] = ratio(c, "_c_core.random()", "random.random()")
    r["ostrel.random/random.random"] = ratio(c, "ostrel.random()", "random.random()")
    r["OstrelCore.random/random.random"] = ratio(c, "OstrelCore.random()", "random.random()")
    r["SystemRandom/_c_core.random"] = ratio(c, "SystemRandom.random()", "_c_core.random()")
    r["Random.random/random.random"] = ratio(c, "ostrel.Random.random()", "random.random()")
    r["Random.getrandbits/random.getrandbits"] = ratio(c, "ostrel.Random.getrandbits(64)", "random.getrandbits(64)")
    r["SystemRandom/Random.random"] = ratio(c, "SystemRandom.random()", "ostrel.Random.random()")
    r["SystemRandom/Random.getrandbits"] = ratio(c, "SystemRandom.getrandbits(64)", "ostrel.Random.getrandbits(64)")

    t = rounds(
        {
            "1 thread 1e6": bulk(lambda: g.random_batch(10**6), 10**6),
            "2 threads 1e6": with_threads(2, bulk(lambda: g.random_batch(10**6), 10**6)),
            "1 thread 1e7": bulk(lambda: g.random_batch(10**7), 10**7),
            "2 threads 1e7": with_threads(2, bulk(lambda: g.random_batch(10**7), 10**7)),
            "urandom 1e7": bulk(lambda: np.frombuffer(os.urandom(8 * 10**7), np.uint64) * 2.0**-64, 10**7),
            "1 thread 1e8": bulk(lambda: g.random_batch(10**8), 10**8),
            "2 threads 1e8": with_threads(2, bulk(lambda: g.random_batch(10**8), 10**8)),
            "PCG64.random_raw 1e7": bulk(lambda: pcg.random_raw(10**7), 10**7),
            "random_raw 2 threads 1e7": with_threads(2, bulk(lambda: bg.random_raw(10**7), 10**7)),
            "numpy 1e7": bulk(lambda: rng.random(10**7), 10**7),
            "Generator.random 2 threads 1e7": with_threads(2, bulk(lambda: gen.random(10**7), 10**7)),
            "numpy.standard_normal 1e7": bulk(lambda: rng.standard_normal(10**7), 10**7),
            "Generator.standard_normal 2 threads 1e7": with_threads(2, bulk(lambda: gen.standard_normal(10**7), 10**7)),
        },
        rounds=5,
    )
    print("Threads (ostrel.set_threads), medians of 5 interleaved rounds (ns/value):")
    for name, s in t.items():
        label = f"random_batch {name}" if name[0].isdigit() else name
        print(f"  {label:40} {median(s):8.2f}")
    r["threads"] = {name: median(s) for name, s in t.items()}
    r["2 threads speed-up 1e7"] = ratio(t, "1 thread 1e7", "2 threads 1e7")
    r["urandom/2 threads 1e7"] = ratio(t, "urandom 1e7", "2 threads 1e7")
    r["2 threads/numpy 1e7"] = ratio(t, "2 threads 1e7", "numpy 1e7")
    r["random_raw 2 threads/PCG64 1e7"] = ratio(t, "random_raw 2 threads 1e7", "PCG64.random_raw 1e7")
    r["Generator.random 2 threads/numpy 1e7"] = ratio(t, "Generator.random 2 threads 1e7", "numpy 1e7")
    r["standard_normal 2 threads/numpy 1e7"] = ratio(
        t, "Generator.standard_normal 2 threads 1e7", "numpy.standard_normal 1e7"
    )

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
    r["cli"] = {name: median(s) for name, s in cli.items()}
    r["head/ostrel 1e8"] = ratio(cli, "head 100000000", "ostrel 100000000")
    r["head/ostrel 1G"] = ratio(cli, f"head {2**30}", f"ostrel {2**30}")
    r.update(dask_cluster())
    r["peak_rss"] = rss
    r["load"] = os.getloadavg()

    print("Ratios (median of per-round ratios; targets in brackets):")
    for key, target in [
        ("urandom/random_batch", ">= 2.5"),
        ("random_batch/numpy", "<= 5"),
        ("2 threads speed-up 1e7", ">= 1.8"),
        ("urandom/2 threads 1e7", ">= 4.5"),
        ("2 threads/numpy 1e7", "<= 2.7"),
        ("_c_core.random/random.random", "<= 1.05"),
        ("ostrel.random/random.random", "<= 1.05"),
        ("OstrelCore.random/random.random", ""),
        ("SystemRandom/_c_core.random", ""),
        ("Generator.random/random_batch", ""),
        ("standard_normal/random", "<= 1.5"),
        ("numpy standard_normal/random", "NumPy's own"),
        ("standard_normal/randn_array", "< 1"),
        ("Random.random/random.random", "<= 1.5"),
        ("Random.getrandbits/random.getrandbits", "<= 1.5"),
        ("SystemRandom/Random.random", ">= 10"),
        ("SystemRandom/Random.getrandbits", ">= 10"),
        ("head/ostrel 1e8", ">= 1"),
        ("head/ostrel 1G", ">= 5"),
        ("random_raw/PCG64", "<= 1.5"),
        ("random_raw 2 threads/PCG64 1e7", "< 1"),
        ("Generator.random/numpy", "<= 1.2"),
        ("standard_normal/numpy", "<= 1.2"),
        ("integers/numpy", "<= 1.3"),
        ("standard_exponential/numpy", ""),
        ("Generator.random 2 threads/numpy 1e7", "< 0.8"),
        ("standard_normal 2 threads/numpy 1e7", "< 0.9"),
        ("dask ostrel/PCG64 two processes", "<= 1.0"),
        ("dask ostrel/PCG64 one process", ""),
        ("dask one process/two processes", ">= PCG64's"),
        ("dask PCG64 one process/two processes", "PCG64's own"),
    ]:
        if key in r:
            print(f"  {key:40} {r[key]:6.2f}x  {target}")
    print(f"  peak RSS growth of random_batch(10**8)   {rss:6.3f}x the array (<= 1.1)")
    print(f"  load average at the end: {', '.join(f'{x:.2f}' for x in r['load'])}")
    if len(sys.argv) > 1:  # the figures, for bench/readme_tables.py
        with open(sys.argv[1], "w") as f:
            json.dump(r, f, indent=1)


if __name__ == "__main__":
    main()
