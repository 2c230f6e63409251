#include "output/catalogue_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

CatalogueEntry Picture(const std::string& job, const std::string& source, const std::string& path) {
    CatalogueEntry entry;
    entry.job = job;
    entry.source = source;
    entry.path = path;
    entry.width = 32;
    entry.height = 64;
    entry.bits = 4;
    // The size of a 4-bit BMP of 32 x 64 pixels: 118 bytes of headers and palette, then 64 rows of
    // 16 bytes.
    entry.bytes = 1142;
    return entry;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". An empty part would match at every position.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A later file of the same path replaced the earlier one on disk: the page
// shows the later record once, where it came in the run.
TEST(CataloguePage, KeepsTheLastWriterOfAPathAtItsOwnPlace) {
    Catalogue catalogue;
    AddCatalogueEntry(catalogue, Picture("fighter:25", "DATA/OBJ/P19.GRC", "P19_A000.BMP"));
    AddCatalogueEntry(catalogue, Picture("fighter:25", "DATA/OBJ/P19.GRC", "P19_A001.BMP"));
    AddCatalogueEntry(catalogue, Picture("fighter:47", "DATA/OBJ/P2F.GRC", "P19_A000.BMP"));
    EXPECT_EQ(catalogue.replacements, 1u);
    const std::string page = CataloguePage(catalogue);
    EXPECT_EQ(Occurrences(page, "src=\"P19_A000.BMP\""), 1u);
    const std::size_t kept = page.find("src=\"P19_A001.BMP\"");
    const std::size_t later = page.find("src=\"P19_A000.BMP\"");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_LT(kept, later) << "the replacing file comes at its own place";
    EXPECT_LT(page.find("DATA/OBJ/P2F.GRC"), std::string::npos);
    EXPECT_NE(page.find("2 files: 2 pictures, 0 sounds, 0 other files"), std::string::npos);
}

// A group begins where the job changes, and for the other screens where
// their game file changes; each tells its count.
TEST(CataloguePage, GroupsByJobAndTheOtherScreensByFile) {
    Catalogue catalogue;
    AddCatalogueEntry(catalogue, Picture("fighter:0", "DATA/OBJ/P00.GRC", "fighters/00/P00_A000.BMP"));
    // Another source folder under the same job must not open a new group, unlike the two files of
    // "other" below.
    AddCatalogueEntry(catalogue, Picture("fighter:0", "DATA/OBJ2/P00.GRC", "fighters/00/P00_B000.BMP"));
    AddCatalogueEntry(catalogue, Picture("other", "DATA/MENU/A.TEX", "other/A.BMP"));
    AddCatalogueEntry(catalogue, Picture("other", "DATA/MENU/B.TEX", "other/B000.BMP"));
    AddCatalogueEntry(catalogue, Picture("other", "DATA/MENU/B.TEX", "other/B001.BMP"));
    CatalogueEntry sound;
    sound.sound = true;
    sound.job = "voice";
    sound.path = "voice/QAR9800_.WAV";
    sound.channels = 1;
    sound.rate = 22050;
    sound.samples = 22080;
    sound.loops = true;
    sound.loopStart = 32;
    sound.loopEnd = 22080;
    AddCatalogueEntry(catalogue, sound);
    const std::string page = CataloguePage(catalogue);
    const std::vector<std::string> headings = {
        "<h2>fighter:0<small>2 files</small></h2>", "<h2>other: DATA/MENU/A.TEX<small>1 file</small></h2>",
        "<h2>other: DATA/MENU/B.TEX<small>2 files</small></h2>", "<h2>voice<small>1 file</small></h2>"};
    // Each heading must stand after the one before it, which checks the order of the groups as
    // well as their presence.
    std::size_t previous = 0;
    for (const std::string& heading : headings) {
        const std::size_t at = page.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GT(at, previous) << heading;
        previous = at;
    }
    EXPECT_EQ(Occurrences(page, "<section>"), headings.size());
    // 22080 / 22050 is 1.00136, shown as 1.001 s. The three escaped bytes are an en dash in UTF-8;
    // the literal is split after them because the digits of 22080 would otherwise be read as part
    // of the last hex escape.
    EXPECT_NE(page.find("1 channel, 22050 Hz, 1.001 s (22080 samples), loop 32\xE2\x80\x93"
                        "22080"),
              std::string::npos);
    // Four groups but three jobs: "other" is offered once although it has two groups.
    EXPECT_EQ(Occurrences(page, "<option>"), 3u) << "one per job";
}

// Names from the game's folder reach the page as text, never as markup, and
// the links stay inside the output folder; the page asks for nothing else.
TEST(CataloguePage, EscapesWhatItIsGiven) {
    Catalogue catalogue;
    // The link encodes the space, #, ? and % but keeps the slash between folder and file, while
    // the visible name is the bare file name, unencoded.
    AddCatalogueEntry(catalogue, Picture("gallery", "DATA/<script>alert(1)</script>&\"'", "gallery/A B#?%.BMP"));
    CatalogueEntry empty = Picture("gallery", "DATA/E.TEX", "gallery/E.BMP");
    empty.width = 0;
    AddCatalogueEntry(catalogue, empty);
    const std::string page = CataloguePage(catalogue);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("DATA/&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;"), std::string::npos);
    EXPECT_NE(page.find("href=\"gallery/A%20B%23%3F%25.BMP\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">A B#?%.BMP</span>"), std::string::npos);
    EXPECT_EQ(page.find("src=\"gallery/E.BMP\""), std::string::npos) << "a picture without pixels shows none";
    for (const char* remote : {"http:", "https:", "src=\"//", "@import"})
        EXPECT_EQ(page.find(remote), std::string::npos);
}

TEST(CataloguePage, FitsThumbnailsByWholeFactorsOrShrinksThem) {
    struct Case {
        int width, height;
        ThumbnailSize want;
    };
    // The limit is 128 a side. 32 x 64 is doubled, as three times 64 would pass it; 100 x 20
    // stays, as even doubling would. 640 x 448 shrinks by 5 to 128 x 89.6, given as 90. No side
    // falls below 1: 1 x 1000 keeps width 1, and a width of 0 becomes 1 while the height 10 still
    // grows to 40.
    const Case cases[] = {
        {32, 64, {64, 128}},  {16, 16, {64, 64}},  // magnified at most 4 times
        {100, 20, {100, 20}}, {640, 448, {128, 90}}, {1, 1000, {1, 128}}, {0, 10, {1, 40}},
    };
    for (const Case& c : cases) {
        const ThumbnailSize got = ThumbnailOf(c.width, c.height);
        EXPECT_EQ(got.width, c.want.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.want.height) << c.width << "x" << c.height;
    }
}

// Pictures, sounds and other files are counted apart; a map shows its
// atlas and how many frames it places; a sound its waveform, its loop on it,
// and a loop button that knows where the loop starts and ends, in seconds.
TEST(CataloguePage, CountsEachKindAndShowsMapsAndSounds) {
    Catalogue catalogue;
    AddCatalogueEntry(catalogue, Picture("fighter:0", "DATA/OBJ/P00.GRC", "fighters/00/P00_A000.PNG"));
    CatalogueEntry atlas = Picture("fighter:0", "DATA/OBJ/P00.GRC", "fighters/00/P00_A.PNG");
    atlas.width = 512;
    atlas.height = 256;
    AddCatalogueEntry(catalogue, atlas);
    CatalogueEntry map = Picture("fighter:0", "DATA/OBJ/P00.GRC", "fighters/00/P00_A.json");
    map.file = true;
    map.frames = 3;
    AddCatalogueEntry(catalogue, map);
    CatalogueEntry lone = map;
    lone.path = "fighters/00/P00_B.json";
    lone.frames = 1;
    AddCatalogueEntry(catalogue, lone);
    CatalogueEntry sound;
    sound.sound = true;
    sound.job = "voice";
    sound.path = "voice/QAR9808_.WAV";
    sound.channels = 1;
    sound.rate = 32000;
    sound.samples = 20000;
    sound.loops = true;
    sound.loopStart = 4000;
    sound.loopEnd = 17999;
    sound.waveTop.assign(kWaveColumns, 10);
    sound.waveBottom.assign(kWaveColumns, 30);
    AddCatalogueEntry(catalogue, sound);
    CatalogueEntry plain = sound;
    plain.path = "voice/QAR9800_.WAV";
    plain.loops = false;
    AddCatalogueEntry(catalogue, plain);

    const std::string page = CataloguePage(catalogue);
    EXPECT_NE(page.find(">6 files: 2 pictures, 2 sounds, 2 other files<"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"fighters/00/P00_A.json\"><img decoding=\"async\" data-src=\"fighters/00/P00_A.PNG\" "
                        "width=\"128\" height=\"64\""),
              std::string::npos);
    EXPECT_NE(page.find("map of 3 frames in P00_A.PNG"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"fighters/00/P00_B.json\">file</a>"), std::string::npos) << "no atlas of its name";
    EXPECT_NE(page.find("map of 1 frame<br>"), std::string::npos);
    EXPECT_EQ(Occurrences(page, "<svg class=\"wave\""), 2u);
    EXPECT_EQ(Occurrences(page, "M0.5 10V30M1.5 10V30"), 2u);
    // Samples 4000 to 17999 of 20000 over 280 columns: columns 56 to 251.
    EXPECT_EQ(Occurrences(page, "<rect x=\"56\" width=\"196\""), 1u);
    EXPECT_EQ(Occurrences(page, "<button class=\"loop\""), 1u);
    EXPECT_NE(page.find("data-start=\"0.125000\" data-end=\"0.562500\""), std::string::npos);
    EXPECT_NE(page.find("<p id=\"none\" hidden>"), std::string::npos);
}

// A WAV file as the writer makes it: RIFF, the format, `between` (chunks the
// reader must pass over), the data chunk's head telling `told` bytes, then
// `samples` of 16 bits.
std::vector<std::uint8_t> Wav(int channels, int bits, const std::vector<std::uint8_t>& between,
                              const std::vector<std::int16_t>& samples, std::uint32_t told) {
    std::vector<std::uint8_t> out;
    const auto le = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // Byte by byte: g++ 12 at -O2 takes a four-byte insert into the empty
    // vector for an overflow.
    const auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(four[i]));
    };
    text("RIFF");
    le(0, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(channels), 2);
    le(8000, 4);
    le(static_cast<std::uint32_t>(8000 * channels * bits / 8), 4);
    le(static_cast<std::uint32_t>(channels * bits / 8), 2);
    le(static_cast<std::uint32_t>(bits), 2);
    out.insert(out.end(), between.begin(), between.end());
    text("data");
    le(told, 4);
    for (const std::int16_t sample : samples) le(static_cast<std::uint16_t>(sample), 2);
    return out;
}

