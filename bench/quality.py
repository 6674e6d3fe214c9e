"""Stream batteries for ostrel's two word sources (make quality).

The published words (OstrelCore.random_uint64_batch: one 64-bit entropy read per
batch) and the keyed stream (what the bridges and the command line use: a fresh
256-bit key per fill; its primitive, AES-256-CTR or keyed BLAKE2s, is the one this
CPU runs, or OSTREL_STREAM_KERNEL's) each go through dieharder's whole battery (`dieharder -a
-g 200`, raw 64-bit words on standard input), the FIPS 140-2 tests of rngtest,
and a battery of our own on their doubles, each test a SciPy p-value. Writes the
summary to bench/quality-report.md; `--only words` or `--only stream` reruns one
source's sections and keeps the other's.

    python bench/quality.py [--only words|stream]
"""

import collections
import datetime
import math
import os
import re
import subprocess
import sys
import time

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "quality-report.md")
FEEDER = (
    "import sys\n"
    "import numpy as np\n"
    "import ostrel\n"
    "from ostrel import _bridges, _c_core\n"
    "g = _c_core.OstrelCore()\n"
    "buf = np.empty(1 << 20, dtype=np.uint64)\n"
    "out = sys.stdout.buffer\n"
    "try:\n"
    "    while True:\n"
    "        if sys.argv[1] == 'stream':\n"
    "            _bridges.fill_words(buf)\n"
    "            out.write(buf.tobytes())\n"
    "        else:\n"
    "            out.write(g.random_uint64_batch(1 << 20).tobytes())\n"
    "except (BrokenPipeError, KeyboardInterrupt):\n"
    "    pass\n"
)
SOURCES = {
    "words": ("Published words", "OstrelCore().random_uint64_batch", "OstrelCore().random_batch({n})"),
    "stream": ("Keyed stream", "_bridges.fill_words", "ostrel.Generator().random({n})"),
}
SOURCE = "words"  # which source fed() feeds, set per section by main()


