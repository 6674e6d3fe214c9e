"""The module itself: attributes, registration, translation of library errors."""

import importlib.metadata
import pickle
import shutil
import subprocess
import sys

import pytest

import ostrel
from conftest import run_python
from ostrel import _c_core


def test_attributes_and_docstrings():
    assert _c_core.__version__ == importlib.metadata.version("ostrel")
    assert _c_core.__doc__ == "Ostrel C++ Core - True random number generator"
    assert _c_core.__algorithm__ == "Ψ(t) = BLAKE2s( (Φ × Ξ(t)) ⊕ τ(t) )"  # noqa: RUF001  (the published text)
    assert _c_core.cuda.__doc__ == "CUDA GPU acceleration (not available)"
    assert _c_core.cuda.is_available() is False
    docs = {
        "distributions": "Statistical distributions",
        "arrays": "Array operations",
        "ai": "AI/ML randomness features",
        "integrations": "Framework integrations",
    }
    for name, doc in docs.items():
        assert getattr(_c_core, name).__doc__ == doc


def test_package_reexports_the_extension():
    public = [name for name in vars(_c_core) if not name.startswith("_")]
    assert [name for name in public if getattr(ostrel, name) is not getattr(_c_core, name)] == ["random"]
    assert ostrel.OstrelCore is _c_core.OstrelCore
    assert ostrel.__version__ == _c_core.__version__
    assert 0.0 <= ostrel.random() <= 1.0


def test_ostrel_random_is_the_extensions_random_and_dasks_namespace():
    # Dask finds a bit generator's default_rng as <package>.random.default_rng.
    values = [ostrel.random() for _ in range(1000)]
    assert all(isinstance(v, float) and 0.0 <= v <= 1.0 for v in values) and len(set(values)) == 1000
    for call in (lambda: ostrel.random(1), lambda: ostrel.random(x=1)):
        with pytest.raises(TypeError):
            call()
    assert isinstance(ostrel.random.default_rng(), ostrel.Generator)
    bg = ostrel.BitGenerator()
    g = ostrel.random.default_rng(bg)
    assert g.bit_generator is bg and ostrel.random.default_rng(g) is g
    with pytest.raises(TypeError, match=r"^ostrel has no seed; "):
        ostrel.random.default_rng(42)
    assert pickle.loads(pickle.dumps(ostrel.random)) is ostrel.random


def test_default_rng_at_the_top_and_from_ostrel_random():
    # A fresh interpreter: the import system finds ostrel.random with nothing imported before.
    out = run_python("""
        from ostrel.random import default_rng
        import ostrel
        import ostrel.random as namespace
        assert default_rng is ostrel.default_rng is ostrel.random.default_rng and namespace is ostrel.random
        assert 0.0 <= ostrel.random() <= 1.0 and type(ostrel.random()) is float
        assert "default_rng" in ostrel.__all__
        bits = ostrel.BitGenerator()
        assert default_rng(bits).bit_generator is bits
        print(type(default_rng()) is type(ostrel.default_rng()) is ostrel.Generator)
        """)
    assert out.strip() == "True"


# The registration order is a contract on purpose (callers see it in dir() and
# help()): a new law or function must be placed here by hand.
EXPECTED_ORDER = [
    "OstrelCore",
    "Stats",
    "get_thread_local_instance",
    "distributions",
    "arrays",
    "ai",
    "integrations",
    "cuda",
    "random",
    "random_uint64",
    "randint",
    "choice",
    "uniform",
    "gauss",
    "shuffle",
    "sample",
    "random_bytes",
    "random_array",
    "randn_array",
    "randint_array",
    "exponential",
    "beta",
    "gamma",
    "poisson",
    "laplace",
    "logistic",
    "lognormal",
    "weibull",
    "pareto",
    "chi_square",
    "student_t",
    "f_distribution",
    "dirichlet",
    "AIRandom",
    "GradientNoise",
    "LatentSampler",
]


def test_registration_order():
    public = [k for k in vars(_c_core) if not k.startswith("_")]
    unplaced = sorted(set(public) - set(EXPECTED_ORDER))
    assert not unplaced, f"place {unplaced} in EXPECTED_ORDER in tests/python/test_module.py (a contract)"
    present = [k for k in EXPECTED_ORDER if k in public]
    assert public == present
    # Later areas add to this list; what exists now must keep its place.
    assert public[:8] == EXPECTED_ORDER[:8]


