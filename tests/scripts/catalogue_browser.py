#!/usr/bin/python3
# catalogue_browser.py QARCONV WORK_DIR [SCREENSHOT.png]
# The catalogue page in a real browser (headless Chromium driven through
# Selenium): a run of one fighter, the gallery and the voice archive is listed
# and converted with --catalogue, and the page must hold one entry per
# listing line in order with the same path and figures, the header must count
# pictures, sounds and other files apart, every picture must decode at the
# listing's size, every sound last its samples over its rate, every map show
# its atlas and its count of frames, both filters must show exactly the
# matching entries and each group count them ("3 of 177 files"), a filter
# that matches nothing must say so, the loop button of a looped sound must
# play it from the start and go back to the loop's start at its end, and the
# browser must log no error and ask for nothing outside the output folder.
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
FILTERS = [("gallery", ""), ("", "a00"), ("fighter:3", "_b0"), ("voice", "a00")]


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
  var image = f.querySelector('img');
  return {job: f.getAttribute('data-job'), href: f.querySelector('a').getAttribute('href'),
          sound: f.classList.contains('sound'), file: f.classList.contains('file'),
          checker: f.classList.contains('checker'), wave: f.querySelectorAll('svg.wave path').length,
          image: image && (image.getAttribute('src') || image.getAttribute('data-src')),
          loop: f.querySelector('button.loop') !== null, caption: lines(f.querySelector('figcaption'))};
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
  // A map's thumbnail is its atlas.
  var thumbnail = f.querySelector('img');
  image.src = f.classList.contains('file') ? thumbnail.getAttribute('src') || thumbnail.getAttribute('data-src') : url;
  return image.decode().then(function () { return {width: image.naturalWidth, height: image.naturalHeight}; },
                             function () { return {error: url}; });
});
Promise.all(work).then(done);"""

# After each filter of the table is set: the links shown, each group shown
# with its count and the figures it shows and holds, and the notice of no match.
FILTERED = """
var job = document.getElementById('job'), name = document.getElementById('name');
return arguments[0].map(function (filter) {
  job.value = filter[0];
  job.dispatchEvent(new Event('change'));
  name.value = filter[1];
  name.dispatchEvent(new Event('input'));
  var visible = function (e) { return e.offsetParent !== null; };
  return {
    links: Array.from(document.querySelectorAll('figure')).filter(visible).map(function (f) {
      return f.querySelector('a').getAttribute('href'); }),
    groups: Array.from(document.querySelectorAll('section')).filter(visible).map(function (section) {
      var figures = Array.from(section.querySelectorAll('figure'));
      return [section.querySelector('h2 small').textContent, figures.filter(visible).length, figures.length]; }),
    none: visible(document.getElementById('none'))
  };
});"""

# The loop button of the first looped sound pressed, and where the player is
# every few milliseconds for as long as the sound and two more turns of its
# loop take; then pressed again.
LOOPED = """
var done = arguments[arguments.length - 1];
var figure = Array.from(document.querySelectorAll('figure.sound')).find(function (f) {
  return f.querySelector('button.loop'); });
