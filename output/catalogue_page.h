// The catalogue of a run: one self-contained HTML page over the records of
// every file the run left on disk, with thumbnails and players that point at
// the files themselves, a filter by job and one by name. The page holds no
// absolute path, no date and nothing of the platform, so that every build
// gives the same bytes for the same run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qar {

// One file of the catalogue, its texts owned. `path` is below the output
// folder and `source` below the game root, both with '/' between folders.
struct CatalogueEntry {
    bool sound = false;
    bool file = false;  // neither picture nor sound: a sprite atlas's map
    std::string job;    // "fighter:0", "gallery", "other", "voice"
    std::string source;
    std::string path;
    std::uint64_t bytes = 0;
    // A picture: the figures of the listing.
    int width = 0;
    int height = 0;
    int bits = 0;
    bool translucent = false;
    // A sound.
    int channels = 0;
    std::uint32_t rate = 0;
    std::uint64_t samples = 0;
    bool loops = false;  // samples loopStart to loopEnd, both included, repeat
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    // Its waveform: per column of kWaveColumns, the highest and the lowest
    // sample of the column's stretch, on a scale of 0 (top) to kWaveHeight;
    // empty where the file could not be read back.
    std::vector<std::uint8_t> waveTop;
    std::vector<std::uint8_t> waveBottom;
    // A map: the frames it places in its atlas.
    int frames = 0;
};

inline constexpr int kWaveColumns = 280;
inline constexpr int kWaveHeight = 40;

// The files in the order the run wrote them. A file written again under the
// same path replaced the earlier one on disk: the catalogue keeps the later
// record, at its own place in the run, and counts the replacement.
struct Catalogue {
    std::vector<CatalogueEntry> entries;
    std::vector<bool> replaced;  // per entry: a later entry has its path
    std::unordered_map<std::string, std::size_t> latest;
    std::size_t replacements = 0;
};

void AddCatalogueEntry(Catalogue& catalogue, CatalogueEntry entry);

// The page: the entries not replaced, in run order, grouped where the job
// changes (the other screens also where their game file changes), each group
// with its count of files; a map beside the thumbnail of its atlas (the
// picture of its name with .PNG), a sound with its waveform.
std::string CataloguePage(const Catalogue& catalogue);

// The edge, in CSS pixels, of the square a thumbnail is fitted into.
inline constexpr int kThumbnailBox = 128;

// The size a width x height picture is shown at: magnified by a whole
// factor (up to 4) while it fits the box, so that pixels stay square and
// sharp, or made smaller to fit it; at least 1 x 1.
struct ThumbnailSize {
    int width = 0;
    int height = 0;
};
ThumbnailSize ThumbnailOf(int width, int height);

// The waveform of the WAV file at `path` into `entry`, read back from the
// file (16-bit PCM, the louder of its channels at each place), or none where
// the file is not such a WAV or is shorter than its header tells.
void ReadWaveform(const std::string& path, CatalogueEntry& entry);

// `text` for HTML text and attribute values, and `path` as a relative URL
// (every byte but letters, digits, '-', '.', '_', '~' and '/' percent-encoded).
std::string EscapeHtml(const std::string& text);
std::string EscapeUrlPath(const std::string& path);

}  // namespace qar
