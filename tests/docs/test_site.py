"""The built documentation site in a real browser: headless Chromium (Debian's, driven
through selenium) opens the landing page and the API page of ostrel.BitGenerator and
checks what a reader sees: the title, the navigation, the object's signature and
docstring, and no errors in the console. A screenshot of each page is kept in
docs/_build/screenshots/. Run by `make docs` after the build."""

import os
import shutil

import pytest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SITE = os.path.join(ROOT, "docs", "_build", "html")
SHOTS = os.path.join(ROOT, "docs", "_build", "screenshots")

pytestmark = pytest.mark.timeout(120)


@pytest.fixture(scope="module")
def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    assert os.path.exists(os.path.join(SITE, "index.html")), "build the site first: make docs"
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1280,1600"):
        options.add_argument(flag)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    os.makedirs(SHOTS, exist_ok=True)
    yield driver
    driver.quit()


def visit(browser, page, shot):
    from selenium.webdriver.common.by import By

    browser.get("file://" + os.path.abspath(os.path.join(SITE, page)))
    browser.save_screenshot(os.path.join(SHOTS, shot))
    errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    return browser.find_element(By.TAG_NAME, "body").text, errors


def test_the_landing_page_renders(browser):
    from selenium.webdriver.common.by import By

    text, errors = visit(browser, "index.html", "index.png")
    assert errors == []
    assert browser.title.startswith("Ostrel")
    assert "True random numbers for Python" in text
    nav = {a.text for a in browser.find_elements(By.CSS_SELECTOR, "nav a") if a.text}
    assert {"User guide", "API reference", "Performance", "Randomness quality"} <= nav
    assert "pip install ." in text  # the install section, included from the README
    assert "g.standard_normal(10**6)" in text  # the first example


def test_the_bit_generator_api_page_renders(browser):
    from selenium.webdriver.common.by import By

    text, errors = visit(browser, "api/ostrel.BitGenerator.html", "api-BitGenerator.png")
    assert errors == []
    assert "ostrel.BitGenerator" in browser.title
    signature = browser.find_element(By.CSS_SELECTOR, "dl.py.class > dt").text
    assert signature.startswith("class ostrel.BitGenerator(seed") and "SeedSequence" in signature
    # The class docstring and a method's, from the bridge's source.
    assert "A NumPy bit generator on Ostrel's words." in text
    assert "Raw 64-bit words: one int for size=None" in text
    methods = [dt.text for dt in browser.find_elements(By.CSS_SELECTOR, "dl.py.method > dt")]
    assert any(m.startswith("random_raw(") for m in methods) and any(m.startswith("spawn(") for m in methods)