@pytest.mark.parametrize(
    ("call", "exc", "message"),
    [
        (lambda: _c_core.gauss(0.0, 0.0), ValueError, "sigma must be > 0"),
        (lambda: _c_core.randint(2, 1), ValueError, "a must be <= b"),
        (lambda: _c_core.choice([]), ValueError, "Cannot choose from empty sequence"),
        (lambda: _c_core.sample([1, 2], 3), ValueError, "Sample larger than population"),
        (lambda: _c_core.poisson(-1.0), ValueError, "lam must be > 0"),
        (lambda: _c_core.dirichlet([]), ValueError, "alpha must not be empty"),
        (
            lambda: _c_core.OstrelCore().random_batch(2**62),
            Exception,
            "cannot create std::vector larger than max_size()",
        ),
    ],
)
def test_library_errors_reach_python_unchanged(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    assert str(info.value) == message


def cpu_identity():
    """(vendor, family, model) of the first processor in /proc/cpuinfo."""
    fields = {}
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
    return fields.get("vendor_id"), int(fields.get("cpu family", -1)), int(fields.get("model", -1))


def test_hash_kernel_is_named():
    kernels = dict(_c_core._kernels)
    assert kernels["scalar"] is True  # the portable one runs everywhere
    supported = [name for name, ok in _c_core._kernels if ok]
    # Where 512-bit instructions slow the code after them (Intel family 6, models 0x55
    # and 0x66), the 512-bit kernel gives way to the next one (the C++ tests check the
    # rule on a table of CPUs).
    if cpu_identity() in {("GenuineIntel", 6, 0x55), ("GenuineIntel", 6, 0x66)} and len(supported) > 1:
        supported = [name for name in supported if name != "avx512"]
    assert _c_core._hash_kernel == supported[0]


def test_the_law_table_is_what_the_module_registers():
    names = [name for name, _ in _c_core._laws]
    for name, params in _c_core._laws:
        assert callable(getattr(_c_core, name)) and callable(getattr(_c_core.distributions, name)), name
        assert callable(getattr(_c_core.OstrelCore, name)) and params, name
    assert names == [k for k in vars(_c_core) if k in set(names)]  # in registration order


def test_binding_errors_keep_their_types():
    with pytest.raises(TypeError):
        _c_core.randint(1.5, 2)
    with pytest.raises(TypeError):
        _c_core.Stats()


def test_other_interpreters_are_refused_at_import():
    import glob
    import os
    import subprocess

    built_for = f"{sys.version_info.major}.{sys.version_info.minor}"
    others = [
        python
        for python in sorted(glob.glob(os.path.expanduser("~/.pyenv/versions/3.1[1-4].*/bin/python3.1[1-4]")))
        if not os.path.basename(python).endswith(built_for)
    ]
    if not others:
        pytest.skip("no other Python 3.11 to 3.14 on this machine")
    code = (
        "import importlib.util, sys\n"
        f"found = importlib.util.spec_from_file_location('_c_core', {_c_core.__file__!r})\n"
        "try:\n"
        "    importlib.util.module_from_spec(found)\n"
        "except ImportError as e:\n"
        "    print('ImportError:', e)\n"
    )
    for python in others:
        out = subprocess.run([python, "-c", code], capture_output=True, text=True, timeout=60).stdout
        assert out.startswith("ImportError:"), (python, out)
        # Where the check runs, it names the version the module was built for; the dynamic
        # loader may refuse first (an interpreter lacks a function the build uses), but a
        # 3.12 build loads far enough under 3.11 for its check to refuse it.
        if "version mismatch" in out or (built_for == "3.12" and python.endswith("3.11")):
            other = subprocess.run(
                [python, "-c", "import sys; print(sys.version)"], capture_output=True, text=True, timeout=60
            ).stdout.strip()
            assert (
                f"Python version mismatch: module was compiled for Python {built_for}, but the interpreter "
                f"version is incompatible: {other}" in out
            ), out


def test_both_extensions_share_one_library_and_export_only_their_entry():
    # One copy of the library's process state (threads, fork generation, interruption
    # check, entropy record): both extensions load the same shared object, and
    # neither carries or exports a copy of the library's symbols.
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("no nm here")
    for module in (ostrel._c_core, ostrel._bridges):
        out = subprocess.run([nm, "-D", "--defined-only", module.__file__], capture_output=True, text=True, check=True)
        assert [line.split()[-1] for line in out.stdout.splitlines()] == [f"PyInit_{module.__name__.split('.')[-1]}"]
    with open("/proc/self/maps") as maps:
        libraries = {line.split()[-1] for line in maps if "libostrel_core" in line}
    assert len(libraries) == 1
