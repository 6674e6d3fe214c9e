"""Writes the performance or quality table of the documentation site, and the speed
chart, from the output of `make bench` or `make quality`, so that no figure is typed by hand.

    python bench/readme_tables.py bench KERNELS.txt PYTHON.json
    python bench/readme_tables.py quality bench/quality-report.md
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PAGES = {"bench": os.path.join(ROOT, "docs", "performance.md"), "quality": os.path.join(ROOT, "docs", "quality.md")}


def replace_between(name, body):
    page = PAGES[name]
    with open(page) as f:
        text = f.read()
    start, end = f"<!-- {name}:start -->", f"<!-- {name}:end -->"
    head, rest = text.split(start, 1)
    _, tail = rest.split(end, 1)
    with open(page, "w") as f:
        f.write(f"{head}{start}\n{body.rstrip()}\n{end}{tail}")


def kernel_figures(path):
    with open(path) as f:
        text = f.read()
    kernels = dict(re.findall(r"^(avx512vl|avx512|avx2|scalar)\s+([\d.]+)\s*$", text, re.M))
    floor = re.search(r"^avx512 floor\s+([\d.]+)", text, re.M)
    ratio = re.search(r"^avx512 kernel / floor\s+([\d.]+)x", text, re.M)
    fill = re.search(r"^random_batch\(10\^6\)/kernel\s+([\d.]+)x", text, re.M)
    ops = re.search(r"unavoidable vector ops per compression: (\d+)", text)
    stream = dict(re.findall(r"^stream (avx512vl|avx512|avx2|scalar)\s+([\d.]+)\s*$", text, re.M))
    stream_ratio = re.search(r"^avx512 stream / word hash\s+([\d.]+)x", text, re.M)
    stream_floor = re.search(r"^avx512 stream / floor\s+([\d.]+)x", text, re.M)
    return (
        kernels,
        floor and floor.group(1),
        ratio and ratio.group(1),
        fill and fill.group(1),
        ops and ops.group(1),
        stream,
        stream_ratio and stream_ratio.group(1),
        stream_floor and stream_floor.group(1),
    )


def bench(kernels_txt, python_json):
    kernels, floor, ratio, fill, ops, stream, stream_ratio, stream_floor = kernel_figures(kernels_txt)
    with open(python_json) as f:
        r = json.load(f)
    bulk, calls, threads, cli = r["bulk"], r["calls"], r["threads"], r["cli"]
    load = ", ".join(f"{x:.2f}" for x in r["load"])
    rows = [
        ("`OstrelCore().random_batch(10**6)`, 1 thread", f"{bulk['random_batch']:.1f} ns/value"),
        (
            "NumPy `default_rng().random(10**6)`",
            f"{bulk['numpy']:.1f} ns/value (ostrel {r['random_batch/numpy']:.1f}x slower)",
        ),
        (
            "doubles from `os.urandom`",
            f"{bulk['urandom']:.1f} ns/value (ostrel {r['urandom/random_batch']:.1f}x faster)",
        ),
        (
            "`random_batch(10**7)`, 2 threads",
            f"{threads['2 threads 1e7']:.1f} ns/value "
            f"({r['2 threads speed-up 1e7']:.2f}x one thread; "
            f"{r['urandom/2 threads 1e7']:.1f}x faster than `os.urandom`, "
            f"{r['2 threads/numpy 1e7']:.1f}x NumPy)",
        ),
        (
            "`random_batch(10**8)`, 1 and 2 threads",
            f"{threads['1 thread 1e8']:.1f} and {threads['2 threads 1e8']:.1f} ns/value",
        ),
        (
            "`_c_core.random()`",
            f"{calls['_c_core.random()']:.1f} ns/call, "
            f"{r['_c_core.random/random.random']:.2f}x `random.random()` ({calls['random.random()']:.1f})",
        ),
        (
            "`ostrel.random()`",
            f"{calls['ostrel.random()']:.1f} ns/call, {r['ostrel.random/random.random']:.2f}x `random.random()`",
        ),
        (
            "`OstrelCore.random()`",
            f"{calls['OstrelCore.random()']:.1f} ns/call, "
            f"{r['OstrelCore.random/random.random']:.2f}x `random.random()`",
        ),
        (
            "`ostrel.Generator().random(10**6)`",
            f"{bulk['Generator.random']:.1f} ns/value, {r['Generator.random/numpy']:.2f}x NumPy's `default_rng()` "
            f"({bulk['numpy']:.1f})",
        ),
        (
            "`ostrel.Generator().standard_normal(10**6)`",
            f"{bulk['Generator.standard_normal']:.1f} ns/value, "
            f"{r['standard_normal/numpy']:.2f}x NumPy's `default_rng()` ({bulk['numpy.standard_normal']:.1f})",
        ),
        (
            "`ostrel.Generator().integers(0, 10**6, size=10**6)`",
            f"{bulk['Generator.integers']:.1f} ns/value, {r['integers/numpy']:.2f}x NumPy's `default_rng()` "
            f"({bulk['numpy.integers']:.1f})",
        ),
        (
            "`ostrel.Generator().standard_exponential(10**6)`",
            f"{bulk['Generator.standard_exponential']:.1f} ns/value, "
            f"{r['standard_exponential/numpy']:.2f}x NumPy's `default_rng()` "
            f"({bulk['numpy.standard_exponential']:.1f})",
        ),
        (
            "`Generator().random(10**7)` and `standard_normal(10**7)`, 2 threads",
            f"{threads['Generator.random 2 threads 1e7']:.1f} and "
            f"{threads['Generator.standard_normal 2 threads 1e7']:.1f} ns/value: "
            f"{r['Generator.random 2 threads/numpy 1e7']:.2f}x and {r['standard_normal 2 threads/numpy 1e7']:.2f}x "
            "NumPy's `default_rng()` (one thread: NumPy has no other)",
        ),
        (
            "`ostrel.BitGenerator().random_raw(10**6)`",
            f"{bulk['BitGenerator.random_raw']:.1f} ns/word, {r['random_raw/PCG64']:.2f}x NumPy's `PCG64` "
            f"({bulk['PCG64.random_raw']:.1f})",
        ),
        (
            "`random_raw(10**7)`, 2 threads",
            f"{threads['random_raw 2 threads 1e7']:.1f} ns/word, {r['random_raw 2 threads/PCG64 1e7']:.2f}x "
            f"NumPy's `PCG64` ({threads['PCG64.random_raw 1e7']:.1f})",
        ),
        (
            "`ostrel.Random().random()`",
            f"{calls['ostrel.Random.random()']:.1f} ns/call, {r['Random.random/random.random']:.2f}x `random.random()`",
        ),
        (
            "`ostrel.Random().getrandbits(64)`",
            f"{calls['ostrel.Random.getrandbits(64)']:.1f} ns/call, "
            f"{r['Random.getrandbits/random.getrandbits']:.2f}x `random.getrandbits(64)`",
        ),
        (
            "`random.SystemRandom()`",
            f"`random()` {r['SystemRandom/Random.random']:.1f}x and `getrandbits(64)` "
            f"{r['SystemRandom/Random.getrandbits']:.1f}x slower than `ostrel.Random()`'s",
        ),
        ("word hash kernels (C++)", ", ".join(f"{k} {v} ns/word" for k, v in kernels.items())),
        (
            "keyed stream kernels (C++)",
            ", ".join(f"{k} {v} ns/word" for k, v in stream.items())
            + f"; AVX-512 {stream_ratio}x the AVX-512 word hash per word (0.26x by op count), "
            f"{stream_floor}x its op floor",
        ),
        (
            "AVX-512 kernel against this machine's floor",
            f"{ratio}x (floor {floor} ns/word: {ops} unavoidable ops per 16 words at the ports' throughput)",
        ),
        ("`random_batch(10**6)` against its kernel", f"{fill}x"),
        ("peak memory of `random_batch(10**8)`", f"{r['peak_rss']:.2f}x the returned array"),
        (
            "`ostrel bytes N --raw` against `head -c N /dev/urandom`",
            f"N = 10^8: {cli['ostrel 100000000']:.2f} s against {cli['head 100000000']:.2f} s; "
            f"N = 1G: {cli[f'ostrel {2**30}']:.2f} s against {cli[f'head {2**30}']:.2f} s "
            f"({r['head/ostrel 1G']:.1f}x faster)",
        ),
    ]
    if "dask" in r:
        dask = r["dask"]
        rows.append(
            (
                "Dask `default_rng(bit generator).random(10**8, chunks=10**7).sum()`",
                f"ostrel {dask['ostrel two processes']:.1f} ns/value on a 2-process `LocalCluster`, "
                f"{r['dask ostrel/PCG64 two processes']:.2f}x `PCG64` ({dask['PCG64 two processes']:.1f}); "
                f"one process {dask['ostrel one process']:.1f} against {dask['PCG64 one process']:.1f}; "
                f"two processes {r['dask one process/two processes']:.2f}x faster than one "
                f"(`PCG64` {r['dask PCG64 one process/two processes']:.2f}x)",
            )
        )
    body = [
        f"Medians of interleaved rounds on this project's 2-core build machine; load average {load} "
        "at the end of the run.",
        "",
        "| measurement | result |",
        "|---|---|",
    ] + [f"| {a} | {b} |" for a, b in rows]
    replace_between("bench", "\n".join(body))
    speed_chart(bulk, calls)


def speed_chart(bulk, calls):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    bars = [
        ("ostrel random_batch", bulk["random_batch"], "bulk"),
        ("ostrel Generator().random", bulk["Generator.random"], "bulk"),
        ("NumPy default_rng().random", bulk["numpy"], "bulk"),
        ("ostrel Generator().standard_normal", bulk["Generator.standard_normal"], "bulk"),
        ("NumPy default_rng().standard_normal", bulk["numpy.standard_normal"], "bulk"),
        ("os.urandom doubles", bulk["urandom"], "bulk"),
        ("ostrel.random()", calls["_c_core.random()"], "call"),
        ("ostrel.Random().random()", calls["ostrel.Random.random()"], "call"),
        ("random.random()", calls["random.random()"], "call"),
        ("SystemRandom().random()", calls["SystemRandom.random()"], "call"),
    ]
    fig, ax = plt.subplots(figsize=(8, 4))
    colors = ["#1f77b4" if "ostrel" in name else "#999999" for name, _, _ in bars]
    ax.barh([f"{n} ({k})" for n, _, k in bars], [v for _, v, _ in bars], color=colors)
    ax.set_xscale("log")
    ax.set_xlabel("nanoseconds per value (log scale; bulk: 10^6 values per call)")
    ax.invert_yaxis()
    for i, (_, v, _) in enumerate(bars):
        ax.text(v, i, f" {v:.1f}", va="center", fontsize=8)
    fig.tight_layout()
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    fig.savefig(os.path.join(ROOT, "docs", "speed.png"), dpi=110)


def quality(report):
    with open(report) as f:
        text = f.read()
    rows = []
    for title, source, passed, weak, failed, minutes in re.findall(
        r"^## (.+?)\n\nSource: `(.+?)`; (\d+) passed, (\d+) weak, (\d+) failed; ([\d.]+) minutes", text, re.M
    ):
        rows.append(f"| {title} | `{source}` | {passed} | {weak} | {failed} | {minutes} |")
    made = re.search(r"on (\d{4}-\d{2}-\d{2})", text)
    body = [
        f"From `bench/quality-report.md` ({made.group(1) if made else 'undated'}):",
        "",
        "| battery | command | passed | weak | failed | minutes |",
        "|---|---|---|---|---|---|",
        *rows,
    ]
    replace_between("quality", "\n".join(body))


if __name__ == "__main__":
    if sys.argv[1] == "bench":
        bench(sys.argv[2], sys.argv[3])
    else:
        quality(sys.argv[2])
