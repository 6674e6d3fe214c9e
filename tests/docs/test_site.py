"""The built documentation site in a real browser: headless Chromium (Debian's, driven
through selenium) opens every page as a phone (390 px wide) and as a desktop (1280 px)
and checks what a reader sees: no page scrolls sideways, no code block or table is
wider than its column, no error in the console; the landing page, the navigation, and
the reference of ostrel.Generator's bulk methods. Screenshots of the landing page, a
reference page and the performance page at both widths are kept in
docs/_build/screenshots/. Run by `make docs` after the build."""

import glob
import os
import shutil

import pytest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SITE = os.path.join(ROOT, "docs", "_build", "html")
SHOTS = os.path.join(ROOT, "docs", "_build", "screenshots")
WIDTHS = {"phone": 390, "desktop": 1280}
PAGES = sorted(
    os.path.relpath(p, SITE)
    for p in glob.glob(os.path.join(SITE, "**", "*.html"), recursive=True)
    if not os.path.relpath(p, SITE).startswith("_")  # the theme's templates and the sources
)
SHOWN = {"index.html": "landing", "api/ostrel.Generator.html": "reference", "performance.html": "performance"}

pytestmark = pytest.mark.timeout(600)

# Overflow a reader would have to scroll: the page itself, every code block and table
# container, and the sidebars (a pixel of rounding allowed).
MEASURE = """
const over = (e) => e.scrollWidth > e.clientWidth + 1;
const name = (e) => e.tagName + (e.className ? '.' + String(e.className).split(' ')[0] : '');
return {
  page: document.scrollingElement.scrollWidth - window.innerWidth,
  wide: Array.from(document.querySelectorAll(
      'pre, .pst-scrollable-table-container, table, .bd-sidebar-primary, .bd-sidebar-secondary'))
    .filter(over).map((e) => name(e) + ': ' + e.textContent.slice(0, 60)),
};
"""


@pytest.fixture(scope="module")
def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    assert PAGES, "build the site first: make docs"
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1280,1600"):
        options.add_argument(flag)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    os.makedirs(SHOTS, exist_ok=True)
    yield driver
    driver.quit()


def open_at(browser, page, width):
    """The page as a screen `width` pixels wide shows it (a phone's is a mobile viewport)."""
    browser.execute_cdp_cmd(
        "Emulation.setDeviceMetricsOverride",
        {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600},
    )
    browser.get("file://" + os.path.abspath(os.path.join(SITE, page)))
    return [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]


@pytest.mark.parametrize("width", WIDTHS, ids=str)
def test_every_page_fits_its_screen_without_errors(browser, width):
    problems = {}
    for page in PAGES:
        errors = open_at(browser, page, WIDTHS[width])
        measured = browser.execute_script(MEASURE)
        if errors or measured["page"] > 0 or measured["wide"]:
            problems[page] = {"console": errors, "page overflow": measured["page"], "too wide": measured["wide"]}
        if page in SHOWN:
            browser.save_screenshot(os.path.join(SHOTS, f"{SHOWN[page]}-{width}.png"))
    assert problems == {}


def test_the_landing_page_renders(browser):
    from selenium.webdriver.common.by import By

    open_at(browser, "index.html", WIDTHS["desktop"])
    text = browser.find_element(By.TAG_NAME, "body").text
    assert browser.title.startswith("Ostrel")
    assert "True random numbers for Python" in text
    nav = {a.text for a in browser.find_elements(By.CSS_SELECTOR, "nav a") if a.text}
    assert {"User guide", "API reference", "Performance", "Randomness quality"} <= nav
    assert "Contributing" not in nav  # the maintainers' pages stay out of the users' path
    assert "pip install ." in text and "<host>" not in text
    assert text.index("Install") < text.index("A first example") < text.index("Where to go")


def test_the_generator_reference_documents_every_bulk_method(browser):
    from selenium.webdriver.common.by import By

    open_at(browser, "api/ostrel.Generator.html", WIDTHS["desktop"])
    methods = {}
    for block in browser.find_elements(By.CSS_SELECTOR, "dl.py.method"):
        head = block.find_element(By.CSS_SELECTOR, "dt").text
        methods[head.split("(")[0]] = (head, block.text)
    for name in ("random", "uniform", "standard_normal", "normal", "standard_exponential", "exponential"):
        head, text = methods[name]
        assert "size=None" in head and "Parameters" in text and "NumPy's page" in text, name
    assert "dtype=np.int64" in methods["integers"][0] and "endpoint" in methods["integers"][1]
    assert "length" in methods["bytes"][0] and "Parameters" in methods["bytes"][1]
    assert "Any" not in " ".join(head for head, _ in methods.values())
