// The sample catalogue through PNG output with Pillow and pngcheck as the
// judges: every PNG file that the Gallery and Other jobs write holds exactly
// the drawn indices and palette, the palette's alpha when it has a translucent
// entry, or the drawn RGBA; and the listing of the same jobs tells exactly
// those files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/destination.h"
#include "output/picture_plan.h"
#include "output/png_encoder.h"
#include "sampledisc/sample_catalogue.h"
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

// Two lowercase digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff". An empty vector
// gives "-" so that the text is never empty: the fields of a dump line are split at white space,
// and an empty one would shift all that follow.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text.empty() ? "-" : text;
}

// The inner crc32 call with Z_NULL gives zlib's starting value and the outer one runs over the
// bytes. The buffer takes eight digits and the closing zero; leading zeros are kept because the
// result is compared as text.
std::string Crc(const std::vector<std::uint8_t>& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32(crc32(0, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
    return text;
}

// One line of pillow_dump.py.
struct Decoded {
    // The members stand in the order in which DecodeWithPillow reads the fields of a line. A
    // palette or transparency that the picture does not have is "-", not empty.
    std::string mode;
    int depth = 0, width = 0, height = 0;
    std::string palette, transparency, crc;
    int leastAlpha = 0;
};

// What Pillow must find in the PNG of a drawn picture.
Decoded ExpectedPng(const DrawnPicture& picture) {
    Decoded want;
    want.width = picture.width;
    want.height = picture.height;
    want.leastAlpha = kFullAlpha;
    if (picture.layout == PixelLayout::TrueColour) {
        want.mode = "RGBA";
        want.depth = 8;
        want.palette = want.transparency = "-";
        // Pixels are four bytes each with alpha last, so alpha sits at 3, 7, 11 and so on. It is
        // taken as drawn, without the rounding up to 255 that palette alphas get below.
        for (std::size_t at = 3; at < picture.pixels.size(); at += 4)
            want.leastAlpha = std::min<int>(want.leastAlpha, picture.pixels[at]);
        want.crc = Crc(picture.pixels);
        return want;
    }
    want.mode = "P";
    // Only the depth differs between the two indexed layouts. The drawn pixels hold one index per
    // byte in both, so the checksum below is over whole bytes even when the PNG packs two indices
    // into one.
    want.depth = picture.layout == PixelLayout::Indexed16 ? 4 : 8;
    std::vector<std::uint8_t> colours, alphas;
    bool translucent = false;
    for (const ConsoleColour& colour : picture.palette) {
        colours.insert(colours.end(), {colour.red, colour.green, colour.blue});
        const int alpha = PaletteAlpha(colour);
        translucent = translucent || alpha < kOpaqueFrom;
        // Alphas from 254 up count as opaque and become 255. A stored 0x7F doubles to 254 and is
        // written as 255, while 0x7E gives 252, stays as it is and makes the palette translucent.
        alphas.push_back(static_cast<std::uint8_t>(alpha < kOpaqueFrom ? alpha : kFullAlpha));
    }
    want.palette = Hex(colours);
    // One translucent entry is enough to expect the alphas of the whole palette, even if no pixel
    // uses that entry. The least alpha below looks only at entries that pixels do use, so it can
    // be 255 while transparency is not "-".
    want.transparency = translucent ? Hex(alphas) : "-";
    for (const std::uint8_t index : picture.pixels) want.leastAlpha = std::min<int>(want.leastAlpha, alphas[index]);
    want.crc = Crc(picture.pixels);
    return want;
}

// Swaps the last four characters, which BmpName always makes ".BMP". Prefix "P00_A" with number 10
// gives "P00_A00A.PNG"; a negative number adds no digits.
std::string PngName(const std::string& prefix, int number) {
    std::string name = test::BmpName(prefix, number);
    return name.replace(name.size() - 4, 4, ".PNG");
}

// The catalogue's two jobs with PNG output into `output`, or their listing.
test::JobRecord RunPngJobs(const test::TempDir& disc, const std::filesystem::path& output, const Listing* listing) {
    // Both jobs run in one context, so a single record holds the hook calls of the two and the
    // output choice is made once, ahead of them. The listing is captured by pointer and has to
    // live only until RunJob returns.
    return test::RunJob(disc, output, [listing](ConversionContext& context) {
        if (listing != nullptr) {
            ChooseListing(context, PictureFormat::Png, *listing);
        } else {
            ChooseFiles(context, PictureFormat::Png);
        }
        RunGalleryJob(context);
        RunOtherJob(context);
    });
}

std::map<std::string, Decoded> DecodeWithPillow(const std::filesystem::path& folder, bool& ok) {
    const std::filesystem::path names = folder / "names.txt";
    {
        // The inner block closes the stream before the script starts; otherwise the last names
        // could still sit in the buffer when the script reads the list. The list lies in the same
        // folder but does not end in ".PNG", so neither this loop nor the later *.PNG pattern
        // picks it up.
        std::ofstream list(names);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".PNG") list << entry.path().string() << "\n";
        }
    }
    const std::vector<std::uint8_t> text = test::RunForOutput(
        "/usr/bin/python3 '" QAR_SOURCE_DIR "/tests/output/pillow_dump.py' < '" + names.string() + "'", ok);
    std::map<std::string, Decoded> decoded;
    std::istringstream lines(std::string(text.begin(), text.end()));
    // Each line starts with the name that becomes the key, followed by eight fields without
    // spaces. The test looks the keys up by bare file name, so a line that begins with a full path
    // would not be found.
    for (std::string name; lines >> name;) {
        Decoded& d = decoded[name];
        lines >> d.mode >> d.depth >> d.width >> d.height >> d.palette >> d.transparency >> d.crc >> d.leastAlpha;
    }
    return decoded;
}