var button = figure.querySelector('button.loop'), audio = figure.querySelector('audio');
var start = parseFloat(button.getAttribute('data-start')), end = parseFloat(button.getAttribute('data-end'));
var times = [];
audio.currentTime = 0.3;
button.click();
var began = performance.now();
var timer = setInterval(function () {
  times.push(audio.currentTime);
  if (performance.now() - began < 1000 * (end + 2 * (end - start) + 0.5)) return;
  clearInterval(timer);
  var playing = !audio.paused;
  button.click();
  done({start: start, end: end, times: times, playing: playing, stopped: audio.paused,
        name: figure.querySelector('.name').textContent});
}, 5);"""


def expected_caption(line):
    if "channels" in line:
        plural = lambda n, noun: "%d %s%s" % (n, noun, "" if n == 1 else "s")
        figures = "%s, %d Hz, %.3f s (%s)" % (plural(line["channels"], "channel"), line["rate"],
                                             line["samples"] / line["rate"], plural(line["samples"], "sample"))
        if line.get("loop_start") is not None:
            figures += ", loop %d\u2013%d" % (line["loop_start"], line["loop_end"])
    elif "width" in line:
        # The listing tells the BMP form's bits; a true-colour PNG holds alpha as well.
        bits = 32 if line["bits"] == 24 and line["file"].endswith(".PNG") else line["bits"]
        figures = "%d \u00d7 %d, %d bits" % (line["width"], line["height"], bits)
        if line["translucent"]:
            figures += ", translucent"
    else:
        frames = len(json.load(open(line["map"]))["frames"])
        figures = "map of %d frame%s in %s" % (frames, "" if frames == 1 else "s", line["atlas"])
    return [line["file"], figures, line["source"], "%d bytes" % line["bytes"]]


def plural(count, noun):
    return "%d %s%s" % (count, noun, "" if count == 1 else "s")


def check_loop(browser):
    played = browser.execute_async_script(LOOPED)
    start, end, times = played["start"], played["end"], played["times"]
    where = "%s, loop %.3f-%.3f s" % (played["name"], start, end)
    if not times or times[0] > 0.1:
        fail("%s: the loop button does not play from the start (%r)" % (where, times[:3]))
    back = [(a, b) for a, b in zip(times, times[1:]) if b < a]
    if len(back) < 2:
        fail("%s: the player never went back twice (%d times seen, last %.3f)" % (where, len(times), times[-1]))
    for before, after in back:
        if abs(before - end) > 0.05 or abs(after - start) > 0.05:
            fail("%s: went back from %.3f to %.3f" % (where, before, after))
    if not played["playing"] or not played["stopped"]:
        fail("%s: playing %s after its loops, stopped %s by the button" % (where, played["playing"],
                                                                          played["stopped"]))
    return len(back)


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
    for line in listing:
        if line["path"].endswith(".json"):
            line["map"] = os.path.join(out, line["path"])
            line["atlas"] = os.path.basename(line["path"])[:-len(".json")] + ".PNG"

    page = os.path.join(out, "index.html")
    browser.get("file://" + urllib.parse.quote(page))
    pictures = sum(1 for line in listing if "width" in line)
    sounds = sum(1 for line in listing if "channels" in line)
    want = "%s: %s, %s, %s" % (plural(len(listing), "file"), plural(pictures, "picture"), plural(sounds, "sound"),
                               plural(len(listing) - pictures - sounds, "other file"))
    counts = browser.find_element("id", "counts").text
    if counts != want:
        fail("%s: the header tells %r, the listing %r" % (page, counts, want))
    entries = browser.execute_script(ENTRIES)
    if len(entries) != len(listing):
        fail("%s: %d entries for %d files" % (page, len(entries), len(listing)))
    for entry, line in zip(entries, listing):
        want = expected_caption(line)
        got = [urllib.parse.unquote(entry["href"]), entry["job"]] + entry["caption"]
        if got != [line["path"], line["job"]] + want:
            fail("entry %s shows %r, the listing %r" % (line["path"], got, [line["path"], line["job"]] + want))
        if "width" in line and entry["checker"] != line["translucent"]:
            fail("%s: checkerboard %s" % (line["path"], entry["checker"]))
        if entry["sound"] and (entry["wave"] != 1 or entry["loop"] != (line["loop_start"] is not None)):
            fail("%s: %d waveforms, loop button %s" % (line["path"], entry["wave"], entry["loop"]))
        if entry["file"] and urllib.parse.unquote(entry["image"] or "") != os.path.dirname(line["path"]) + \
                ("/" if os.path.dirname(line["path"]) else "") + line["atlas"]:
            fail("%s: shows %r, not its atlas" % (line["path"], entry["image"]))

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
        elif "map" in line:
            atlas = next(l for l in listing if l["path"] == line["path"][:-len(".json")] + ".PNG")
            if (result["width"], result["height"]) != (atlas["width"], atlas["height"]):
                fail("%s shows an atlas of %dx%d" % (line["path"], result["width"], result["height"]))
        elif (result["width"], result["height"]) != (line["width"], line["height"]):
            fail("%s decodes at %dx%d, listed %dx%d" % (line["path"], result["width"], result["height"],
                                                        line["width"], line["height"]))

    shown = browser.execute_script(FILTERED, FILTERS + [("", "no such file")])
    for (job, text), seen in zip(FILTERS + [("", "no such file")], shown):
        want = [line["path"] for line in listing
                if (not job or line["job"] == job) and text.lower() in line["file"].lower()]
        if [urllib.parse.unquote(link) for link in seen["links"]] != want:
            fail("filter %r shows %d entries, %d match" % ((job, text), len(seen["links"]), len(want)))
        if seen["none"] != (not want):
            fail("filter %r: %d entries, the notice of no match %s" % ((job, text), len(want), seen["none"]))
        for told, visible, held in seen["groups"]:
            if told != (plural(held, "file") if visible == held else "%d of %s" % (visible, plural(held, "file"))):
                fail("filter %r: a group of %d showing %d tells %r" % ((job, text), held, visible, told))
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
            ("png-tree", ["--format", "png", "--layout", "tree", "--jobs", "3", "--sheets"])]
    profile = tempfile.mkdtemp(prefix="qar-chromium-")
    browser = start_browser(profile)
    try:
        outs = []
        for name, options in runs:
            out = os.path.join(work, name)
            outs.append(out)
            count = check_run(browser, qarconv, game, out, options)
            print("catalogue_browser: %s: %d entries match the listing" % (name, count))
        print("catalogue_browser: the loop button went back %d times" % check_loop(browser))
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
