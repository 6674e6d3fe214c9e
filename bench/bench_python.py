"""Speed of ostrel against its peers, measured in one run (medians of repeats).

Prints nanoseconds per value and ratios; these machines are shared and noisy, so
only ratios between rows of the same run mean anything.
"""

import json
import os
import random
import resource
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
REPEATS = 7


def per_value(fn, count, repeats=REPEATS):
    times = []
    for _ in range(repeats):
        start = time.perf_counter_ns()
        fn()
        times.append((time.perf_counter_ns() - start) / count)
    return statistics.median(times)


def per_call(stmt, glob):
    t = timeit.Timer(stmt, globals=glob)
    return statistics.median(t.repeat(repeat=REPEATS, number=LOOP)) / LOOP * 1e9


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


def main():
    # First, while this process is small: Linux carries a process's peak RSS across
    # fork and exec, so a child started after large arrays would report the parent's.
    rss = peak_rss_growth(10**8)
    g = _c_core.OstrelCore()
    rng = np.random.default_rng()
    sysrand = random.SystemRandom()
    gen = ostrel.Generator()
    orand = ostrel.Random()

    bulk = {
        "ostrel OstrelCore().random_batch": per_value(lambda: g.random_batch(N), N),
        "numpy default_rng().random": per_value(lambda: rng.random(N), N),
        "os.urandom -> doubles": per_value(
            lambda: np.frombuffer(os.urandom(8 * N), np.uint64) * 2.0**-64, N),
        "ostrel.Generator().random": per_value(lambda: gen.random(N), N),
        "ostrel.Generator().standard_normal": per_value(lambda: gen.standard_normal(N), N),
        "ostrel.randn_array((N,))": per_value(lambda: ostrel.randn_array((N,)), N),
        "numpy default_rng().standard_normal": per_value(lambda: rng.standard_normal(N), N),
    }
    bound_random = orand.random
    glob = {"_c_core": _c_core, "g": g, "random": random, "sysrand": sysrand, "secrets": secrets,
            "orand": orand, "bound_random": bound_random, "stdlib_instance": random.Random()}
    scalar = {
        "ostrel _c_core.random()": per_call("_c_core.random()", glob),
        "ostrel _c_core.random_uint64()": per_call("_c_core.random_uint64()", glob),
        "ostrel OstrelCore.random()": per_call("g.random()", glob),
        "random.random()": per_call("random.random()", glob),
        "SystemRandom().random()": per_call("sysrand.random()", glob),
        "secrets.randbits(64)": per_call("secrets.randbits(64)", glob),
        "ostrel.Random().random()": per_call("orand.random()", glob),
        "ostrel.Random().random, bound": per_call("bound_random()", glob),
        "random.Random().random() (instance)": per_call("stdlib_instance.random()", glob),
        "ostrel.Random().getrandbits(64)": per_call("orand.getrandbits(64)", glob),
        "random.getrandbits(64)": per_call("random.getrandbits(64)", glob),
        "SystemRandom().getrandbits(64)": per_call("sysrand.getrandbits(64)", glob),
    }

    print(f"Bulk: {N:,} doubles, median of {REPEATS}")
    base = bulk["ostrel OstrelCore().random_batch"]
    for name, ns in bulk.items():
        print(f"  {name:36} {ns:8.2f} ns/value   {ns / base:6.2f}x ostrel")
    print(f"Scalar calls: {LOOP:,} per repeat, median of {REPEATS}")
    ref = scalar["random.random()"]
    for name, ns in scalar.items():
        print(f"  {name:36} {ns:8.1f} ns/call    {ns / ref:6.2f}x random.random()")
    print("Ratios that matter:")
    print(f"  os.urandom doubles / ostrel batch      {bulk['os.urandom -> doubles'] / base:6.2f}x")
    print(f"  ostrel batch / numpy                   {base / bulk['numpy default_rng().random']:6.2f}x")
    print(f"  _c_core.random / random.random         {scalar['ostrel _c_core.random()'] / ref:6.2f}x")
    print(f"  OstrelCore.random / random.random      {scalar['ostrel OstrelCore.random()'] / ref:6.2f}x")
    print(f"  SystemRandom / _c_core.random          "
          f"{scalar['SystemRandom().random()'] / scalar['ostrel _c_core.random()']:6.2f}x")
    print("Threads (ostrel.set_threads):")
    big = {}
    for threads in (1, 2):
        ostrel.set_threads(threads)
        for n in (10**6, 10**7, 10**8):
            big[threads, n] = per_value(lambda: g.random_batch(n), n, repeats=3 if n == 10**8 else REPEATS)
            print(f"  random_batch({n:.0e}), {threads} thread{'s' if threads > 1 else ' '}  {big[threads, n]:8.2f} ns/value")
    ostrel.set_threads(1)
    np7 = per_value(lambda: rng.random(10**7), 10**7)
    urandom7 = per_value(lambda: np.frombuffer(os.urandom(8 * 10**7), np.uint64) * 2.0**-64, 10**7)
    print(f"  numpy random(1e7) {np7:.2f}, os.urandom doubles(1e7) {urandom7:.2f} ns/value")
    print(f"  1 thread, 1e6:  urandom / ostrel {bulk['os.urandom -> doubles'] / base:5.2f}x (>= 2.5),"
          f" ostrel / numpy {base / bulk['numpy default_rng().random']:5.2f}x (<= 5)")
    print(f"  2 threads, 1e7: speed-up {big[1, 10**7] / big[2, 10**7]:5.2f}x (>= 1.8),"
          f" urandom / ostrel {urandom7 / big[2, 10**7]:5.2f}x (>= 4.5), ostrel / numpy {big[2, 10**7] / np7:5.2f}x (<= 2.7)")
    print("Bridges:")
    print(f"  Generator.random / random_batch        {bulk['ostrel.Generator().random'] / base:6.2f}x")
    print(f"  Generator.standard_normal / .random    "
          f"{bulk['ostrel.Generator().standard_normal'] / bulk['ostrel.Generator().random']:6.2f}x"
          f"   (numpy's own: {bulk['numpy default_rng().standard_normal'] / bulk['numpy default_rng().random']:.2f}x)")
    print(f"  Generator.standard_normal / randn_array"
          f" {bulk['ostrel.Generator().standard_normal'] / bulk['ostrel.randn_array((N,))']:6.2f}x")
    print(f"  Random().random / random.random        {scalar['ostrel.Random().random()'] / ref:6.2f}x"
          f"   (bound: {scalar['ostrel.Random().random, bound'] / ref:.2f}x;"
          f" the stdlib's own instance: {scalar['random.Random().random() (instance)'] / ref:.2f}x)")
    print(f"  Random().getrandbits / random.getrandbits"
          f" {scalar['ostrel.Random().getrandbits(64)'] / scalar['random.getrandbits(64)']:5.2f}x")
    print(f"  SystemRandom / Random: random {scalar['SystemRandom().random()'] / scalar['ostrel.Random().random()']:6.2f}x,"
          f" getrandbits {scalar['SystemRandom().getrandbits(64)'] / scalar['ostrel.Random().getrandbits(64)']:6.2f}x")
    print("Command line: bytes N --raw against head -c N /dev/urandom (seconds, median of 3):")
    cli = {}
    ostrel_cmd = [sys.executable, "-m", "ostrel", "bytes"]
    for n in (10**8, 10**9):
        for name, cmd in (("ostrel", ostrel_cmd + [str(n), "--raw"]), ("head", ["head", "-c", str(n), "/dev/urandom"])):
            times = []
            for _ in range(3):
                start = time.perf_counter()
                subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
                times.append(time.perf_counter() - start)
            cli[f"{name} {n}"] = statistics.median(times)
        print(f"  N = {n:.0e}: ostrel {cli[f'ostrel {n}']:.2f} s, head {cli[f'head {n}']:.2f} s"
              f" ({cli[f'head {n}'] / cli[f'ostrel {n}']:.2f}x)")
    print(f"  peak RSS growth of random_batch(10**8) {rss:6.3f}x the array")
    if len(sys.argv) > 1:  # the figures, for bench/readme_tables.py
        with open(sys.argv[1], "w") as f:
            json.dump({"bulk": bulk, "scalar": scalar, "threads": {f"{t} {n}": v for (t, n), v in big.items()},
                       "numpy_1e7": np7, "urandom_1e7": urandom7, "peak_rss": rss, "cli": cli,
                       "load": os.getloadavg()}, f, indent=1)


if __name__ == "__main__":
    main()
