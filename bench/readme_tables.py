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
    """The C++ bench's figures: word-hash kernels and the stream's kernels, in ns/word."""
    with open(path) as f:
        text = f.read()
    hashes = re.findall(r"^(avx512vl|avx512|avx2|scalar)\s+([\d.]+)\s*$", text, re.M)
    streams = re.findall(r"^stream (\w+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+|-)\s*$", text, re.M)
    return hashes, streams


def table(header, rows):
    return [f"| {' | '.join(header)} |", "|" + "---|" * len(header)] + [f"| {' | '.join(r)} |" for r in rows]


def ratio_cell(value, target):
    return f"{value:.2f}" + (f" ({target})" if target else "")


def figure(value):
    return f"{value:.3g}" if value < 100 else f"{value:.0f}"


def section_table(s, machine):
    """One section of bench_python.py's results as a table: the call, ostrel's time, the
    peer's, and the ratio (ostrel's time over the peer's; below 1, ostrel is faster)."""
    unit = s["unit"]
    rows = s["rows"]
    if rows and "numpy_ratio" in rows[0]:
        header = ["call", f"ostrel ({unit})", "ratio", "ratio to `default_rng()`"]
        body = [
            [
                x["call"],
                figure(x["ostrel"]),
                ratio_cell(x["ratio"], x["target"]),
                ratio_cell(x["numpy_ratio"], x["numpy_target"]),
            ]
            for x in rows
        ]
    elif rows and "speedup" in rows[0]:
        header = ["call", f"ostrel ({unit})", "ratio", "one thread / two"]
        body = [
            [x["call"], figure(x["ostrel"]), ratio_cell(x["ratio"], x["target"]), f"{x['speedup']:.2f}"] for x in rows
        ]
    else:
        header = ["call", f"ostrel ({unit})", f"peer ({unit})", "ratio"]
        body = [[x["call"], figure(x["ostrel"]), figure(x["peer"]), ratio_cell(x["ratio"], x["target"])] for x in rows]
    peer = f"Peer: {s['peer']}." + (f" {s['note']}" if s["note"] else "")
    lines = [f"## {s['title']}", "", f"{peer} *On {machine}.*", ""]
    return lines + table(header, body)


def bench(kernels_txt, python_json):
    hashes, streams = kernel_figures(kernels_txt)
    with open(python_json) as f:
        r = json.load(f)
    m = r["machine"]
    load = ", ".join(f"{x:.2f}" for x in m["load"])
    body = [
        f"Measured on **{m['cpu']}** ({m['cores']} cores, shared), stream **{m['stream']}**, word hash "
        f"kernel **{m['hash kernel']}**; load average {load} at the end of the run. Each figure is the median "
        "of interleaved rounds; each ratio is ostrel's time over the peer's in the same round (the median of "
        "the rounds' ratios): **below 1, ostrel is faster**. Targets in brackets.",
    ]
    for s in r["sections"]:
        where = m["cpu"] if s.get("every_kernel") else f"{m['cpu']}, stream {m['stream']}"
        body += ["", *section_table(s, where)]
    body += [
        "",
        "## Kernels in C++",
        "",
        "The stream's kernels: a 32 KiB fill repeated (the first-level cache) and a fill of 8 MiB (through "
        "memory), against the AES kernels' floor (their round instructions at the AES units' throughput, "
        "measured here) and OpenSSL's AES-256-CTR through its EVP interface (output zeroed, then "
        "encrypted in place: what a keystream into memory costs it).",
        "",
        *table(
            ["kernel", "ns/word in L1", "ns/word, 8 MiB", "floor"],
            [[f"`{k}`", a, b, c] for k, a, b, c in streams],
        ),
        "",
        "The published formula's word-hash kernels: "
        + ", ".join(f"`{k}` {v} ns/word" for k, v in hashes)
        + f". Peak memory of `random_batch(10**8)`: {r['peak_rss']:.2f}x the returned array.",
    ]
    replace_between("bench", "\n".join(body))
    speed_chart(r)


def speed_chart(r):
    """The ratios of the bulk, small-call and NumPy-method tables, one bar each (log scale)."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    wanted = {
        "Bulk draws of `ostrel.Generator()`, one thread": "bulk, 10^6",
        "Small calls of `ostrel.Generator()`": "small call",
    }
    bars = []
    for s in r["sections"]:
        if s["title"] in wanted:
            for x in s["rows"]:
                value = x.get("numpy_ratio", x["ratio"])
                bars.append((f"{x['call'].strip('`')} ({wanted[s['title']]})", value))
    fig, ax = plt.subplots(figsize=(8, 0.22 * len(bars) + 1.2))
    colors = ["#1f77b4" if v <= 1.0 else "#d62728" for _, v in bars]
    ax.barh([n for n, _ in bars], [v for _, v in bars], color=colors)
    ax.axvline(1.0, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_xlabel("ostrel's time over NumPy default_rng()'s (below 1: ostrel is faster)")
    ax.tick_params(axis="y", labelsize=7)
    ax.invert_yaxis()
    fig.tight_layout()
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    fig.savefig(os.path.join(ROOT, "docs", "speed.png"), dpi=110)


def quality(report):
    with open(report) as f:
        text = f.read()
    rows, commands = [], []
    for title, source, passed, weak, failed, minutes in re.findall(
        r"^## (.+?)\n\nSource: `(.+?)`; (\d+) passed, (\d+) weak, (\d+) failed; ([\d.]+) minutes", text, re.M
    ):
        rows.append([title, f"{passed} / {weak} / {failed}", minutes])
        commands.append(f"- {title}: `{source}`")
    made = re.search(r"on (\d{4}-\d{2}-\d{2})", text)
    body = [
        f"From `bench/quality-report.md` ({made.group(1) if made else 'undated'}):",
        "",
        *table(["battery", "passed / weak / failed", "minutes"], rows),
        "",
        "What each battery read (the stream's words through `_bridges.fill_words`, with the kernel that ran):",
        "",
        *commands,
    ]
    replace_between("quality", "\n".join(body))


if __name__ == "__main__":
    if sys.argv[1] == "bench":
        bench(sys.argv[2], sys.argv[3])
    else:
        quality(sys.argv[2])