def fed(cmd):
    """Runs cmd with ostrel's words on its standard input; returns its output."""
    feeder = subprocess.Popen([sys.executable, "-c", FEEDER, SOURCE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        proc = subprocess.run(cmd, stdin=feeder.stdout, capture_output=True, text=True)
    finally:
        feeder.stdout.close()
        feeder.kill()
        feeder.wait()
    return proc.stdout + proc.stderr


def dieharder():
    cmd = ["dieharder", "-a", "-g", "200"]
    out = fed(cmd)
    rows = []
    for line in out.splitlines():
        parts = [p.strip() for p in line.split("|")]
        if len(parts) == 6 and parts[5] in ("PASSED", "WEAK", "FAILED"):
            rows.append((f"{parts[0]} (ntup {parts[1]})", parts[4], parts[5]))
    return " ".join(cmd), rows


def rngtest(blocks=20000):
    cmd = ["rngtest", "-c", str(blocks)]
    out = fed(cmd)
    rows = []
    for name in ("Monobit", "Poker", "Runs", "Long run", "Continuous run"):
        m = re.search(rf"FIPS 140-2\([^)]*\) {name}: (\d+)", out)
        failures = int(m.group(1)) if m else -1
        rows.append(
            (
                f"FIPS 140-2 {name} ({blocks} blocks of 20000 bits)",
                f"{failures} failed blocks",
                "PASSED" if failures >= 0 and failures <= 0.003 * blocks else "FAILED",
            )
        )
    return " ".join(cmd), rows


def doubles_battery(n=10**7):
    import ostrel
    from ostrel import _c_core

    x = ostrel.Generator().random(n) if SOURCE == "stream" else _c_core.OstrelCore().random_batch(n)
    tests = collections.OrderedDict()
    tests["range [0, 1]"] = 1.0 if (x.min() >= 0.0 and x.max() <= 1.0) else 0.0
    tests["Kolmogorov-Smirnov uniformity"] = stats.kstest(x, "uniform").pvalue
    counts = np.bincount(np.minimum((x * 1000).astype(np.int64), 999), minlength=1000)
    tests["chi-square, 1000 equal bins"] = stats.chisquare(counts).pvalue
    pairs = np.minimum((x[: n // 2 * 2].reshape(-1, 2) * 64).astype(np.int64), 63)
    pc = np.bincount(pairs[:, 0] * 64 + pairs[:, 1], minlength=4096)
    tests["serial pairs, 64x64 cells"] = stats.chisquare(pc).pvalue
    triples = np.minimum((x[: n // 3 * 3].reshape(-1, 3) * 16).astype(np.int64), 15)
    tc = np.bincount((triples[:, 0] * 16 + triples[:, 1]) * 16 + triples[:, 2], minlength=4096)
    tests["serial triples, 16^3 cells"] = stats.chisquare(tc).pvalue
    r = np.corrcoef(x[:-1], x[1:])[0, 1]
    tests["lag-1 serial correlation"] = 2 * stats.norm.sf(abs(r) * math.sqrt(n))
    # Runs up and down: count of runs is ~normal with mean (2n-1)/3, variance (16n-29)/90.
    d = np.sign(np.diff(x))
    runs = 1 + int(np.count_nonzero(d[1:] != d[:-1]))
    z = (runs - (2 * n - 1) / 3) / math.sqrt((16 * n - 29) / 90)
    tests["runs up and down"] = 2 * stats.norm.sf(abs(z))
    # Maximum of 8: uniform**8 is uniform.
    tests["maximum-of-8"] = stats.kstest(x[: n // 8 * 8].reshape(-1, 8).max(axis=1) ** 8, "uniform").pvalue
    # Gap test: gaps between visits to [0, 0.1) are geometric with p = 0.1.
    hits = np.flatnonzero(x < 0.1)
    gaps = np.minimum(np.diff(hits) - 1, 30)
    observed = np.bincount(gaps, minlength=31)
    probs = np.array([0.1 * 0.9**k for k in range(30)] + [0.9**30])
    tests["gap test [0, 0.1)"] = stats.chisquare(observed, probs * observed.sum()).pvalue
    # Low-order mantissa bits: bit 20 of the 53-bit significand scaled by 2^53.
    bits = (np.floor(x[x < 1.0] * 2.0**53).astype(np.uint64) >> np.uint64(20)) & np.uint64(1)
    ones = int(bits.sum())
    tests["mantissa bit 20 balance"] = stats.binomtest(ones, len(bits)).pvalue
    rows = []
    for name, p in tests.items():
        verdict = "PASSED" if p > 1e-6 else ("WEAK" if p > 1e-9 else "FAILED")
        rows.append((name, f"{p:.4g}", verdict))
    return f"{SOURCES[SOURCE][2].format(n=n)} through bench/quality.py", rows


def table(rows):
    lines = ["| test | p-value / result | verdict |", "|---|---|---|"]
    lines += [f"| {a} | {b} | {c} |" for a, b, c in rows]
    tally = collections.Counter(c for _, _, c in rows)
    summary = ", ".join(f"{tally.get(k, 0)} {k.lower()}" for k in ("PASSED", "WEAK", "FAILED"))
    return "\n".join(lines), summary


def previous_sections():
    """The report's sections by title, to keep those not rerun."""
    if not os.path.exists(REPORT):
        return {}
    with open(REPORT) as f:
        text = f.read()
    return {
        m.group(1): m.group(0).rstrip() + "\n" for m in re.finditer(r"^## (.+?)\n.*?(?=^## |\Z)", text, re.M | re.S)
    }


def main():
    global SOURCE
    from ostrel import _bridges  # the feeder's stream kernel: the same CPU and environment

    kernel, primitive = _bridges.stream_kernel()
    only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
    sections = previous_sections()
    for key, (name, words, _) in SOURCES.items():
        if only is not None and key != only:
            continue
        SOURCE = key
        if key == "stream":
            # Each primitive's sections stand apart: a CPU without AES keeps keyed BLAKE2s.
            name, words = f"{name} ({primitive})", f"{words} (kernel {kernel})"
        for title, fn in (
            ("doubles: own battery", doubles_battery),
            ("rngtest (FIPS 140-2)", rngtest),
            ("dieharder -a", dieharder),
        ):
            start = time.time()
            source, rows = fn()
            if fn is not doubles_battery:
                source = f"{words} → {source}"
            body, summary = table(rows)
            minutes = (time.time() - start) / 60
            heading = f"{name}, {title}"
            print(f"{heading}: {summary} ({minutes:.1f} min)", flush=True)
            sections[heading] = f"## {heading}\n\nSource: `{source}`; {summary}; {minutes:.1f} minutes.\n\n{body}\n"
    with open(REPORT, "w") as f:
        f.write("# Quality report\n\n")
        f.write(f"Made by `make quality` (`python bench/quality.py`) on {datetime.date.today()}. ")
        f.write(
            "Verdicts as each tool gives them; for the own battery PASSED is p > 1e-6, "
            "WEAK 1e-9 < p <= 1e-6, FAILED p <= 1e-9. With about a hundred p-values, a WEAK "
            "or two is what a perfect generator shows.\n\n"
        )
        f.write("\n".join(sections[k] for k in sorted(sections, key=lambda k: (not k.startswith("Published"), k))))
    print(f"wrote {REPORT}")


if __name__ == "__main__":
    main()