// The vector keeps the order and any repeated name; the map keeps only the last picture listed
// under a name, just as the last file written under a name is the one left on disk.
struct ListedFiles {
    std::vector<std::string> names;
    std::map<std::string, ListedPicture> pictures;
};

// Called once per listed picture, with `user` being the ListedFiles that the Listing was given.
// Only the file name is kept, because the listing runs with another output folder than the run
// that wrote the files.
void RecordListed(void* user, const ListedPicture& picture) {
    auto& listed = *static_cast<ListedFiles*>(user);
    const std::string name = std::filesystem::path(picture.path).filename().string();
    listed.names.push_back(name);
    listed.pictures[name] = picture;
}

#endif

TEST(SampleCataloguePng, PillowFindsTheDrawnPicturesAndPngcheckFindsEveryFileValid) {
#ifdef _WIN32
    GTEST_SKIP() << "Pillow and pngcheck judge the PNG files on POSIX only";
#else
    test::TempDir disc, output;
    ASSERT_EQ(sample::WriteSampleCatalogue(disc.path()), 0);
    const test::JobRecord written = RunPngJobs(disc, output.path(), nullptr);
    EXPECT_TRUE(written.recorder.warnings.empty());

    std::map<std::string, DrawnPicture> drawn;  // by file name; a later picture replaces an earlier one
    std::vector<std::string> expectedNames;
    for (const auto* list : {&sample::GalleryCatalogue(), &sample::OtherCatalogue()}) {
        for (const sample::CatalogueFile& file : *list) {
            for (DrawnPicture& picture : sample::DrawnPictures(file)) {
                const std::string name = PngName(file.prefix, picture.number);
                // A name goes in once per picture, repeats included, since the listing is compared
                // with this sequence. Pictures that PNG cannot hold are left out here but stay in
                // `drawn`, where their absence from the folder is checked.
                if (PngHolds(picture.width, picture.height)) expectedNames.push_back(name);
                drawn[name] = std::move(picture);
            }
        }
    }

    bool ok = false;
    const std::map<std::string, Decoded> decoded = DecodeWithPillow(output.path(), ok);
    ASSERT_TRUE(ok);
    // Every form that PNG output keeps is there to be judged.
    int opaquePalettes = 0, translucentPalettes = 0, fourBit = 0, rgbaWithAlpha = 0;
    for (const auto& [name, picture] : drawn) {
        SCOPED_TRACE(name);
        const auto found = decoded.find(name);
        if (!PngHolds(picture.width, picture.height)) {
            EXPECT_EQ(found, decoded.end()) << "a picture without pixels has no PNG";
            continue;
        }
        ASSERT_NE(found, decoded.end());
        const Decoded& got = found->second;
        const Decoded want = ExpectedPng(picture);
        EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(got.depth, want.depth);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.palette, want.palette);
        EXPECT_EQ(got.transparency, want.transparency);
        EXPECT_EQ(got.crc, want.crc) << "the decoded indices or RGBA differ";
        EXPECT_EQ(got.leastAlpha, want.leastAlpha);
        if (want.mode == "P") {
            // A conditional expression picks the counter to raise. These counts come from the
            // expected values, so they tell what the catalogue offers, not what the encoder made
            // of it.
            ++(want.transparency == "-" ? opaquePalettes : translucentPalettes);
            fourBit += want.depth == 4;
        } else {
            rgbaWithAlpha += want.leastAlpha < kOpaqueFrom;
        }
    }
    // Without these four checks the loop above would also pass on a catalogue that had lost, say,
    // all its 4-bit pictures.
    EXPECT_GT(opaquePalettes, 0);
    EXPECT_GT(translucentPalettes, 0);
    EXPECT_GT(fourBit, 0);
    EXPECT_GT(rgbaWithAlpha, 0);

    // Changing into the folder first lets the shell expand *.PNG there, and 2>&1 brings error
    // output into the report that is shown on failure.
    const std::vector<std::uint8_t> report =
        test::RunForOutput("cd '" + output.path().string() + "' && /usr/bin/pngcheck -q *.PNG 2>&1", ok);
    EXPECT_TRUE(ok) << std::string(report.begin(), report.end());

    // The listing of the same jobs names the files in the order written, each
    // translucent exactly when its PNG has a tRNS chunk or an alpha below 254.
    ListedFiles listed;
    const Listing listing{RecordListed, nullptr, &listed};
    // RunJob needs an output folder in any case. This one has to be empty afterwards, which shows
    // that listing creates no file.
    test::TempDir nowhere;
    const test::JobRecord listedRun = RunPngJobs(disc, nowhere.path(), &listing);
    EXPECT_EQ(listedRun.recorder.warnings, written.recorder.warnings);
    // Comparing whole vectors catches a missing, additional, repeated or misplaced name in one
    // step.
    EXPECT_EQ(listed.names, expectedNames);
    EXPECT_TRUE(std::filesystem::is_empty(nowhere.path()));
    for (const auto& [name, picture] : listed.pictures) {
        const auto found = decoded.find(name);
        ASSERT_NE(found, decoded.end()) << name;
        EXPECT_EQ(picture.width, found->second.width) << name;
        EXPECT_EQ(picture.height, found->second.height) << name;
        const Decoded& png = found->second;
        EXPECT_EQ(picture.translucent, png.mode == "P" ? png.transparency != "-" : png.leastAlpha < kOpaqueFrom)
            << name;
    }
#endif
}

}  // namespace
}  // namespace qar
