// The sample catalogue round trip with ImageMagick as the judge: every BMP
// file that the Gallery and Other jobs write from the sample catalogue shows
// exactly what the catalogue writer drew, in the form image output must choose.
#include "sampledisc/sample_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/output/image_magick.h"
#include "tests/sampledisc/catalogue_run.h"

namespace qar {
namespace {

#ifndef _WIN32
using sample::ConsoleColour;
using sample::DrawnPicture;

using test::kFullAlpha;
using test::kOpaqueFrom;
using test::PaletteAlpha;

// Looks at every entry, used by a pixel or not, so a single unused translucent entry makes the
// picture lose its palette form. An empty palette counts as opaque.
bool PaletteOpaque(const DrawnPicture& picture) {
    for (const ConsoleColour& colour : picture.palette) {
        if (PaletteAlpha(colour) < kOpaqueFrom) return false;
    }
    return true;
}

std::uint8_t Blend(int source, int alpha, int background) {
    // The two weights add up to kFullAlpha, so the result stays within a byte: alpha 0 gives the
    // background and kFullAlpha the source unchanged. The division drops the fraction, and as the
    // BMP bytes are compared exactly, output that rounded to nearest would differ by one in
    // places.
    return static_cast<std::uint8_t>((source * alpha + background * (kFullAlpha - alpha)) / kFullAlpha);
}

bool Indexed(const DrawnPicture& picture) {
    return picture.layout != PixelLayout::TrueColour && PaletteOpaque(picture);
}

// Red, green, blue per pixel as the BMP must show them over `background`.
std::vector<std::uint8_t> ExpectedRgb(const DrawnPicture& picture, Rgb background) {
    // Both factors are widened before the product, so it is not computed in int.
    const std::size_t pixels = std::size_t(picture.width) * std::size_t(picture.height);
    std::vector<std::uint8_t> rgb(pixels * 3);
    std::uint8_t* out = rgb.data();
    const bool indexed = Indexed(picture);
    // Every palette entry as it must show; a true-colour pixel is blended on its own.
    std::vector<std::array<std::uint8_t, 3>> shown(picture.palette.size());
    for (std::size_t entry = 0; entry < picture.palette.size(); ++entry) {
        const ConsoleColour& colour = picture.palette[entry];
        // In a picture that keeps its palette, an entry just below full alpha must show its own
        // colour untouched. Once another entry forces flattening, the same entry is blended with
        // its real alpha.
        const int alpha = indexed ? kFullAlpha : PaletteAlpha(colour);
        shown[entry] = {Blend(colour.red, alpha, background.red), Blend(colour.green, alpha, background.green),
                        Blend(colour.blue, alpha, background.blue)};
    }
    const std::uint8_t* in = picture.pixels.data();
    for (std::size_t pixel = 0; pixel < pixels; ++pixel, out += 3) {
        if (picture.layout == PixelLayout::TrueColour) {
            out[0] = Blend(in[0], in[3], background.red);
            out[1] = Blend(in[1], in[3], background.green);
            out[2] = Blend(in[2], in[3], background.blue);
            in += 4;
        } else {
            // The index is used unchecked, so the drawn pixels must stay below the palette size.
            const auto& colour = shown[*in++];
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        }
    }
    return rgb;
}

struct Expected {
    std::string name;
    DrawnPicture picture;
};

std::vector<Expected> EveryDrawnPicture() {
    std::vector<Expected> all;
    // Gallery pictures come first and then the others, each in catalogue order. The batches below
    // depend only on this list's order matching the paths handed to ImageMagick.
    for (const auto* list : {&sample::GalleryCatalogue(), &sample::OtherCatalogue()}) {
        for (const sample::CatalogueFile& file : *list) {
            for (DrawnPicture& picture : sample::DrawnPictures(file)) {
                std::string name = test::BmpName(file.prefix, picture.number);
                all.push_back(Expected{std::move(name), std::move(picture)});
            }
        }
    }
    return all;
}

std::string QuotedPaths(const std::filesystem::path& folder, const std::vector<Expected>& batch) {
    std::string paths;
    // Every path brings its own leading space, so the text can be put straight after a command.
    // The paths keep the batch's order, which is what ties ImageMagick's output back to the
    // pictures.
    for (const Expected& expected : batch) paths += " '" + (folder / expected.name).string() + "'";
    return paths;
}

// ImageMagick's colour map of an indexed BMP as "r,g,b" per entry.
std::vector<std::string> MagickColourMap(const std::filesystem::path& bmp) {
    bool ok = false;
    const std::vector<std::uint8_t> text =
        test::RunForOutput("/usr/bin/identify -verbose '" + bmp.string() + "' 2>/dev/null", ok);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<std::string> entries;
    bool inMap = false;
    // Skips ahead to the "Colormap:" line and then takes entries until one fails to match. From
    // "0: (8,16,24) #081018" the text between the brackets, "8,16,24", is kept.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Colormap:") != std::string::npos) {
            inMap = true;
            continue;
        }
        if (!inMap) continue;
        const std::size_t open = line.find(": (");
        // The first line without an entry ends the map, so later lines of the verbose report that
        // happen to contain brackets are not taken for colours.
        if (open == std::string::npos) break;
        const std::size_t close = line.find(')', open);
        entries.push_back(line.substr(open + 3, close - open - 3));
    }
    // A failed command is not reported here: it leaves the list empty, and the caller's comparison
    // with a drawn palette then fails.
    return entries;
}

#endif