TEST(CataloguePage, ReadsTheWaveformBackFromTheWav) {
    std::vector<std::int16_t> full;  // the loudest samples, both ways, in one column's stretch each
    for (int i = 0; i < 2 * kWaveColumns; ++i) full.push_back(i % 2 == 0 ? 32767 : -32768);
    const std::vector<std::int16_t> silence(1000, 0);
    std::vector<std::int16_t> stereo;  // the left channel quiet, the right one loud: the louder is drawn
    for (int i = 0; i < 1000; ++i) {
        stereo.push_back(static_cast<std::int16_t>(i % 2 == 0 ? 100 : -100));
        stereo.push_back(static_cast<std::int16_t>(i % 2 == 0 ? 16384 : -16384));
    }
    // A sample chunk of the writer's size and an odd-sized chunk with its pad byte.
    std::vector<std::uint8_t> chunks = {'s', 'm', 'p', 'l', 60, 0, 0, 0};
    chunks.resize(chunks.size() + 60, 0x5A);
    chunks.insert(chunks.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0});
    const auto bytes = [](const std::vector<std::int16_t>& samples) {
        return static_cast<std::uint32_t>(2 * samples.size());
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        int top;  // of every column, -1 for no waveform
        int bottom;
    };
    const std::vector<Case> cases = {
        {"full scale", Wav(1, 16, {}, full, bytes(full)), 0, 40},
        {"silence: one unit about the middle", Wav(1, 16, {}, silence, bytes(silence)), 19, 20},
        {"chunks before the data", Wav(1, 16, chunks, full, bytes(full)), 0, 40},
        {"the louder channel", Wav(2, 16, {}, stereo, bytes(stereo)), 9, 30},
        {"data shorter than told", Wav(1, 16, {}, silence, bytes(silence) + 2), -1, 0},
        {"8-bit samples", Wav(1, 8, {}, silence, bytes(silence)), -1, 0},
        {"no data at all", Wav(1, 16, {}, {}, 0), -1, 0},
        {"no RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, -1, 0},
    };
    test::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder.path() / "sound.wav";
        test::WriteFileBytes(path, c.file);
        CatalogueEntry entry;
        ReadWaveform(path.string(), entry);
        if (c.top < 0) {
            EXPECT_TRUE(entry.waveTop.empty());
            continue;
        }
        ASSERT_EQ(entry.waveTop.size(), std::size_t{kWaveColumns});
        EXPECT_EQ(entry.waveTop, std::vector<std::uint8_t>(kWaveColumns, static_cast<std::uint8_t>(c.top)));
        EXPECT_EQ(entry.waveBottom, std::vector<std::uint8_t>(kWaveColumns, static_cast<std::uint8_t>(c.bottom)));
    }
    CatalogueEntry missing;
    ReadWaveform((folder.path() / "none.wav").string(), missing);
    EXPECT_TRUE(missing.waveTop.empty());
}

