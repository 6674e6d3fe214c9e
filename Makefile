# make test: install what is missing, build, run the C++ and Python tests.
# make run: show the library working.   make bench: speed against peers.
# make quality: stream batteries (dieharder and others) for both word sources into
#               bench/quality-report.md, the site's quality table and the figures
#               in docs/ (QUALITY_ARGS="--only stream" reruns one source).
# make sanitize: both test suites under AddressSanitizer and UndefinedBehaviorSanitizer.
# make docs: the documentation site (make docs-serve serves it on localhost:8000).
SHELL := /bin/bash

# The CPython minor versions the package supports. An interpreter of version V is
# pythonV on PATH, else pyenv's. PYTHON (3.12's, PYTHON=... overrides) builds, lints,
# runs the C++ tests and the sanitizers; `make test` runs the Python suite under each
# interpreter in PYTHONS (every supported version found; PYTHONS="..." overrides), each
# in a virtualenv of its own (.venv for PYTHON, .venv-V for the others).
PYTHON_VERSIONS := 3.12 3.13
find_python = $(shell for p in python$(1) $$(pyenv root 2>/dev/null)/versions/$(1).*/bin/python$(1); do \
            if "$$p" -c 'import sys; assert "%d.%d" % sys.version_info[:2] == "$(1)"' >/dev/null 2>&1; then echo "$$p"; break; fi; done)
PYTHON ?= $(call find_python,3.12)
PYTHONS ?= $(foreach v,$(PYTHON_VERSIONS),$(call find_python,$(v)))

VENV ?= .venv
VPY := $(VENV)/bin/python
CPP_BUILD := build/cpp
SOURCES := $(shell find src python -type f -not -name '*.pyc') CMakeLists.txt pyproject.toml
# Dependencies stand once, in pyproject.toml: `$(call pip_install,GROUP...)`
# installs groups of them (build-system, or optional-dependencies groups).
pip_install = $(VPY) -c 'import sys, tomllib; d = tomllib.load(open("pyproject.toml", "rb")); \
  [print(r) for n in sys.argv[1:] for r in (d["build-system"]["requires"] if n == "build-system" \
  else d["project"]["optional-dependencies"][n])]' $(1) | xargs -r -d '\n' $(VPY) -m pip install -q

# Warnings are errors in CI (CI=true), where the build must stay warning-free.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: test cpp-test py-test py-test-others run bench quality sanitize sanitize-cpp sanitize-py gtest chromium openssl wheel lint docs docs-serve clean

test: cpp-test py-test py-test-others

$(VPY):
	@if [ -z "$(PYTHON)" ]; then echo "No Python for $(VENV): install CPython 3.12 or run make PYTHON=/path/to/python3.12"; exit 1; fi
	$(PYTHON) -m venv $(VENV)

# What building needs (the compiler aside): all that `make run` installs.
$(VENV)/.build-deps: $(VPY) pyproject.toml
	$(VPY) -m pip install -q --upgrade pip
	$(call pip_install,build-system build)
	touch $@

# What the tests add: the test tools and the clients the interop tests drive.
$(VENV)/.deps: $(VENV)/.build-deps
	$(call pip_install,test)
	$(call pip_install,frameworks) || echo "frameworks not installable here: their tests will be skipped"
	$(call pip_install,jit) || echo "numba/cffi/Cython not installable here: their tests will be skipped"
	touch $@

# The package is rebuilt (incrementally, in build/) only when a source changes.
$(VENV)/.installed: $(VENV)/.build-deps $(SOURCES)
	$(VPY) -m pip install -q --no-build-isolation --no-deps --config-settings=cmake.define.OSTREL_WERROR=$(WERROR) .
	touch $@