TEST(SampleCatalogueRoundTrip, EveryBmpShowsWhatWasDrawnInTheRightForm) {
#ifdef _WIN32
    GTEST_SKIP() << "ImageMagick judges the BMP files on POSIX only";
#else
    test::CatalogueRun& run = test::SharedCatalogueRun();
    ASSERT_TRUE(run.written);
    const std::vector<Expected> all = EveryDrawnPicture();
    // Guards against a catalogue that has shrunk or come out empty, with which the loops below
    // would pass without checking much.
    ASSERT_GT(all.size(), 900u);

    // One ImageMagick process handles up to 64 pictures, which limits both the length of the
    // command line and the pixel data held at a time.
    constexpr std::size_t kBatch = 64;
    int mismatched = 0;
    for (std::size_t first = 0; first < all.size(); first += kBatch) {
        // The last batch is cut at the end of the list: with 1000 pictures it starts at 960 and
        // holds 40.
        const std::vector<Expected> batch(all.begin() + first, all.begin() + std::min(all.size(), first + kBatch));
        const std::string paths = QuotedPaths(run.output.path(), batch);

        bool ok = false;
        // Raw RGB output has no headers, so the pictures follow one another directly and can be
        // told apart only by their expected sizes.
        const std::vector<std::uint8_t> rgb =
            test::RunForOutput("/usr/bin/convert" + paths + " -depth 8 rgb:- 2>/dev/null", ok);
        ASSERT_TRUE(ok) << paths;
        // The doubled backslash leaves the line break for identify to interpret. %r prints the
        // storage class and the colour space as two words.
        const std::vector<std::uint8_t> classes =
            test::RunForOutput("/usr/bin/identify -format '%w %h %r\\n'" + paths + " 2>/dev/null", ok);
        ASSERT_TRUE(ok) << paths;
        std::istringstream lines(std::string(classes.begin(), classes.end()));

        std::size_t at = 0;
        for (const Expected& expected : batch) {
            const DrawnPicture& picture = expected.picture;
            int width = 0, height = 0;
            std::string storageClass, colourSpace;
            // The colour space is read only to move the stream on to the next picture's width.
            lines >> width >> height >> storageClass >> colourSpace;
            EXPECT_EQ(width, picture.width) << expected.name;
            EXPECT_EQ(height, picture.height) << expected.name;
            // Opaque indexed pictures keep their palette; everything else is flattened to 24 bits.
            EXPECT_EQ(storageClass, Indexed(picture) ? "PseudoClass" : "DirectClass") << expected.name;

            const std::vector<std::uint8_t> want = ExpectedRgb(picture, test::kCatalogueBackground);
            // Must come before the comparison, which would otherwise read past the end of a short
            // output.
            ASSERT_LE(at + want.size(), rgb.size()) << expected.name;
            const std::uint8_t* got = rgb.data() + at;
            if (std::memcmp(want.data(), got, want.size()) != 0) {
                // The search needs no limit, because the failed comparison guarantees a differing
                // byte. With a width of 320, byte 1000 lies in pixel 333, reported as (13, 1).
                std::size_t byte = 0;
                while (want[byte] == got[byte]) ++byte;
                const std::size_t pixel = byte / 3;
                ADD_FAILURE() << expected.name << ": first wrong pixel (" << pixel % picture.width << ", "
                              << pixel / picture.width << ")";
                ++mismatched;
            }
            // Moves on by the expected size whether or not the picture matched, so one wrong
            // picture does not spoil the comparison of the next.
            at += want.size();
        }
        // Bytes left over mean that ImageMagick found more pixels than were drawn.
        EXPECT_EQ(at, rgb.size());
        // Checked after each batch, so a fault that hits every picture stops the test early
        // instead of filling the log.
        ASSERT_LT(mismatched, 10);
    }
#endif
}

// The colour maps of the indexed forms hold the drawn palettes, entry for
// entry, unused entries included: one 256-colour bank and one 16-colour mission
// picture, and the entries whose alpha 0x7F (254) still counts as opaque.
TEST(SampleCatalogueRoundTrip, IndexedFormsKeepTheDrawnPalette) {
#ifdef _WIN32
    GTEST_SKIP() << "ImageMagick judges the BMP files on POSIX only";
#else
    test::CatalogueRun& run = test::SharedCatalogueRun();
    ASSERT_TRUE(run.written);
    int checked = 0;
    for (const char* path :
         {"DATA/VIC/BACK00.BIN", "DATA/MENU/BATTLE.BIN", "DATA/MISSION/MIS01.BIN", "DATA/BGUM/10_01.GRC"}) {
        for (const sample::CatalogueFile& file : sample::OtherCatalogue()) {
            if (file.path != path) continue;
            for (const DrawnPicture& picture : sample::DrawnPictures(file)) {
                // A flattened picture has no colour map to compare.
                if (!Indexed(picture)) continue;
                const std::string name = test::BmpName(file.prefix, picture.number);
                std::vector<std::string> want;
                for (const ConsoleColour& colour : picture.palette) {
                    want.push_back(std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                                   std::to_string(colour.blue));
                }
                // Comparing whole lists also checks the number of entries and their order.
                EXPECT_EQ(MagickColourMap(run.output.path() / name), want) << name;
                ++checked;
            }
        }
    }
    // A path that matches no catalogue file is passed over silently, so this count is what shows
    // that pictures were really compared.
    EXPECT_GE(checked, 4);
#endif
}

}  // namespace
}  // namespace qar
