#!/usr/bin/python3
# catalogue_browser.py QARCONV WORK_DIR [SCREENSHOT.png]
# The catalogue page in a real browser (headless Chromium driven through
# Selenium): a run of one fighter, the gallery and the voice archive is listed
# and converted with --catalogue, and the page must hold one entry per
# listing line in order with the same path and figures, every picture must
# decode at the listing's size, every sound last its samples over its rate,
# both filters must show exactly the matching entries, and the browser must
# log no error and ask for nothing outside the output folder.
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

JOBS = ["fighter:3", "gallery", "voice"]
FILTERS = [("gallery", ""), ("", "a00"), ("fighter:3", "_b0")]


def fail(message):
    sys.exit("catalogue_browser: " + message)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail("%s exited %d: %s" % (command[1], result.returncode, result.stderr))
    return result.stdout


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or fail("chromium is missing (scripts/install-deps.sh)")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--autoplay-policy=no-user-gesture-required", "--window-size=1280,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = shutil.which("chromedriver") or fail("chromedriver is missing (scripts/install-deps.sh)")
    return webdriver.Chrome(service=Service(executable_path=driver), options=options)


# Every entry as the page shows it: its job, its link and its caption's lines
# (from the markup: innerText is empty for groups the browser has not drawn).
ENTRIES = """
function lines(caption) {
  return caption.innerHTML.split('<br>').map(function (html) {
    var part = document.createElement('div');
    part.innerHTML = html;
    return part.textContent;
  });
}
return Array.from(document.querySelectorAll('figure')).map(function (f) {
  return {job: f.getAttribute('data-job'), href: f.querySelector('a').getAttribute('href'),
          sound: f.classList.contains('sound'), checker: f.classList.contains('checker'),
          caption: lines(f.querySelector('figcaption'))};
});"""

# Every picture decoded and every sound's metadata loaded, all at once.
MEDIA = """
var done = arguments[arguments.length - 1];
var work = Array.from(document.querySelectorAll('figure')).map(function (f) {
  var url = f.querySelector('a').href;
  if (f.classList.contains('sound')) {
    return new Promise(function (resolve) {
      var audio = new Audio();
      audio.preload = 'metadata';
      audio.onloadedmetadata = function () { resolve({duration: audio.duration}); };
      audio.onerror = function () { resolve({error: url}); };
      audio.src = url;
    });
  }
  if (!f.querySelector('img')) return Promise.resolve({empty: true});
  var image = new Image();
  image.src = url;
  return image.decode().then(function () { return {width: image.naturalWidth, height: image.naturalHeight}; },
                             function () { return {error: url}; });
});
Promise.all(work).then(done);"""

# The links shown after each filter of the table is set.
FILTERED = """
var job = document.getElementById('job'), name = document.getElementById('name');
return arguments[0].map(function (filter) {
  job.value = filter[0];
  job.dispatchEvent(new Event('change'));
  name.value = filter[1];
  name.dispatchEvent(new Event('input'));
  return Array.from(document.querySelectorAll('figure')).filter(function (f) {
    return f.offsetParent !== null;
  }).map(function (f) { return f.querySelector('a').getAttribute('href'); });
});"""


def expected_caption(line):
    if "channels" in line:
        plural = lambda n, noun: "%d %s%s" % (n, noun, "" if n == 1 else "s")
        figures = "%s, %d Hz, %.3f s (%s)" % (plural(line["channels"], "channel"), line["rate"],
                                             line["samples"] / line["rate"], plural(line["samples"], "sample"))
        if line.get("loop_start") is not None:
            figures += ", loop %d\u2013%d" % (line["loop_start"], line["loop_end"])
    else:
        figures = "%d \u00d7 %d, %d bits" % (line["width"], line["height"], line["bits"])
        if line["translucent"]:
            figures += ", translucent"
    return [line["file"], figures, line["source"], "%d bytes" % line["bytes"]]


