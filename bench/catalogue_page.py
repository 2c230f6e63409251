#!/usr/bin/python3
# catalogue_page.py [QARCONV] [WORK_DIR]
# The catalogue page of the whole sample disc (convert --catalogue all, BMP
# and PNG, flat and tree) in headless Chromium: the page's size, when its
# parsing is done and its filters work (DOMContentLoaded), and when every
# thumbnail of the first screen has been decoded, each the median of five
# fresh loads, in milliseconds from the start of navigation.
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

LOADS = 5

# Installed into every page before it loads: from its parsing on, each frame
# looks whether every thumbnail of the first screen is decoded, and keeps the
# time (milliseconds from navigation start) it first is.
WATCH = """
(function () {
  function look() {
    if (document.readyState !== 'loading') {
      // Only the first hundred: asking where every image lies would lay out
      // the whole page, which the page itself never does.
      var images = Array.prototype.slice.call(document.images, 0, 100).filter(function (image) {
        return image.getBoundingClientRect().top < window.innerHeight;
      });
      if (images.length > 0 && images.every(function (image) { return image.complete && image.naturalWidth > 0; })) {
        var navigation = performance.getEntriesByType('navigation')[0];
        window.qarFirstScreen = {thumbnails: performance.now(), images: images.length,
                                 parsed: navigation.domContentLoadedEventEnd};
        return;
      }
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})();
"""


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,900", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.page_load_strategy = "none"
    return webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")), options=options)


def measure(driver, page):
    url = "file://" + urllib.parse.quote(page)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    results = []
    for _ in range(LOADS):
        driver.get("about:blank")
        driver.execute_cdp_cmd("Network.clearBrowserCache", {})
        driver.get(url)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            result = driver.execute_script("return window.qarFirstScreen || null;")
            if result:
                results.append(result)
                break
            time.sleep(0.05)
        else:
            sys.exit("catalogue_page: the first thumbnails of %s never came" % page)
    return (statistics.median(r["parsed"] for r in results), statistics.median(r["thumbnails"] for r in results),
            results[0]["images"])


def main():
    qarconv = sys.argv[1] if len(sys.argv) > 1 else "build/native/qarconv"
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="qar-catalogue-"))
    os.makedirs(work, exist_ok=True)
    game = subprocess.run([qarconv, "sample-disc", os.path.join(work, "disc")], check=True, capture_output=True,
                          text=True).stdout.strip()
    profile = tempfile.mkdtemp(prefix="qar-chromium-")
    driver = browser(profile)
    try:
        print("| run | files | page bytes | parsed, filters ready (ms) | first screen of thumbnails (ms) |")
        print("|---|---|---|---|---|")
        for picture_format in ("bmp", "png"):
            for layout in ("flat", "tree"):
                out = os.path.join(work, "%s-%s" % (picture_format, layout))
                shutil.rmtree(out, ignore_errors=True)
                subprocess.run([qarconv, "convert", "-q", "--catalogue", "--format", picture_format, "--layout",
                                layout, "--game", game, "--out", out, "all"], check=True)
                page = os.path.join(out, "index.html")
                with open(page, encoding="utf-8") as text:
                    files = text.read().count("<figure")
                parsed, thumbnails, images = measure(driver, page)
                print("| %s %s | %d | %d | %.0f | %.0f (%d thumbnails) |" % (
                    picture_format, layout, files, os.path.getsize(page), parsed, thumbnails, images))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
