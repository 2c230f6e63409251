/*
 * Checks the page built from a run's catalogue of written files. The tests add records with
 * AddCatalogueEntry, in the order a run would write them, have CataloguePage turn the catalogue
 * into one string and search that string for exact pieces of markup, so a change to the page's
 * wording or attributes must be followed here. Order matters, since groups and replacements depend
 * on which record came later. Thumbnail sizes are checked directly through ThumbnailOf, without a
 * page.
 */
#include "output/catalogue_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Same path as the first record but another job and source, so the path alone decides what is
    // replaced.
    AddCatalogueEntry(catalogue, Picture("fighter:47", "DATA/OBJ/P2F.GRC", "P19_A000.BMP"));
    EXPECT_EQ(catalogue.replacements, 1u);
    const std::string page = CataloguePage(catalogue);
    EXPECT_EQ(Occurrences(page, "src=\"P19_A000.BMP\""), 1u);
    const std::size_t kept = page.find("src=\"P19_A001.BMP\"");
    const std::size_t later = page.find("src=\"P19_A000.BMP\"");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_LT(kept, later) << "the replacing file comes at its own place";
    // A found position is below npos: the page must name the source of the replacing record.
    EXPECT_LT(page.find("DATA/OBJ/P2F.GRC"), std::string::npos);
    // Three records were added, but the total counts the files that remain.
    EXPECT_NE(page.find("2 files: 2 pictures, 0 sounds"), std::string::npos);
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

}  // namespace
}  // namespace qar
