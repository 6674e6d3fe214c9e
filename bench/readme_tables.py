"""Writes the documentation site's performance figures or its quality table from the
output of `make bench` or `make quality`, so that no figure is typed by hand. The
performance page keeps a block of figures and a speed chart per CPU the bench has run
on: a run replaces its own CPU's block and keeps the others.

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
    """The C++ bench's figures: word-hash kernels and the stream's kernels, in ns/word, and
    the laws' logarithm of odds on each kernel (and libm's), in ns/value."""
    with open(path) as f:
        text = f.read()
    hashes = re.findall(r"^(avx512vl|avx512|avx2|scalar)\s+([\d.]+)\s*$", text, re.M)
    streams = re.findall(r"^stream (\w+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+|-)\s*$", text, re.M)
    logs = re.findall(r"^law_log (\w+)\s+([\d.]+)\s*$", text, re.M)
    return hashes, streams, logs


def table(header, rows):
    return [f"| {' | '.join(header)} |", "|" + "---|" * len(header)] + [f"| {' | '.join(r)} |" for r in rows]


def ratio_cell(value):
    # Targets are ours to track (bench_python.py prints the ones a run misses), not the page's.
    return f"{value:.2f}"


def figure(value):
    return f"{value:.3g}" if value < 100 else f"{value:.0f}"


def section_table(s):
    """One section of bench_python.py's results as a table: the call, ostrel's time, the
    peer's, and the ratio (ostrel's time over the peer's; below 1, ostrel is faster)."""
    unit = s["unit"]
    rows = s["rows"]
    if rows and "numpy_ratio" in rows[0]:
        header = ["call", f"ostrel ({unit})", "ratio", "ratio to `default_rng()`"]
        body = [[x["call"], figure(x["ostrel"]), ratio_cell(x["ratio"]), ratio_cell(x["numpy_ratio"])] for x in rows]
    elif rows and "speedup" in rows[0]:
        header = ["call", f"ostrel ({unit})", "ratio", "one thread / two"]
        body = [[x["call"], figure(x["ostrel"]), ratio_cell(x["ratio"]), f"{x['speedup']:.2f}"] for x in rows]
    else:
        header = ["call", f"ostrel ({unit})", f"peer ({unit})", "ratio"]
        body = [[x["call"], figure(x["ostrel"]), figure(x["peer"]), ratio_cell(x["ratio"])] for x in rows]
    peer = f"Peer: {s['peer']}." + (f" {s['note']}" if s["note"] else "")
    return [f"### {s['title']}", "", peer, "", *table(header, body)]


# Names of CPU models by vendor, family and model, where the model string does not say.
MICROARCHITECTURES = {
    ("6", "85"): "Skylake-SP or Cascade Lake",
    ("6", "106"): "Ice Lake-SP",
    ("6", "143"): "Sapphire Rapids",
    ("23", "49"): "Zen 2",
    ("25", "1"): "Zen 3",
    ("25", "17"): "Zen 4",
}
FLAG_NAMES = {
    "aes": "AES-NI",
    "vaes": "VAES",
    "avx2": "AVX2",
    "avx512f": "AVX-512F",
    "avx512bw": "AVX-512BW",
    "avx512dq": "AVX-512DQ",
    "avx512vl": "AVX-512VL",
}


def cpu_label(cpu):
    """A CPU's heading: its model string without trade marks and clock, and what its
    family and model are where the string does not say."""
    name = re.sub(r"\((R|TM|tm)\)|\bCPU\b|\bProcessor\b|@ [\d.]+ ?GHz", "", cpu)
    m = re.search(r"\(family (\d+), model (\d+)\)", name)
    if m and (m.group(1), m.group(2)) in MICROARCHITECTURES:
        name = name.replace(m.group(0), f"({MICROARCHITECTURES[m.group(1), m.group(2)]}; {m.group(0)[1:-1]})")
    return re.sub(r"\s+", " ", name).strip()


def features_text(features):
    has = [FLAG_NAMES[f] for f in features["has"]]
    lacks = [FLAG_NAMES[f] for f in features["lacks"]]
    return ", ".join(has) + (f"; no {', '.join(lacks)}" if lacks else "")


def slug(label):
    return re.sub(r"[^a-z0-9]+", "-", label.lower()).strip("-")


CPU_MARK = re.compile(r"^<!-- cpu: (.+?) -->$", re.M)


def cpu_blocks(region):
    """The page's blocks of figures, one per CPU, in page order: [(label, text)]."""
    marks = list(CPU_MARK.finditer(region))
    return [
        (m.group(1), region[m.start() : marks[i + 1].start() if i + 1 < len(marks) else len(region)].rstrip())
        for i, m in enumerate(marks)
    ]


def bench(kernels_txt, python_json):
    hashes, streams, logs = kernel_figures(kernels_txt)
    with open(python_json) as f:
        r = json.load(f)
    m = r["machine"]
    label = cpu_label(m["cpu"])
    chart = f"speed-{slug(re.sub(r' [(][^;]*;', ' (', label))}.png"  # short: no microarchitecture
    load = ", ".join(f"{x:.2f}" for x in m["load"])
    body = [
        f"<!-- cpu: {label} -->",
        f"## {label}",
        "",
        f"**Features:** {features_text(m['features'])}. **Kernels in use:** stream **{m['stream']}**, word hash "
        f"**{m['hash kernel']}**. Measured on {m['date']} on {m['cores']} cores (shared); load average {load} at "
        "the end of the run.",
        "",
        f"![ostrel's time over NumPy's on {label}, per call: below 1 is faster]({chart})",
    ]
    for s in r["sections"]:
        body += ["", *section_table(s)]
    body += [
        "",
        "### Kernels in C++",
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
    if logs:
        body += [
            "",
            "The logistic law's logarithm of odds over 1024 values in the first-level cache, on each of the laws' "
            "kernels this CPU runs (`libm`: its `log` a call a value; `fma128`: 128-bit AVX with FMA): "
            + ", ".join(f"`{k}` {v} ns/value" for k, v in logs)
            + ".",
        ]
    with open(PAGES["bench"]) as f:
        text = f.read()
    region = text.split("<!-- bench:start -->", 1)[1].split("<!-- bench:end -->", 1)[0]
    blocks = dict(cpu_blocks(region))  # insertion order: the page's
    blocks[label] = "\n".join(body)
    replace_between("bench", "\n\n".join(blocks.values()))
    speed_chart(r, label, os.path.join(ROOT, "docs", chart))


def speed_chart(r, label, path):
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
    fig, ax = plt.subplots(figsize=(8, 0.22 * len(bars) + 1.4))
    colors = ["#1f77b4" if v <= 1.0 else "#d62728" for _, v in bars]
    ax.barh([n for n, _ in bars], [v for _, v in bars], color=colors)
    ax.axvline(1.0, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_title(label, fontsize=9)
    ax.set_xlabel("ostrel's time over NumPy default_rng()'s (below 1: ostrel is faster)")
    ax.tick_params(axis="y", labelsize=7)
    ax.invert_yaxis()
    fig.tight_layout()
    fig.savefig(path, dpi=110)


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
