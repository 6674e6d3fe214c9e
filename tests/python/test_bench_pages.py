"""The performance page as `make bench` writes it: one section per CPU the bench has run
on, each headed by its features and kernels, a run replacing its own CPU's section and
keeping the others', and no target on the page (the bench prints the ones it missed)."""

import json
import os
import re
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "bench"))
import bench_python  # noqa: E402
import readme_tables  # noqa: E402

PAGE = os.path.join(ROOT, "docs", "performance.md")

KERNELS = """avx512     26.10
scalar     57.00
stream aes_ni     1.31   1.40   1.10
law_log libm              10.90
law_log avx2               5.55
law_log portable     unsupported
"""


def results(cpu, ratio, target="<= 0.8"):
    return {
        "machine": {
            "cpu": cpu,
            "cores": 4,
            "date": "2026-12-19",
            "features": {"has": ["aes", "avx2", "avx512f"], "lacks": ["vaes"]},
            "stream": "AES-256-CTR (kernel aes_ni)",
            "hash kernel": "avx512",
            "load": [0.5, 0.4, 0.3],
        },
        "sections": [
            {
                "title": "Bulk draws of `ostrel.Generator()`, one thread",
                "peer": "NumPy's `default_rng()`",
                "unit": "ns/value",
                "note": "",
                "rows": [{"call": "`random(10**6)`", "ostrel": 1.0, "peer": 2.0, "ratio": ratio, "target": target}],
            }
        ],
        "peak_rss": 1.0,
    }


@pytest.fixture
def page(tmp_path, monkeypatch):
    """A copy of the page's frame with one other CPU's section, written in tmp_path."""
    path = tmp_path / "performance.md"
    path.write_text(
        "# Performance\n\nintro\n\n<!-- bench:start -->\n<!-- cpu: Other CPU -->\n## Other CPU\n\nits figures\n"
        "<!-- bench:end -->\n\noutro\n"
    )
    (tmp_path / "docs").mkdir()
    monkeypatch.setitem(readme_tables.PAGES, "bench", str(path))
    monkeypatch.setattr(readme_tables, "ROOT", str(tmp_path))
    monkeypatch.setattr(readme_tables, "speed_chart", lambda _r, _label, chart: open(chart, "w").close())
    return path


def run(tmp_path, r):
    (tmp_path / "k.txt").write_text(KERNELS)
    (tmp_path / "r.json").write_text(json.dumps(r))
    readme_tables.bench(str(tmp_path / "k.txt"), str(tmp_path / "r.json"))


def test_a_run_replaces_its_own_cpus_section_and_keeps_the_others(page, tmp_path):
    cpu = "Intel(R) Xeon(R) Processor @ 2.00GHz (family 6, model 85)"
    run(tmp_path, results(cpu, 0.61))
    run(tmp_path, results(cpu, 0.42))
    run(tmp_path, results("AMD EPYC 7B13 64-Core Processor (family 25, model 1)", 0.30))
    text = page.read_text()
    labels = re.findall(r"^## (.+)$", text, re.M)
    assert labels == [
        "Other CPU",
        "Intel Xeon (Skylake-SP or Cascade Lake; family 6, model 85)",
        "AMD EPYC 7B13 64-Core (Zen 3; family 25, model 1)",
    ]
    assert "its figures" in text and text.startswith("# Performance\n\nintro") and text.endswith("outro\n")
    assert "| 0.42 |" in text and "| 0.61 |" not in text  # the second run replaced the first
    head = text.split("## Intel Xeon", 1)[1].split("###", 1)[0]
    assert "**Features:** AES-NI, AVX2, AVX-512F; no VAES." in head
    assert "stream **AES-256-CTR (kernel aes_ni)**, word hash **avx512**" in head
    assert "`libm` 10.90 ns/value, `avx2` 5.55 ns/value." in text  # a kernel this CPU lacks goes unnamed
    assert os.path.exists(tmp_path / "docs" / "speed-intel-xeon-family-6-model-85.png")


def test_targets_stay_off_the_page_and_the_bench_names_the_missed_ones(page, tmp_path):
    r = results("Some Chip", 0.93, "<= 0.8 (the kernel in use)")
    run(tmp_path, r)
    assert "0.8" not in page.read_text().split("<!-- cpu: Some Chip -->")[1]
    assert bench_python.missed_targets(r["sections"]) == [
        "Bulk draws of `ostrel.Generator()`, one thread: `random(10**6)` 0.930x NumPy's `default_rng()`, "
        "target <= 0.8 (the kernel in use)"
    ]
    r["sections"][0]["rows"][0].update(ratio=0.99, target=">= 0.97")
    assert bench_python.missed_targets(r["sections"]) == []


def test_the_committed_page_has_a_headed_section_per_cpu_and_no_target():
    with open(PAGE) as f:
        region = f.read().split("<!-- bench:start -->")[1].split("<!-- bench:end -->")[0]
    blocks = readme_tables.cpu_blocks(region)
    assert len(blocks) >= 2, "the AMD EPYC's and the Intel Xeon's figures"
    for label, text in blocks:
        assert f"## {label}\n" in text
        assert re.search(r"\*\*Features:\*\* .+\*\*Kernels in use:\*\* stream \*\*.+\*\*, word hash \*\*\w+\*\*", text)
        chart = re.search(r"\]\((speed-[\w-]+\.png)\)", text).group(1)
        assert os.path.exists(os.path.join(ROOT, "docs", chart)), chart
    assert "(<=" not in region and "Targets" not in region
