"""The built documentation site in a real browser: headless Chromium (Debian's, driven
through selenium) opens every page as a phone (390 px wide) and as a desktop (1280 px)
and checks what a reader sees: no page scrolls sideways, no code block or table is
wider than its column, no text is cut off, no table header breaks inside a word, no
error in the console; the landing page, the navigation, and the reference of
ostrel.Generator's bulk methods. Screenshots of the landing page, a reference page and
the performance page at both widths are kept in docs/_build/screenshots/. Run by
`make docs` after the build."""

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

# Overflow a reader would have to scroll: the page itself, every code block and table,
# and the sidebars (a pixel of rounding allowed). A table wider than the column scrolls
# inside its wrapper, which is not measured here.
#
# Text cut off: a run of text that reaches past the box of an ancestor that clips its
# content (any overflow but visible: a title past the article's edge, a name in a
# prev/next button, a breadcrumb ended by an ellipsis), or past the box it is laid out in
# or the page's left edge, with no scroller made for such content around it (a code
# block, a table's or an equation's wrapper). Text hidden on purpose is not read: not
# visible, or in a box a pixel wide (the screen readers' labels).
#
# A table header broken inside a word: a word of a header cell laid out on two lines.
MEASURE = """
const over = (e) => e.scrollWidth > e.clientWidth + 1;
const name = (e) => e.tagName + (e.className ? '.' + String(e.className).split(' ')[0] : '');
const SCROLLERS = 'pre, .pst-scrollable-table-container, mjx-container';
const rectsOf = (node, start, end) => {
  const range = document.createRange();
  range.setStart(node, start);
  range.setEnd(node, end);
  return Array.from(range.getClientRects()).filter((r) => r.width > 0 && r.height > 0);
};
const outside = (rects, left, right) => rects.some((r) => r.left < left - 1 || r.right > right + 1);
const cut = [];
const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let text; (text = texts.nextNode()); ) {
  const parent = text.parentElement;
  if (!text.data.trim() || getComputedStyle(parent).visibility !== 'visible') continue;
  const rects = rectsOf(text, 0, text.length);
  if (!rects.length) continue;  // not displayed
  let box = parent;
  while (getComputedStyle(box).display.startsWith('inline') && box.parentElement) box = box.parentElement;
  let why = outside(rects, 0, Infinity) ? 'past the page' : null;
  const own = box.getBoundingClientRect();
  if (outside(rects, own.left, own.right)) why = 'past ' + name(box);
  for (let e = parent; e && e !== document.documentElement; e = e.parentElement) {
    const style = getComputedStyle(e);
    if (e.matches(SCROLLERS) && /auto|scroll/.test(style.overflowX)) {
      why = null;  // it scrolls there
      break;
    }
    if (style.overflowX === 'visible') continue;
    if (e.clientWidth <= 1) {
      why = null;  // hidden on purpose
      break;
    }
    const left = e.getBoundingClientRect().left + e.clientLeft;
    if (outside(rects, left, left + e.clientWidth)) {
      why = 'clipped by ' + name(e);
      break;
    }
  }
  if (why) cut.push(why + ': ' + text.data.trim().slice(0, 60));
}
const broken = [];
for (const th of document.querySelectorAll('th')) {
  const words = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
  for (let text; (text = words.nextNode()); ) {
    for (const word of text.data.matchAll(/\\S+/g)) {
      const tops = new Set(rectsOf(text, word.index, word.index + word[0].length).map((r) => Math.round(r.top)));
      if (tops.size > 1) broken.push(th.textContent.trim() + ': ' + word[0]);
    }
  }
}
return {
  page: document.scrollingElement.scrollWidth - window.innerWidth,
  wide: Array.from(document.querySelectorAll('pre, table, .bd-sidebar-primary, .bd-sidebar-secondary'))
    .filter(over).map((e) => name(e) + ': ' + e.textContent.slice(0, 60)),
  cut: cut,
  broken: broken,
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
        if errors or measured["page"] > 0 or measured["wide"] or measured["cut"] or measured["broken"]:
            problems[page] = {
                "console": errors,
                "page overflow": measured["page"],
                "too wide": measured["wide"],
                "text cut off": measured["cut"],
                "header word broken": measured["broken"],
            }
        if page in SHOWN:
            browser.save_screenshot(os.path.join(SHOTS, f"{SHOWN[page]}-{width}.png"))
    assert problems == {}


# What the measure must tell apart, on a page of its own: text clipped by a box that
# hides its overflow, and text past its box with nothing to scroll, are cut; text in
# a table's scrolling wrapper, hidden text and a screen readers' label are not. A
# header squeezed to a letter's width is broken inside its word; one that wraps
# between whole words is not.
MEASURED = """<!doctype html>
<meta name="viewport" content="width=device-width">
<style>
  body { margin: 0; width: 300px; font: 16px sans-serif; }
  .box { width: 100px; white-space: nowrap; }
  .sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0, 0, 0, 0); }
  .pst-scrollable-table-container { overflow-x: auto; }
  th { width: 1px; }
</style>
<div class="box" style="overflow: hidden">clipped-by-a-box-that-hides-it</div>
<p class="box">past.its.own.box.with.nothing.to.scroll</p>
<div class="box pst-scrollable-table-container"><table><tr><td>a-row-scrolled-in-its-wrapper</td></tr></table></div>
<div class="box" style="overflow: hidden; visibility: hidden">hidden-on-purpose-and-clipped</div>
<span class="sr box">a label for screen readers only</span>
<table><tr><th style="overflow-wrap: anywhere">Squeezed</th><th>two words</th></tr></table>
"""


def test_the_measure_tells_cut_text_from_scrollable_text(browser, tmp_path):
    page = tmp_path / "measured.html"
    page.write_text(MEASURED)
    browser.execute_cdp_cmd(
        "Emulation.setDeviceMetricsOverride", {"width": 390, "height": 900, "deviceScaleFactor": 1, "mobile": True}
    )
    browser.get(page.as_uri())
    measured = browser.execute_script(MEASURE)
    assert measured["cut"] == [
        "clipped by DIV.box: clipped-by-a-box-that-hides-it",
        "past P.box: past.its.own.box.with.nothing.to.scroll",
    ]
    assert measured["broken"] == ["Squeezed: Squeezed"]
    assert measured["page"] == 0 and measured["wide"] == []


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