def check_run(browser, qarconv, game, out, options):
    listing = [json.loads(text) for text in run([qarconv, "list", "--game", game, "--out", out] + options + JOBS).splitlines()]
    run([qarconv, "convert", "-q", "--catalogue", "--game", game, "--out", out] + options + JOBS)
    # The listing's sizes, PNG files' too, are those of the files on disk.
    for line in listing:
        size = os.path.getsize(os.path.join(out, line["path"]))
        if line["bytes"] != size:
            fail("%s: listed %d bytes, %d on disk" % (line["path"], line["bytes"], size))
    # The listing tells each write; the page each file on disk, at its last write.
    last = {line["path"]: at for at, line in enumerate(listing)}
    listing = [line for at, line in enumerate(listing) if last[line["path"]] == at]

    page = os.path.join(out, "index.html")
    browser.get("file://" + urllib.parse.quote(page))
    entries = browser.execute_script(ENTRIES)
    if len(entries) != len(listing):
        fail("%s: %d entries for %d files" % (page, len(entries), len(listing)))
    for entry, line in zip(entries, listing):
        want = expected_caption(line)
        got = [urllib.parse.unquote(entry["href"]), entry["job"]] + entry["caption"]
        if got != [line["path"], line["job"]] + want:
            fail("entry %s shows %r, the listing %r" % (line["path"], got, [line["path"], line["job"]] + want))
        if not entry["sound"] and entry["checker"] != line["translucent"]:
            fail("%s: checkerboard %s" % (line["path"], entry["checker"]))

    browser.set_script_timeout(60)
    media = browser.execute_async_script(MEDIA)
    for result, line in zip(media, listing):
        if "error" in result:
            fail("%s does not load in the browser" % line["path"])
        if "duration" in result:
            if abs(result["duration"] - line["samples"] / line["rate"]) > 1e-3:
                fail("%s lasts %f s, %d samples at %d Hz" % (line["path"], result["duration"], line["samples"],
                                                             line["rate"]))
        elif "empty" in result:
            if line["width"] * line["height"] != 0:
                fail("%s shows no picture" % line["path"])
        elif (result["width"], result["height"]) != (line["width"], line["height"]):
            fail("%s decodes at %dx%d, listed %dx%d" % (line["path"], result["width"], result["height"],
                                                        line["width"], line["height"]))

    shown = browser.execute_script(FILTERED, FILTERS)
    for (job, text), links in zip(FILTERS, shown):
        want = [line["path"] for line in listing
                if (not job or line["job"] == job) and text.lower() in line["file"].lower()]
        if [urllib.parse.unquote(link) for link in links] != want or not want:
            fail("filter %r shows %d entries, %d match" % ((job, text), len(links), len(want)))
    return len(listing)


def check_logs(browser, outs):
    errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    if errors:
        fail("console errors: %r" % errors)
    folders = ["file://" + urllib.parse.quote(out) + "/" for out in outs]
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] != "Network.requestWillBeSent":
            continue
        # The browser's own start page asks for its parts before ours opens.
        if not message["params"].get("documentURL", "").startswith("file://"):
            continue
        url = message["params"]["request"]["url"]
        # The audio player draws its own icons from data: URLs.
        if url.startswith("data:"):
            continue
        if not any(url.startswith(folder) for folder in folders):
            fail("the page asked for %s" % url)


def main():
    qarconv, work = sys.argv[1], os.path.abspath(sys.argv[2])
    screenshot = sys.argv[3] if len(sys.argv) > 3 else None
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game = run([qarconv, "sample-disc", os.path.join(work, "disc")]).strip()
    runs = [("bmp-flat", ["--format", "bmp", "--layout", "flat"]),
            ("png-tree", ["--format", "png", "--layout", "tree", "--jobs", "3"])]
    profile = tempfile.mkdtemp(prefix="qar-chromium-")
    browser = start_browser(profile)
    try:
        outs = []
        for name, options in runs:
            out = os.path.join(work, name)
            outs.append(out)
            count = check_run(browser, qarconv, game, out, options)
            print("catalogue_browser: %s: %d entries match the listing" % (name, count))
        check_logs(browser, outs)
        if screenshot:
            # A name that each job has: pictures of all three and a player.
            browser.execute_script("document.getElementById('job').value='';"
                                   "document.getElementById('name').value='0_';"
                                   "document.getElementById('name').dispatchEvent(new Event('input'));"
                                   "window.scrollTo(0, 0);")
            browser.execute_async_script("var done = arguments[0];"
                                         "Promise.all(Array.from(document.images).filter(function (i) {"
                                         "  return i.src && i.offsetParent !== null; }).map(function (i) {"
                                         "  return i.decode().catch(function () {}); })).then(done);")
            browser.save_screenshot(screenshot)
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
