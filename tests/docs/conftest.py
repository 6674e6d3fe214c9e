"""What the docs tests share: the headless Chromium of test_site.py, which
test_reference.py reads the reference's pages with too."""

from test_site import browser  # noqa: F401  (the fixture, for every test here)
