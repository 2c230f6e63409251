/*
 * Builds one HTML string from the records of a run and measures the waveforms its sounds are drawn
 * with. AddCatalogueEntry collects the records and marks those a later file replaced;
 * CataloguePage walks the remaining ones in order, opens a section per group and hands each entry
 * to AppendPicture, AppendSound or AppendFile. Each of these opens a figure that AppendCaption
 * closes. ReadWaveform fills an entry from its WAV file and has to run before the entry is added,
 * because the catalogue stores its own copy. The script at the page's end works on the ids,
 * classes and data attributes that these functions write, so both sides change together.
 */
#include "output/catalogue_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/byte_reader.h"
#include "platform/file.h"

namespace qar {
namespace {

constexpr int kMaxMagnification = 4;
// The thumbnails that load with the page, more than a first screen holds.
// Every later one is named in data-src and loaded by the page's script when
// its group comes near the screen: six thousand images that the browser
// would each watch and fetch itself hold up the first screen by seconds.
constexpr std::size_t kEagerThumbnails = 48;

// Everything the page needs travels inside it: the pictures and sounds are
// the run's own files beside it, so the page opens from the disk with no
// request anywhere else. Pixel art is scaled without smoothing; translucent
// pictures sit on a checkerboard. A whole disc is some 6,000 entries: the
// groups off the screen are neither laid out nor drawn until they come near
// it, and their thumbnails load only then.
constexpr char kHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>qarconv catalogue</title>
<style>
body{margin:0;font:13px/1.35 system-ui,sans-serif;background:#f4f4f2;color:#222}
header{position:sticky;top:0;z-index:1;background:#263238;color:#eee;padding:8px 14px;display:flex;flex-wrap:wrap;gap:6px 18px;align-items:center}
header h1{font-size:16px;margin:0}
header input,header select{font:inherit}
main{padding:4px 14px 40px}
section{content-visibility:auto;contain-intrinsic-size:auto 900px}
h2{font-size:14px;margin:18px 0 6px;border-bottom:1px solid #bbb}
h2 small{font-weight:normal;color:#666;margin-left:8px}
.grid{display:flex;flex-wrap:wrap;gap:8px}
figure{margin:0;background:#fff;border:1px solid #ddd;padding:5px;width:172px;display:flex;flex-direction:column;gap:3px}
figure>a{display:flex;align-items:center;justify-content:center;height:128px;text-decoration:none;color:#888}
figure img{image-rendering:pixelated;image-rendering:crisp-edges}
.checker img{background:repeating-conic-gradient(#c8c8c8 0 25%,#fff 0 50%) 0 0/12px 12px}
figure.sound{width:300px}
figure.sound audio{width:100%}
.wave{display:block;width:100%;height:40px;background:#f0f3f6}
.wave path{fill:none;stroke:#2d5d8a;stroke-width:1;vector-effect:non-scaling-stroke}
.wave rect{fill:#ffe08a}
button.loop{font:inherit;align-self:flex-start}
button.loop.on{background:#2d5d8a;color:#fff}
#none{font-size:15px;color:#555;margin:24px 0}
figcaption{font-size:11px;color:#555;overflow-wrap:anywhere}
figcaption .name{font-weight:600;color:#111}
.mark{background:#ffe08a;padding:0 3px;border-radius:2px}
[hidden]{display:none!important}
</style>
</head>
<body>
)";

// Runs after the markup it looks up, so it needs no load event. It depends on the ids job, name,
// shown and none, on data-job and .name in each figure, on the small element in each h2, and on
// data-src, data-start and data-end. Its counted() words a group's count as Counted does, so
// clearing a filter brings back the text the page was written with.
constexpr char kScript[] = R"(<script>
(function () {
  var job = document.getElementById('job');
  var name = document.getElementById('name');
  var shown = document.getElementById('shown');
  var none = document.getElementById('none');
  var total = document.getElementsByTagName('figure').length;
  var groups = null;
  function counted(count, of) {
    return (count === of ? '' : count + ' of ') + of + (of === 1 ? ' file' : ' files');
  }
  // The entries are gathered at the first use of a filter, not while the
  // page opens.
  function gather() {
    groups = Array.prototype.map.call(document.querySelectorAll('section'), function (section) {
      var figures = Array.prototype.map.call(section.querySelectorAll('figure'), function (figure) {
        return {figure: figure, job: figure.getAttribute('data-job'),
                name: figure.querySelector('.name').textContent.toLowerCase()};
      });
      return {section: section, count: section.querySelector('h2 small'), figures: figures};
    });
  }
  function apply() {
    if (groups === null) gather();
    var wanted = job.value;
    var text = name.value.trim().toLowerCase();
    var count = 0;
    groups.forEach(function (group) {
      var inGroup = 0;
      group.figures.forEach(function (entry) {
        var match = (wanted === '' || entry.job === wanted) && (text === '' || entry.name.indexOf(text) >= 0);
        entry.figure.hidden = !match;
        if (match) ++inGroup;
      });
      group.section.hidden = inGroup === 0;
      group.count.textContent = counted(inGroup, group.figures.length);
      count += inGroup;
    });
    shown.textContent = count + ' of ' + total + ' files shown';
    none.hidden = count > 0;
  }
  // Thumbnails of a group load once it comes within a screen or two.
  function show(section) {
    Array.prototype.forEach.call(section.querySelectorAll('img[data-src]'), function (image) {
      image.src = image.getAttribute('data-src');
      image.removeAttribute('data-src');
    });
  }
  var sections = document.querySelectorAll('section');
  if ('IntersectionObserver' in window) {
    var watch = new IntersectionObserver(function (seen) {
      seen.forEach(function (entry) {
        if (!entry.isIntersecting) return;
        show(entry.target);
        watch.unobserve(entry.target);
      });
    }, {rootMargin: '1500px 0px'});
    Array.prototype.forEach.call(sections, function (section) { watch.observe(section); });
  } else {
    Array.prototype.forEach.call(sections, show);
  }
  // A loop button plays its sound from the start and, each time the sound
  // reaches the loop's end, goes back to the loop's start, until the sound
  // is paused or the button pressed again.
  function loop(button) {
    var audio = button.parentNode.querySelector('audio');
    var start = parseFloat(button.getAttribute('data-start'));
    var end = parseFloat(button.getAttribute('data-end'));
    var on = false;
    function watch() {
      if (!on) return;
      if (audio.currentTime >= end) audio.currentTime = start;
      requestAnimationFrame(watch);
    }
    function stop() {
      on = false;
      button.classList.remove('on');
    }
    audio.addEventListener('ended', function () {
      if (!on) return;
      audio.currentTime = start;
      audio.play();
    });
    audio.addEventListener('pause', function () { if (on && !audio.ended) stop(); });
    button.addEventListener('click', function () {
      if (on) {
        stop();
        audio.pause();
        return;
      }
      on = true;
      button.classList.add('on');
      audio.currentTime = 0;
      audio.play();
      requestAnimationFrame(watch);
    });
  }
  Array.prototype.forEach.call(document.querySelectorAll('button.loop'), loop);
  job.addEventListener('change', apply);
  name.addEventListener('input', apply);
  shown.textContent = total + ' of ' + total + ' files shown';
})();
</script>
</body>
</html>
)";

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// Forms the plural by adding an s, so the noun has to be one that allows it: 1 gives "1 sample", 0
// gives "0 samples".
std::string Counted(std::uint64_t count, const char* noun) {
    return Number(count) + " " + noun + (count == 1 ? "" : "s");
}

// Looks for '/' alone, the separator that catalogue paths use; a path without one is returned
// whole.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A duration in seconds with three decimals, as the player shows it to the
// millisecond.
std::string Seconds(std::uint64_t samples, std::uint32_t rate) {
    // The division below is done in double, where a rate of 0 would print inf or nan instead of
    // failing.
    if (rate == 0) return "0.000 s";
    char text[40];
    // 22050 samples at 44100 Hz give "0.500 s". The largest 64-bit count at a rate of 1 takes 26
    // characters, so the buffer holds any result.
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / rate);
    return text;
}

// Where a new group begins: at a change of job, and for the other screens at
// a change of their game file as well.
bool SameGroup(const CatalogueEntry& a, const CatalogueEntry& b) {
    // An equality test on job and perhaps source, so comparing with a group's first entry is as
    // good as comparing with its latest one.
    return a.job == b.job && (a.job != "other" || a.source == b.source);
}

// Returns plain text; the caller escapes it for HTML.
std::string GroupTitle(const CatalogueEntry& first) {
    return first.job == "other" ? first.job + ": " + first.source : first.job;
}

// Expects a figure element left open by the caller and closes it. `figures` goes in as ready HTML,
// since it may hold a mark span, so callers escape any name they put there. The name span is the
// text that the page's name filter searches.
void AppendCaption(std::string& page, const CatalogueEntry& entry, const std::string& figures) {
    page += "<figcaption><span class=\"name\">";
    page += EscapeHtml(FileNameOf(entry.path));
    page += "</span><br>";
    page += figures;
    page += "<br>";
    page += EscapeHtml(entry.source);
    page += "<br>";
    page += Number(entry.bytes);
    page += " bytes</figcaption></figure>\n";
}

// `url` goes into attributes unchanged, so it has to arrive percent-encoded and HTML-escaped, as
// CataloguePage prepares it.
void AppendPicture(std::string& page, const CatalogueEntry& entry, const std::string& url, bool eager) {
    page +=
        entry.translucent ? "<figure class=\"picture checker\" data-job=\"" : "<figure class=\"picture\" data-job=\"";
    page += EscapeHtml(entry.job);
    page += "\"><a href=\"";
    page += url;
    page += "\">";
    if (entry.width > 0 && entry.height > 0) {
        const ThumbnailSize shown = ThumbnailOf(entry.width, entry.height);
        // An img without src fetches nothing; the script's show() later moves data-src into src.
        // An eager image has its src from the start and does not wait for the script.
        page += eager ? "<img src=\"" : "<img decoding=\"async\" data-src=\"";
        page += url;
        // The stated size reserves the thumbnail's place, so the layout does not shift when a late
        // image arrives.
        page += "\" width=\"" + Number(static_cast<std::uint64_t>(shown.width)) + "\" height=\"" +
                Number(static_cast<std::uint64_t>(shown.height)) + "\" alt=\"\">";
    } else {
        // A picture without pixels has nothing a browser could show.
        page += "empty";
    }
    page += "</a>";
    // The two escaped bytes are the UTF-8 multiplication sign, which matches the charset the
    // page's head declares.
    std::string figures = Number(static_cast<std::uint64_t>(entry.width)) + " \xC3\x97 " +
                          Number(static_cast<std::uint64_t>(entry.height)) + ", " +
                          Number(static_cast<std::uint64_t>(entry.bits)) + " bits";
    if (entry.translucent) figures += ", <span class=\"mark\">translucent</span>";
    AppendCaption(page, entry, figures);
}

// Seconds as the player counts them, to the microsecond.
std::string Moment(std::uint64_t samples, std::uint32_t rate) {
    // The script reads this text with parseFloat, so it carries no unit. Six decimals tell
    // neighbouring samples apart: at 44100 Hz they lie about 0.000023 s apart.
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", rate == 0 ? 0.0 : static_cast<double>(samples) / rate);
    return text;
}

// The waveform as one path of vertical strokes, the loop behind it.
void AppendWaveform(std::string& page, const CatalogueEntry& entry) {
    // Both vectors are read with the same index below, so unequal lengths are refused as well as
    // empty ones. The sound then keeps its player and caption without a drawing.
    if (entry.waveTop.empty() || entry.waveTop.size() != entry.waveBottom.size()) return;
    const auto columns = static_cast<std::uint64_t>(entry.waveTop.size());
    // One viewBox unit is one column. Without a kept aspect ratio the drawing stretches to
    // whatever width the style gives it.
    page += "<svg class=\"wave\" viewBox=\"0 0 " + Number(columns) + " " + Number(kWaveHeight) +
            "\" preserveAspectRatio=\"none\" aria-hidden=\"true\">";
    if (entry.loops && entry.samples > 0) {
        // Scales sample positions to columns, rounding down. With 280 columns and 28000 samples, a
        // loop from 7000 to 13999 gives first 70 and last 14000 * 280 / 28000 = 140, a rectangle
        // 70 wide.
        const std::uint64_t first = entry.loopStart * columns / entry.samples;
        // The loop's end is included, hence the + 1; widening first keeps an end of 0xFFFFFFFF
        // from wrapping to 0.
        const std::uint64_t last = (std::uint64_t{entry.loopEnd} + 1) * columns / entry.samples;
        // A loop shorter than a column can have last equal to first. It still gets a width of 1,
        // so that it stays visible.
        page += "<rect x=\"" + Number(first) + "\" width=\"" +
                Number(std::max<std::uint64_t>(last, first + 1) - first) + "\" height=\"" + Number(kWaveHeight) +
                "\"/>";
    }
    page += "<path d=\"";
    // Each column becomes a move and a vertical line through its middle: column 3 with top 10 and
    // bottom 30 gives "M3.5 10V30". Number widens the 8-bit values, which appended directly would
    // come out as characters.
    for (std::size_t column = 0; column < entry.waveTop.size(); ++column) {
        page += 'M';
        page += Number(column);
        page += ".5 ";
        page += Number(entry.waveTop[column]);
        page += 'V';
        page += Number(entry.waveBottom[column]);
    }
    page += "\"/></svg>";
}

void AppendSound(std::string& page, const CatalogueEntry& entry, const std::string& url) {
    page += "<figure class=\"sound\" data-job=\"";
    page += EscapeHtml(entry.job);
    page += "\"><a href=\"";
    page += url;
    page += "\">";
    AppendWaveform(page, entry);
    // With preload set to none the browser need not fetch any sound until it is played, however
    // many players the page holds.
    page += "</a><audio controls preload=\"none\" src=\"";
    page += url;
    page += "\"></audio>";
    // The script finds the player through the button's parent, so the button has to stay a direct
    // child of the same figure as the audio element.
    if (entry.loops) {
        // The end is the moment after the last looped sample: a loopEnd of 44099 at 44100 Hz gives
        // 1.000000.
        page += "<button class=\"loop\" type=\"button\" data-start=\"" + Moment(entry.loopStart, entry.rate) +
                "\" data-end=\"" + Moment(std::uint64_t{entry.loopEnd} + 1, entry.rate) + "\">loop</button>";
    }
    std::string figures = Counted(static_cast<std::size_t>(entry.channels), "channel") + ", " + Number(entry.rate) +
                          " Hz, " + Seconds(entry.samples, entry.rate) + " (" + Counted(entry.samples, "sample") + ")";
    if (entry.loops) figures += ", loop " + Number(entry.loopStart) + "\xE2\x80\x93" + Number(entry.loopEnd);
    AppendCaption(page, entry, figures);
}

// A file that is neither picture nor sound: a link to it; a map's with the
// thumbnail of its atlas and its count of frames.
void AppendFile(std::string& page, const CatalogueEntry& entry, const std::string& url, const CatalogueEntry* atlas) {
    // The link leads to the file itself while the image, if there is one, shows the atlas. `atlas`
    // may be null, or have no pixels, and the word "file" then stands in the link.
    page += "<figure class=\"file\" data-job=\"";
    page += EscapeHtml(entry.job);
    page += "\"><a href=\"";
    page += url;
    page += "\">";
    if (atlas != nullptr && atlas->width > 0 && atlas->height > 0) {
        const ThumbnailSize shown = ThumbnailOf(atlas->width, atlas->height);
        // `url` belongs to the map, so the atlas's path is encoded here separately. This image
        // waits for the script in every case and does not count towards kEagerThumbnails.
        page += "<img decoding=\"async\" data-src=\"" + EscapeHtml(EscapeUrlPath(atlas->path)) + "\" width=\"" +
                Number(static_cast<std::uint64_t>(shown.width)) + "\" height=\"" +
                Number(static_cast<std::uint64_t>(shown.height)) + "\" alt=\"\">";
    } else {
        page += "file";
    }
    page += "</a>";
    std::string figures = "map of " + Counted(static_cast<std::uint64_t>(entry.frames), "frame");
    if (atlas != nullptr) figures += " in " + EscapeHtml(FileNameOf(atlas->path));
    AppendCaption(page, entry, figures);
}

// The atlas a map places its frames in: the picture of the map's name with
// the atlas's extension, written before it.
const CatalogueEntry* AtlasOf(const Catalogue& catalogue, const CatalogueEntry& map) {
    // Swaps the extension for the lookup: "a/b.txt" is searched as "a/b.PNG", in exactly that
    // case.
    const std::size_t dot = map.path.rfind('.');
    if (dot == std::string::npos) return nullptr;
    const auto found = catalogue.latest.find(map.path.substr(0, dot) + ".PNG");
    if (found == catalogue.latest.end()) return nullptr;
    // `latest` points at the last record of a path, so a rewritten atlas shows its final size. The
    // pointer returned stays valid only while the catalogue's entries do not change.
    const CatalogueEntry& atlas = catalogue.entries[found->second];
    return atlas.sound || atlas.file ? nullptr : &atlas;
}

// The RIFF layout the WAV writer gives, read through its chunks so that a
// sample chunk (or any other) before the data is passed over.
constexpr std::size_t kChunkHead = 8;
constexpr std::size_t kFormatBytes = 16;
constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kSampleBits = 16;
// Chunks are searched only within this many bytes from the start; a data chunk whose head lies
// beyond them is not found, and the sound gets no waveform.
constexpr std::size_t kHeaderReadLimit = 4096;
constexpr std::size_t kReadPiece = 1 << 16;

// Little-endian, up to 4 bytes: going from the last byte to the first, 0x34 0x12 becomes 0x12 and
// then 0x1234.
std::uint32_t Le(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The array of 5 makes the compiler insist on four-character names, such as "fmt " with its space;
// the terminator is not compared. An id of any other length never matches.
bool Named(Bytes id, const char (&name)[5]) {
    return id.size() == 4 && std::memcmp(id.data(), name, 4) == 0;
}

// Where a WAV file's samples lie, and how many channels of 16-bit PCM its
// format chunk tells (0 for any other format), from the head of the file.
struct WavData {
    std::uint32_t channels = 0;
    std::uint64_t at = 0;
    std::uint64_t bytes = 0;
};

// Returns zeros for whatever it does not find, which ReadWaveform takes as no frames. The walk
// stops at the data chunk, so the format chunk has to come before it for its channels to count.
WavData FindWavData(Bytes head) {
    WavData data;
    ByteReader reader(head);
    const Bytes riff = reader.Take(4);
    reader.Skip(4);
    if (!Named(riff, "RIFF") || !Named(reader.Take(4), "WAVE")) return data;
    while (reader.left() >= kChunkHead) {
        const std::size_t at = reader.offset();
        const Bytes id = reader.Take(4);
        const std::uint32_t size = reader.Le32();
        if (Named(id, "fmt ") && size >= kFormatBytes && reader.left() >= kFormatBytes) {
            //   0x00 2 format tag, 0x02 2 channels, 0x04 4 rate, 0x08 4 byte rate, 0x0C 2 block align, 0x0E 2 bits
            ByteReader format(head, reader.offset());
            const std::uint32_t tag = format.Le16();
            const std::uint32_t channels = format.Le16();
            // The 10 bytes passed over are rate, byte rate and block align, which leads from 0x04
            // to the bits at 0x0E.
            const std::uint32_t bits = format.Skip(10).Le16();
            if (tag == kPcm && bits == kSampleBits) data.channels = channels;
        }
        if (Named(id, "data")) {
            data.at = reader.offset();
            data.bytes = size;
            break;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5
        // moves on by 8 + 5 + 1 = 14. The sum is made in 64 bits because a size near 4 GiB would
        // wrap a 32-bit offset.
        reader.Seek(std::uint64_t{at} + kChunkHead + size + (size & 1));
    }
    return data;
}

// Reads exactly `length` bytes unless the file ends first; the count read.
std::size_t ReadUpTo(platform::FileHandle file, std::uint8_t* into, std::size_t length) {
    // One read may deliver less than asked, so it repeats until the length is full. A count of 0
    // or below ends it, and the caller sees just a smaller total.
    std::size_t done = 0;
    while (done < length) {
        const std::int64_t got = platform::ReadSome(file, into + done, length - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

// Clears the old waveform first, and adds columns only after every frame has been read, so each
// early return leaves the entry without one.
void ReadWaveform(const std::string& path, CatalogueEntry& entry) {
    entry.waveTop.clear();
    entry.waveBottom.clear();
    const platform::OpenedFile opened = platform::OpenForReading(path.c_str());
    if (opened.handle == platform::kNoFile) return;
    const platform::FileHandle file = opened.handle;
    std::vector<std::uint8_t> head(kHeaderReadLimit);
    const std::size_t headBytes = ReadUpTo(file, head.data(), head.size());
    const WavData wav = FindWavData(Bytes(head).first(headBytes));
    const std::uint32_t channels = wav.channels;
    const std::uint64_t dataAt = wav.at;
    const std::uint64_t dataBytes = wav.bytes;
    const std::uint64_t frameBytes = 2 * std::uint64_t{channels};
    // Zero channels mean an unsupported or absent format and would divide by zero. Bytes after the
    // last whole frame are ignored.
    const std::uint64_t frames = frameBytes == 0 ? 0 : dataBytes / frameBytes;
    if (frames == 0 || !platform::SeekTo(file, dataAt)) {
        platform::Close(file);
        return;
    }
    // Reversed extremes: the first sample of a column replaces both, and a column that receives
    // none keeps high below low, which is how it is recognised further down.
    std::vector<int> high(kWaveColumns, -32768);
    std::vector<int> low(kWaveColumns, 32767);
    // Rounded down to whole frames so that no frame is split between two reads: 3 channels take 6
    // bytes per frame and give 65532. A frame larger than the block leaves it empty, the first
    // read then yields 0, and no waveform results.
    std::vector<std::uint8_t> piece(kReadPiece / frameBytes * frameBytes);
    std::uint64_t frame = 0;
    while (frame < frames) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), (frames - frame) * frameBytes));
        // If the file ends inside a frame, the incomplete part is dropped.
        const std::size_t got = ReadUpTo(file, piece.data(), want) / frameBytes * frameBytes;
        if (got == 0) break;
        for (std::size_t offset = 0; offset < got; offset += frameBytes, ++frame) {
            // Spreads the frames evenly: of 28000 frames, number 150 falls into column 1 and
            // number 27999 into column 279. As frame is below frames, the index stays below
            // kWaveColumns.
            const auto column = static_cast<std::size_t>(frame * kWaveColumns / frames);
            for (std::uint32_t channel = 0; channel < channels; ++channel) {
                // The cast restores the sign: 0xFFFF becomes -1.
                const auto sample = static_cast<std::int16_t>(Le(piece.data() + offset + std::size_t{2} * channel, 2));
                high[column] = std::max<int>(high[column], sample);
                low[column] = std::min<int>(low[column], sample);
            }
        }
    }
    platform::Close(file);
    if (frame < frames) return;  // the file is shorter than its header tells
    // Sample 32767 at the top, -32768 at the bottom; a column of one value is still one unit high.
    const auto y = [](int sample) { return static_cast<int>((32767 - sample) * kWaveHeight / 65536); };
    // y gives 0 for 32767 and 39 for -32768. A column between 16384 and -16384 gets y values 9 and
    // 29 and is stored as 9 to 30.
    for (std::size_t column = 0; column < kWaveColumns; ++column) {
        // Drawn as silence, a stroke from 19 to 20.
        if (high[column] < low[column]) high[column] = low[column] = 0;  // fewer frames than columns
        const int top = y(high[column]);
        const int bottom = std::max(top + 1, y(low[column]) + 1);
        entry.waveTop.push_back(static_cast<std::uint8_t>(top));
        entry.waveBottom.push_back(static_cast<std::uint8_t>(std::min(bottom, kWaveHeight)));
    }
}

// `entries` and `replaced` grow together and share their index, which `latest` also stores. After
// A, B and A again, `replaced` holds true, false, false, `latest` gives 2 for A, and one
// replacement is counted.
void AddCatalogueEntry(Catalogue& catalogue, CatalogueEntry entry) {
    const std::size_t at = catalogue.entries.size();
    const auto [place, added] = catalogue.latest.try_emplace(entry.path, at);
    if (!added) {
        catalogue.replaced[place->second] = true;
        place->second = at;
        ++catalogue.replacements;
    }
    // The move has to come after the path was used as the key above, since it empties the record's
    // strings.
    catalogue.entries.push_back(std::move(entry));
    catalogue.replaced.push_back(false);
}

ThumbnailSize ThumbnailOf(int width, int height) {
    // The 1 keeps the divisions below from dividing by zero for a picture without pixels.
    const int longer = std::max({width, height, 1});
    if (longer <= kThumbnailBox) {
        // 40 x 20 gets the factor 128 / 40 = 3 and is shown at 120 x 60; 16 x 16 would fit eight
        // times but stops at 4, giving 64 x 64.
        const int factor = std::min(kMaxMagnification, kThumbnailBox / longer);
        return {std::max(1, width * factor), std::max(1, height * factor)};
    }
    const auto scaled = [&](int side) {
        // Adding half the divisor rounds to the nearest pixel: 300 x 200 becomes 128 x 85. A side
        // of 2 beside one of 640 would round to 0 and is raised to 1. The product needs 64 bits
        // from a side of 16777216 on.
        return std::max(1, static_cast<int>((static_cast<std::int64_t>(side) * kThumbnailBox + longer / 2) / longer));
    };
    return {scaled(width), scaled(height)};
}

// A single pass over the source, so the ampersands of the inserted entities are not escaped again.
// Both kinds of quote are covered for attribute values, and UTF-8 bytes pass unchanged.
std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c; break;
        }
    }
    return escaped;
}

std::string EscapeUrlPath(const std::string& path) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(path.size());
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside kHex after
        // the shift.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/';
        if (plain) {
            url += c;
        } else {
            // A space becomes %20, and a two-byte UTF-8 letter becomes two such groups. '%' itself
            // is encoded too, so a file name that contains "%20" keeps its meaning.
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

std::string CataloguePage(const Catalogue& catalogue) {
    // Points into the catalogue's entries, which stay unchanged while the page is built.
    std::vector<const CatalogueEntry*> kept;
    std::vector<std::string> jobs;  // in order of their first file
    std::size_t pictures = 0;
    std::size_t sounds = 0;
    for (std::size_t at = 0; at < catalogue.entries.size(); ++at) {
        if (catalogue.replaced[at]) continue;
        const CatalogueEntry& entry = catalogue.entries[at];
        kept.push_back(&entry);
        if (std::find(jobs.begin(), jobs.end(), entry.job) == jobs.end()) jobs.push_back(entry.job);
        if (entry.sound) {
            ++sounds;
        } else if (!entry.file) {
            ++pictures;
        }
    }

    std::string page = kHead;
    // Each kept entry is counted as a picture, a sound or neither, so the subtraction for the
    // other files cannot go below zero.
    page += "<header><h1>qarconv catalogue</h1><span id=\"counts\">" + Counted(kept.size(), "file") + ": " +
            Counted(pictures, "picture") + ", " + Counted(sounds, "sound") + ", " +
            Counted(kept.size() - pictures - sounds, "other file") + "</span>\n";
    page += "<label>Job <select id=\"job\"><option value=\"\">every job</option>";
    // An option without a value attribute has its text as its value, which the script compares
    // with data-job; the empty value of the first option matches every job.
    for (const std::string& job : jobs) page += "<option>" + EscapeHtml(job) + "</option>";
    page +=
        "</select></label>\n<label>Name <input id=\"name\" type=\"search\" placeholder=\"part of a file name\">"
        "</label>\n<span id=\"shown\"></span></header>\n<main>\n"
        "<p id=\"none\" hidden>No file matches the filters.</p>\n";

    // Runs on across the groups, so the eager thumbnails are the first pictures of the whole page
    // and not of each section.
    std::size_t pictureNumber = 0;
    for (std::size_t first = 0; first < kept.size();) {
        // Only neighbours are joined: the jobs a, a, b, a give three sections, the last titled a
        // again. Starting one past `first` gives every section at least one entry and makes the
        // outer loop advance.
        std::size_t end = first + 1;
        while (end < kept.size() && SameGroup(*kept[first], *kept[end])) ++end;
        page += "<section><h2>" + EscapeHtml(GroupTitle(*kept[first])) + "<small>" + Counted(end - first, "file") +
                "</small></h2>\n<div class=\"grid\">\n";
        for (std::size_t at = first; at < end; ++at) {
            const CatalogueEntry& entry = *kept[at];
            // Percent-encoding has to come first; applied to escaped text it would encode the
            // ampersands of the entities.
            const std::string url = EscapeHtml(EscapeUrlPath(entry.path));
            if (entry.sound) {
                AppendSound(page, entry, url);
            } else if (entry.file) {
                AppendFile(page, entry, url, AtlasOf(catalogue, entry));
            } else {
                AppendPicture(page, entry, url, pictureNumber++ < kEagerThumbnails);
            }
        }
        page += "</div></section>\n";
        first = end;
    }
    page += "</main>\n";
    // Goes last because it looks up its elements as soon as it runs; it also closes body and html.
    page += kScript;
    return page;
}

}  // namespace qar
