#!/usr/bin/python3
# transparent_sprites.py QARCONV WORK_DIR ENGINE_PACKAGE_DIR PACKAGES_DIR
# Fighter frames and atlases of --format png stand on a transparent index 0:
# Pillow reads every frame and atlas of two fighters, with and without
# --opaque-sprites, and finds index 0 (in an atlas entries 0, 16, ..., 112)
# of alpha 0 and every other entry and pixel of its colour and full alpha;
# pngcheck passes every file; BMP output is the same with the option and
# without; list tells the PNG frames translucent as the files are. Then a
# game engine (Phaser, installed by npm into PACKAGES_DIR from the lock file
# beside its package.json, again only when the lock changes) loads an atlas and its map in headless Chromium and draws
# one frame over a magenta ground: where the frame holds index 0 the ground
# shows through, elsewhere the palette's colour; with --opaque-sprites the
# ground is covered.
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

from PIL import Image, ImageChops
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

JOBS = ["fighter:0-1"]
GROUND = (255, 0, 255)


def fail(message):
    sys.exit("transparent_sprites: " + message)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail("%s exited %d: %s%s" % (" ".join(command[:2]), result.returncode, result.stdout, result.stderr))
    return result.stdout


def files(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = path
    return found


def alphas(image):
    """The alpha of each palette entry, as PNG readers take a tRNS chunk."""
    entries = len(image.getpalette()) // 3
    told = image.info.get("transparency")
    if told is None:
        return [255] * entries
    if isinstance(told, int):
        return [0 if i == told else 255 for i in range(entries)]
    return [told[i] if i < len(told) else 255 for i in range(entries)]


def check_pair(name, clear_path, opaque_path, atlas):
    clear, opaque = Image.open(clear_path), Image.open(opaque_path)
    if clear.mode != "P" or opaque.mode != "P":
        fail("%s: not a palette picture (%s, %s)" % (name, clear.mode, opaque.mode))
    if clear.tobytes() != opaque.tobytes() or clear.getpalette() != opaque.getpalette():
        fail("%s: the option changed the indices or the colours" % name)
    if "transparency" in opaque.info:
        fail("%s: --opaque-sprites wrote a tRNS chunk" % name)
    want = [0 if (i % 16 == 0 and i < 128 if atlas else i == 0) else 255 for i in range(len(alphas(clear)))]
    if alphas(clear) != want:
        fail("%s: alphas %r" % (name, alphas(clear)))
    # Every pixel as a reader draws it: index 0 clear, every other one its colour at full alpha.
    indices = clear.tobytes()
    wanted = Image.frombytes("L", clear.size, indices).point([want[i] if i < len(want) else 255 for i in range(256)])
    drawn = clear.convert("RGBA")
    if drawn.getchannel("A").tobytes() != wanted.tobytes():
        fail("%s: the alpha of some pixel is not that of its index" % name)
    changed = ImageChops.difference(drawn.convert("RGB"), opaque.convert("RGB"))
    if ImageChops.multiply(changed, wanted.convert("RGB")).getbbox() is not None:
        fail("%s: some pixel of the figure changed its colour" % name)
    return indices.count(0) if not atlas else sum(1 for i in indices if i % 16 == 0)


def listed(qarconv, game, options):
    lines = run([qarconv, "list", "-q", "--game", game] + options + JOBS).splitlines()
    return {line["path"]: line for line in map(json.loads, lines) if "width" in line}


def check_files(qarconv, game, work):
    outs = {}
    for name, options in (("clear", ["--format", "png"]), ("opaque", ["--format", "png", "--opaque-sprites"]),
                          ("bmp", ["--format", "bmp"]), ("bmp-opaque", ["--format", "bmp", "--opaque-sprites"])):
        out = os.path.join(work, name)
        run([qarconv, "convert", "-q", "--sheets", "--game", game, "--out", out] + options + JOBS)
        outs[name] = files(out)
    clear, opaque = outs["clear"], outs["opaque"]
    if sorted(clear) != sorted(opaque):
        fail("the option changed which files are written")
    pictures = sorted(path for path in clear if path.endswith(".PNG"))
    cleared = 0
    for path in pictures:
        cleared += check_pair(path, clear[path], opaque[path], atlas="_" in path and len(path) == len("P00_A.PNG"))
    if cleared == 0:
        fail("no pixel of index 0 in %d pictures" % len(pictures))
    run(["pngcheck", "-q"] + [clear[path] for path in pictures])
    bmp, bmp_opaque = outs["bmp"], outs["bmp-opaque"]
    if sorted(bmp) != sorted(bmp_opaque) or any(open(bmp[p], "rb").read() != open(bmp_opaque[p], "rb").read()
                                                for p in bmp):
        fail("BMP output changes with --opaque-sprites")
    # The listing tells what the files hold.
    for options, translucent in ((["--format", "png", "--sheets"], True),
                                 (["--format", "png", "--sheets", "--opaque-sprites"], False),
                                 (["--format", "bmp"], False)):
        told = listed(qarconv, game, options)
        wrong = [path for path, line in told.items() if line["translucent"] != translucent]
        if not told or wrong:
            fail("list %s: %d of %d pictures not translucent=%s" % (" ".join(options), len(wrong), len(told),
                                                                    translucent))
    print("transparent_sprites: %d pictures, %d pixels of index 0 clear, BMP and the listing as they should be"
          % (len(pictures), cleared))


def pick(atlas_path, map_path):
    """A frame, a pixel of index 0 inside its box and one of its figure."""
    atlas = Image.open(atlas_path)
    width = atlas.size[0]
    indices = atlas.tobytes()
    palette = atlas.getpalette()
    for name, frame in json.load(open(map_path))["frames"].items():
        box, inside = frame["frame"], frame["spriteSourceSize"]
        clear = ink = None
        for y in range(box["h"]):
            for x in range(box["w"]):
                index = indices[(box["y"] + y) * width + box["x"] + x]
                place = (inside["x"] + x, inside["y"] + y)
                if index % 16 == 0 and clear is None:
                    clear = place
                if index % 16 != 0 and ink is None:
                    ink = place + (tuple(palette[3 * index:3 * index + 3]),)
        if clear and ink:
            ground = indices[(box["y"] + clear[1] - inside["y"]) * width + box["x"] + clear[0] - inside["x"]]
            return name, frame["sourceSize"], clear, ink, tuple(palette[3 * ground:3 * ground + 3])
    fail("%s: no frame with both index 0 and a figure in its box" % map_path)


PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><script src="phaser.min.js"></script></head>
<body><script>
window.drawn = null;
var size = %(size)s;
new Phaser.Game({type: Phaser.CANVAS, width: size.w, height: size.h, backgroundColor: '#ff00ff',
  render: {pixelArt: true}, banner: false, audio: {noAudio: true},
  scene: {
    preload: function () { this.load.atlas('sheet', '%(atlas)s', '%(map)s'); },
    create: function () {
      this.add.image(0, 0, 'sheet', '%(frame)s').setOrigin(0, 0);
      var game = this.game;
      game.events.once('postrender', function () {
        var context = game.canvas.getContext('2d');
        window.drawn = %(places)s.map(function (p) { return Array.from(context.getImageData(p[0], p[1], 1, 1).data); });
      });
    }
  }});
</script></body></html>
"""


def install_engine(package_dir, packages):
    lock = open(os.path.join(package_dir, "package-lock.json"), "rb").read()
    installed = os.path.join(packages, "package-lock.json")
    engine = os.path.join(packages, "node_modules", "phaser", "dist", "phaser.min.js")
    if not (os.path.exists(engine) and os.path.exists(installed) and open(installed, "rb").read() == lock):
        shutil.rmtree(packages, ignore_errors=True)
        os.makedirs(packages)
        for name in ("package.json", "package-lock.json"):
            shutil.copy(os.path.join(package_dir, name), packages)
        shutil.which("npm") or fail("npm is missing (scripts/install-deps.sh)")
        run(["npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund", "--loglevel=error"], cwd=packages)
    return engine


def check_engine(work, engine_script):
    shutil.copy(engine_script, os.path.join(work, "phaser.min.js"))

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=work))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or fail("chromium is missing (scripts/install-deps.sh)")
    profile = tempfile.mkdtemp(prefix="qar-chromium-")
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")), options=options)
    try:
        for run_name, ground_shows in (("clear", True), ("opaque", False)):
            folder = os.path.join(work, run_name)
            atlas, map_ = os.path.join(folder, "P00_A.PNG"), os.path.join(folder, "P00_A.json")
            frame, size, clear, ink, entry0 = pick(atlas, map_)
            page = os.path.join(work, "engine-%s.html" % run_name)
            with open(page, "w") as out:
                out.write(PAGE % {"size": json.dumps(size), "atlas": run_name + "/P00_A.PNG",
                                  "map": run_name + "/P00_A.json", "frame": frame,
                                  "places": json.dumps([clear, ink[:2]])})
            browser.get("http://127.0.0.1:%d/%s" % (server.server_address[1], os.path.basename(page)))
            browser.set_script_timeout(20)
            drawn = browser.execute_async_script(
                "var done = arguments[0];"
                "(function wait() { if (window.drawn) done(window.drawn); else setTimeout(wait, 10); })();")
            want_clear = list(GROUND if ground_shows else entry0) + [255]
            if drawn[0] != want_clear:
                fail("%s: %s at %r, index 0, is drawn %r, not %r" % (run_name, frame, clear, drawn[0], want_clear))
            if drawn[1] != list(ink[2]) + [255]:
                fail("%s: %s at %r is drawn %r, not its colour %r" % (run_name, frame, ink[:2], drawn[1], ink[2]))
            print("transparent_sprites: Phaser draws %s of %s: index 0 at %r %s" % (
                frame, run_name, clear, "shows the ground" if ground_shows else "covers it"))
    finally:
        browser.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    qarconv, work, package_dir = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game = run([qarconv, "sample-disc", os.path.join(work, "disc")]).strip().splitlines()[-1]
    check_files(qarconv, game, work)
    check_engine(work, install_engine(package_dir, os.path.abspath(sys.argv[4])))


if __name__ == "__main__":
    main()