gtest:
	@if [ ! -f /usr/include/gtest/gtest.h ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev; \
	  else \
	    echo "GoogleTest is missing; run: sudo apt-get install -y libgtest-dev"; exit 1; \
	  fi; \
	fi

cpp-test: gtest $(VENV)/.build-deps
	$(VENV)/bin/cmake -S . -B $(CPP_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(CURDIR)/$(VENV)/bin/ninja \
	  -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_PYTHON=OFF -DOSTREL_BUILD_TESTS=ON -DOSTREL_WERROR=$(WERROR) >/dev/null
	$(VENV)/bin/cmake --build $(CPP_BUILD)
	$(VENV)/bin/ctest --test-dir $(CPP_BUILD) --output-on-failure

# One pytest worker per CPU this process may use (pytest-xdist): the suite is CPU-bound.
WORKERS = $$($(VPY) -c 'import os; print(len(os.sched_getaffinity(0)))')
py-test: $(VENV)/.installed $(VENV)/.deps
	@$(VPY) -c 'import sys; print("Python suite under CPython", sys.version.split()[0])'
	$(VPY) -m pytest -n $(WORKERS)

# The suite under every other interpreter of PYTHONS, each in its own virtualenv.
py-test-others:
	@for p in $(filter-out $(PYTHON),$(PYTHONS)); do \
	  v=$$("$$p" -c 'import sys; print("%d.%d" % sys.version_info[:2])') || exit 1; \
	  $(MAKE) --no-print-directory py-test PYTHON="$$p" VENV=.venv-$$v || exit 1; \
	done

run: $(VENV)/.installed
	$(VPY) -m ostrel
	$(VPY) -m ostrel info
	$(VPY) -m ostrel int 1 6 -n 10
	$(VPY) -m ostrel bytes 16 --base64

# The figures' one extra dependency, installed only by the targets that draw.
$(VENV)/.figures: $(VENV)/.deps
	$(call pip_install,figures)
	touch $@

# What the bench adds: a client whose small calls it times.
$(VENV)/.bench: $(VENV)/.figures
	$(call pip_install,bench)
	touch $@

# OpenSSL's headers, for its AES-256-CTR beside the stream's kernels (from Debian's packages).
openssl:
	@if [ ! -f /usr/include/openssl/evp.h ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libssl-dev; \
	  else \
	    echo "OpenSSL's headers are missing (the bench leaves it out); run: sudo apt-get install -y libssl-dev"; \
	  fi; \
	fi

# One run: the C++ kernels and fills, the Python peers, then the site's tables and
# this CPU's chart from those very figures (other CPUs' sections stay).
bench: openssl $(VENV)/.installed cpp-test $(VENV)/.bench
	uptime
	$(CPP_BUILD)/ostrel_bench_kernels | tee build/bench-kernels.txt
	$(VPY) bench/bench_python.py build/bench-python.json
	$(VPY) bench/readme_tables.py bench build/bench-kernels.txt build/bench-python.json

quality: $(VENV)/.installed $(VENV)/.figures
	@command -v dieharder >/dev/null && command -v rngtest >/dev/null || { \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dieharder rng-tools5; \
	  else echo "run: sudo apt-get install -y dieharder rng-tools5"; exit 1; fi; }
	$(VPY) bench/quality.py $(QUALITY_ARGS)
	$(VPY) bench/readme_tables.py quality bench/quality-report.md
	$(VPY) bench/figures.py

SAN_BUILD := build/sanitize
CMAKE_GEN := -G Ninja -DCMAKE_MAKE_PROGRAM=$(CURDIR)/$(VENV)/bin/ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON \
  -DOSTREL_WERROR=$(WERROR)
# Huge requests must come back as allocation failures, not sanitizer aborts;
# CPython itself leaks by design at exit, so leak checking stays off for it.
SAN_ENV := OSTREL_SANITIZED=1 ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

sanitize: sanitize-cpp sanitize-py

sanitize-cpp: gtest $(VENV)/.build-deps
	$(VENV)/bin/cmake -S . -B $(SAN_BUILD)/cpp $(CMAKE_GEN) -DOSTREL_BUILD_PYTHON=OFF -DOSTREL_BUILD_TESTS=ON >/dev/null
	$(VENV)/bin/cmake --build $(SAN_BUILD)/cpp --target ostrel_tests
	$(SAN_ENV) $(VENV)/bin/ctest --test-dir $(SAN_BUILD)/cpp --output-on-failure

# The extension is built with the sanitizers and staged beside a copy of the
# package; the runtimes are preloaded because python itself is not instrumented.
sanitize-py: $(VENV)/.deps
	$(VENV)/bin/cmake -S . -B $(SAN_BUILD)/py $(CMAKE_GEN) -DOSTREL_BUILD_PYTHON=ON \
	  -Dpybind11_DIR=$$($(VPY) -c 'import pybind11; print(pybind11.get_cmake_dir())') \
	  -DPython_EXECUTABLE=$(CURDIR)/$(VPY) >/dev/null
	$(VENV)/bin/cmake --build $(SAN_BUILD)/py --target _c_core _bridges ostrel
	rm -rf $(SAN_BUILD)/pkg && mkdir -p $(SAN_BUILD)/pkg && cp -r python/ostrel $(SAN_BUILD)/pkg/
	cp $(SAN_BUILD)/py/_c_core*.so $(SAN_BUILD)/py/_bridges*.so $(SAN_BUILD)/py/libostrel_core.so $(SAN_BUILD)/pkg/ostrel/
	$(SAN_ENV) LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  PYTHONPATH=$(CURDIR)/$(SAN_BUILD)/pkg $(VPY) -m pytest -n $(WORKERS) -p no:cacheprovider

# A wheel for machines without a compiler (cluster workers): built here, repaired by
# auditwheel to the manylinux tag this machine's toolchain allows, then installed
# into a fresh virtualenv with no compiler on PATH and tried there.
wheel: $(VENV)/.deps
	$(call pip_install,wheel)
	rm -rf dist && mkdir -p dist/raw
	$(VPY) -m pip wheel -q --no-build-isolation --no-deps -w dist/raw .
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH $(VENV)/bin/auditwheel repair -w dist dist/raw/ostrel-*.whl
	rm -rf dist/raw
	OSTREL_WHEEL=$$(ls dist/ostrel-*.whl) $(VPY) -m pytest -p no:cacheprovider tests/python/test_wheel.py

# Style is settled by tools: ruff (check and format) for Python, clang-format for
# C++ (.clang-format), and the include layers of docs/ARCHITECTURE.md.
$(VENV)/.lint: $(VENV)/.build-deps
	$(call pip_install,lint)
	touch $@

lint: $(VENV)/.lint
	$(VENV)/bin/ruff check .
	$(VENV)/bin/ruff format --check .
	$(VENV)/bin/clang-format --dry-run --Werror $$(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp')
	$(VPY) tools/check_layers.py

# The documentation site: Sphinx from docs/ into docs/_build/html (warnings are
# errors), then its pages opened in headless Chromium, from Debian's packages.
$(VENV)/.docs-deps: $(VENV)/.build-deps
	$(call pip_install,docs)
	touch $@

chromium:
	@if ! command -v chromium >/dev/null || ! command -v chromedriver >/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium chromium-driver; \
	  else \
	    echo "Chromium is missing; run: sudo apt-get install -y chromium chromium-driver"; exit 1; \
	  fi; \
	fi

# The examples of the reference and the pages run while the site builds: the package is installed
# first, and the clients the pages' examples drive (SciPy, scikit-learn, pandas: .deps).
docs: $(VENV)/.docs-deps $(VENV)/.deps $(VENV)/.installed chromium
	rm -rf docs/_build docs/api
	$(VENV)/bin/sphinx-build -W --keep-going -q -b html docs docs/_build/html
	$(VPY) -m pytest -p no:cacheprovider -o testpaths=tests/docs tests/docs

# The built site over HTTP on localhost (search shows its previews only there); Ctrl-C stops it.
DOCS_PORT ?= 8000
docs-serve:
	@test -f docs/_build/html/index.html || { echo "build the site first: make docs"; exit 1; }
	$(VPY) -m http.server $(DOCS_PORT) --bind 127.0.0.1 --directory docs/_build/html

clean:
	rm -rf build dist .venv .venv-* docs/_build docs/api
