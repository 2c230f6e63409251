/*
 * Turns a run's records of its output files into one HTML page. Entries are first added one at a
 * time, each marking an earlier entry with the same path as replaced. CataloguePage then gathers
 * the unreplaced ones, cuts them into groups of neighbours and hands each entry to the append
 * function for its kind. Those functions share one growing string and finish through
 * AppendCaption, which closes the figure they opened. The ids, classes and data attributes written
 * here are what the embedded style sheet and script look up, so both sides must change together.
 */
#include "output/catalogue_page.h"

#include <algorithm>
#include <cstdio>

namespace qar {
namespace {

// Keeps tiny pictures from filling the box: an 8 x 8 one is shown at 32 x 32, although a factor of
// 16 would still fit.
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
figcaption{font-size:11px;color:#555;overflow-wrap:anywhere}
figcaption .name{font-weight:600;color:#111}
.mark{background:#ffe08a;padding:0 3px;border-radius:2px}
[hidden]{display:none!important}
</style>
</head>
<body>
)";

// Relies on one figure per entry, each with a data-job and a .name element, and on the ids job,
// name and shown. Filtering hides figures and then any section left with no match, so no bare
// headings remain. A thumbnail loads when its data-src is moved to src; the attribute is then
// removed and the section no longer watched, so this happens once. Without IntersectionObserver
// every group loads at once. The text must not contain a closing parenthesis directly followed by
// a double quote, which would end the raw string.
constexpr char kScript[] = R"(<script>
(function () {
  var job = document.getElementById('job');
  var name = document.getElementById('name');
  var shown = document.getElementById('shown');
  var total = document.getElementsByTagName('figure').length;
  var groups = null;
  // The entries are gathered at the first use of a filter, not while the
  // page opens.
  function gather() {
    groups = Array.prototype.map.call(document.querySelectorAll('section'), function (section) {
      return {
        section: section,
        figures: Array.prototype.map.call(section.querySelectorAll('figure'), function (figure) {
          return {figure: figure, job: figure.getAttribute('data-job'),
                  name: figure.querySelector('.name').textContent.toLowerCase()};
        })
      };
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
      count += inGroup;
    });
    shown.textContent = count + ' of ' + total + ' files shown';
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

// Forms the plural by adding an s, so it suits only nouns that take one: 0 gives "0 files", 1
// gives "1 file".
std::string Counted(std::uint64_t count, const char* noun) {
    return Number(count) + " " + noun + (count == 1 ? "" : "s");
}

// A path without a slash is returned whole.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A duration in seconds with three decimals, as the player shows it to the
// millisecond.
std::string Seconds(std::uint64_t samples, std::uint32_t rate) {
    // A rate of zero would make the division yield infinity or NaN, which would be printed in the
    // caption.
    if (rate == 0) return "0.000 s";
    char text[40];
    // The largest 64-bit count at a rate of 1 has 20 digits before the point, so the text fits the
    // 40 bytes. 22050 samples at 44100 Hz give "0.500 s".
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / rate);
    return text;
}

// Where a new group begins: at a change of job, and for the other screens at
// a change of their game file as well.
bool SameGroup(const CatalogueEntry& a, const CatalogueEntry& b) {
    return a.job == b.job && (a.job != "other" || a.source == b.source);
}

// The first entry can speak for its whole group, because SameGroup lets "other" entries share a
// group only when their source is the same.
std::string GroupTitle(const CatalogueEntry& first) {
    return first.job == "other" ? first.job + ": " + first.source : first.job;
}

// `figures` goes in unescaped because it may carry markup, such as the translucent mark; callers
// must build it from numbers and fixed text only. The name and source come from the record and are
// escaped here. The name's span must hold the file name alone, since the name filter searches its
// text.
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

// `url` is used as it is, in both the link and the image, so it must already be escaped for an
// attribute.
void AppendPicture(std::string& page, const CatalogueEntry& entry, const std::string& url, bool eager) {
    page +=
        entry.translucent ? "<figure class=\"picture checker\" data-job=\"" : "<figure class=\"picture\" data-job=\"";
    page += EscapeHtml(entry.job);
    page += "\"><a href=\"";
    page += url;
    page += "\">";
    if (entry.width > 0 && entry.height > 0) {
        const ThumbnailSize shown = ThumbnailOf(entry.width, entry.height);
        // A later thumbnail has no src at all, so the browser has nothing to fetch until the
        // script supplies one.
        page += eager ? "<img src=\"" : "<img decoding=\"async\" data-src=\"";
        page += url;
        // Stating the size up front lets the browser reserve the space, so the layout does not
        // shift when the image arrives.
        page += "\" width=\"" + Number(static_cast<std::uint64_t>(shown.width)) + "\" height=\"" +
                Number(static_cast<std::uint64_t>(shown.height)) + "\" alt=\"\">";
    } else {
        // A picture without pixels has nothing a browser could show.
        page += "empty";
    }
    page += "</a>";
    // The two escaped bytes are the UTF-8 form of the multiplication sign, matching the charset
    // the page declares.
    std::string figures = Number(static_cast<std::uint64_t>(entry.width)) + " \xC3\x97 " +
                          Number(static_cast<std::uint64_t>(entry.height)) + ", " +
                          Number(static_cast<std::uint64_t>(entry.bits)) + " bits";
    if (entry.translucent) figures += ", <span class=\"mark\">translucent</span>";
    AppendCaption(page, entry, figures);
}

void AppendSound(std::string& page, const CatalogueEntry& entry, const std::string& url) {
    page += "<figure class=\"sound\" data-job=\"";
    page += EscapeHtml(entry.job);
    // With preload off, opening the page does not make the browser fetch every sound; one is read
    // when it is played.
    page += "\"><audio controls preload=\"none\" src=\"";
    page += url;
    page += "\"></audio><a href=\"";
    page += url;
    page += "\">file</a>";
    std::string figures = Counted(static_cast<std::size_t>(entry.channels), "channel") + ", " + Number(entry.rate) +
                          " Hz, " + Seconds(entry.samples, entry.rate) + " (" + Counted(entry.samples, "sample") + ")";
    // The end shown is exclusive, as in the record: a loop over samples 0 to 99 reads as 0 to 100.
    // The escaped bytes are a UTF-8 en dash.
    if (entry.loops) figures += ", loop " + Number(entry.loopStart) + "\xE2\x80\x93" + Number(entry.loopEnd);
    AppendCaption(page, entry, figures);
}

// A file that is neither picture nor sound: a link to it.
void AppendFile(std::string& page, const CatalogueEntry& entry, const std::string& url) {
    page += "<figure class=\"file\" data-job=\"";
    page += EscapeHtml(entry.job);
    page += "\"><a href=\"";
    page += url;
    page += "\">file</a>";
    AppendCaption(page, entry, "map of frames");
}

}  // namespace

void AddCatalogueEntry(Catalogue& catalogue, CatalogueEntry entry) {
    // The index this entry will have once it is appended below; `entries` and `replaced` must grow
    // together for it to hold for both.
    const std::size_t at = catalogue.entries.size();
    // The path is copied in as the key here, before the entry is moved from. Adding paths A, B, A
    // leaves `replaced` as true, false, false, with `latest` pointing A at index 2 and one
    // replacement counted.
    const auto [place, added] = catalogue.latest.try_emplace(entry.path, at);
    if (!added) {
        catalogue.replaced[place->second] = true;
        place->second = at;
        ++catalogue.replacements;
    }
    catalogue.entries.push_back(std::move(entry));
    catalogue.replaced.push_back(false);
}

ThumbnailSize ThumbnailOf(int width, int height) {
    // The 1 in the list keeps the divisions below from dividing by zero when a picture has no
    // pixels.
    const int longer = std::max({width, height, 1});
    if (longer <= kThumbnailBox) {
        // Rounding the quotient down guarantees that the longer side still fits. 32 x 24 gets
        // factor 4 and becomes 128 x 96; 50 x 20 gets 2 and becomes 100 x 40.
        const int factor = std::min(kMaxMagnification, kThumbnailBox / longer);
        return {std::max(1, width * factor), std::max(1, height * factor)};
    }
    // Adding half the divisor rounds to nearest: for 640 x 448 the height is (448 * 128 + 320) /
    // 640 = 90. The product is taken in 64 bits because a large side times the box could overflow
    // an int. A very thin picture would round to 0, hence the lower limit of 1.
    const auto scaled = [&](int side) {
        return std::max(1, static_cast<int>((static_cast<std::int64_t>(side) * kThumbnailBox + longer / 2) / longer));
    };
    return {scaled(width), scaled(height)};
}

std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Going through the input once means the ampersands of the replacements are not escaped again.
    // Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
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
        // Where char is signed, bytes from 0x80 up would be negative and the shift below would
        // give a negative index into the digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/';
        if (plain) {
            url += c;
        } else {
            // A space becomes %20 and a '#' becomes %23, which would otherwise start a fragment. A
            // ':' is encoded too, so a first folder containing one is not read as a URL scheme.
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

std::string CataloguePage(const Catalogue& catalogue) {
    // Pointers into the catalogue's own entries, valid because the catalogue is not changed while
    // the page is built.
    std::vector<const CatalogueEntry*> kept;
    std::vector<std::string> jobs;  // in order of their first file
    std::size_t pictures = 0;
    for (std::size_t at = 0; at < catalogue.entries.size(); ++at) {
        if (catalogue.replaced[at]) continue;
        const CatalogueEntry& entry = catalogue.entries[at];
        kept.push_back(&entry);
        // Listed once however often the job comes back later in the run, so the filter has no
        // duplicate choices.
        if (std::find(jobs.begin(), jobs.end(), entry.job) == jobs.end()) jobs.push_back(entry.job);
        if (!entry.sound && !entry.file) ++pictures;
    }

    std::string page = kHead;
    page += "<header><h1>qarconv catalogue</h1><span>" + Counted(kept.size(), "file") + ": " +
            Counted(pictures, "picture") + ", " + Counted(kept.size() - pictures, "sound") + "</span>\n";
    // The empty value is what the script takes as no filter. The other options have no value
    // attribute, so their text serves as the value compared with data-job.
    page += "<label>Job <select id=\"job\"><option value=\"\">every job</option>";
    for (const std::string& job : jobs) page += "<option>" + EscapeHtml(job) + "</option>";
    page +=
        "</select></label>\n<label>Name <input id=\"name\" type=\"search\" placeholder=\"part of a file name\">"
        "</label>\n<span id=\"shown\"></span></header>\n<main>\n";

    // Runs on across groups and counts only entries drawn as pictures, so sounds and maps do not
    // use up the eager thumbnails.
    std::size_t pictureNumber = 0;
    // Only neighbours are joined: jobs A, A, B, A give three sections, the last again titled A.
    // `end` starts one past `first`, so each group holds at least one entry and the loop advances.
    for (std::size_t first = 0; first < kept.size();) {
        std::size_t end = first + 1;
        while (end < kept.size() && SameGroup(*kept[first], *kept[end])) ++end;
        page += "<section><h2>" + EscapeHtml(GroupTitle(*kept[first])) + "<small>" + Counted(end - first, "file") +
                "</small></h2>\n<div class=\"grid\">\n";
        for (std::size_t at = first; at < end; ++at) {
            const CatalogueEntry& entry = *kept[at];
            // Percent-encoding comes first, for the URL, and HTML escaping second, for the
            // attribute it is placed in.
            const std::string url = EscapeHtml(EscapeUrlPath(entry.path));
            if (entry.sound) {
                AppendSound(page, entry, url);
            } else if (entry.file) {
                AppendFile(page, entry, url);
            } else {
                AppendPicture(page, entry, url, pictureNumber++ < kEagerThumbnails);
            }
        }
        page += "</div></section>\n";
        first = end;
    }
    page += "</main>\n";
    // Must follow the header and all sections, because the script looks up its elements and counts
    // the figures as soon as it is parsed. It also closes the body and the document.
    page += kScript;
    return page;
}

}  // namespace qar