// A WAV that sox makes, a sine at half of full scale that swells: its
// waveform reaches a quarter from the top and bottom where it is loudest.
TEST(CataloguePage, DrawsTheWaveformOfAWavThatSoxMakes) {
#ifdef _WIN32
    GTEST_SKIP() << "sox is not run under Windows";
#else
    test::TempDir folder;
    const std::filesystem::path path = folder.path() / "sine.wav";
    ASSERT_EQ(test::RunShell("sox -n -r 8000 -c 2 -b 16 " + test::Quoted(path) +
                             " synth 1 sine 440 vol 0.5 fade t 0.5 1 0.01")
                  .status,
              0);
    CatalogueEntry entry;
    ReadWaveform(path.string(), entry);
    ASSERT_EQ(entry.waveTop.size(), std::size_t{kWaveColumns});
    EXPECT_LE(entry.waveTop.front(), 19) << "the fade starts from silence but its first column holds some sound";
    EXPECT_NEAR(entry.waveTop[kWaveColumns / 2], 10, 1);
    EXPECT_NEAR(entry.waveBottom[kWaveColumns / 2], 30, 1);
    EXPECT_GT(entry.waveTop.front(), entry.waveTop[kWaveColumns / 2]) << "it swells";
#endif
}

}  // namespace
}  // namespace qar
