#include "output/png_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "output/destination.h"
#include "output/picture_out.h"
#include "tests/output/encoded.h"
#include "tests/output/image_magick.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using Pixels = std::vector<std::uint8_t>;

// `pixels` (in the decoders' order) with the context's WorkPalette to the
// run's destination: PNG files unless the test chose a PNG listing.
Fault Emit(test::TestContext& context, Pixels& pixels, int width, int height, PixelLayout layout,
           const char* prefix = "PIC") {
    if (context->Settings.Destination == nullptr) ChooseFiles(*context, PictureFormat::Png);
    qar::Picture picture{pixels, width, height, layout, Bytes(context->Image.WorkPalette), -1, prefix};
    return PutPicture(*context, picture);
}

Fault Write(test::TestContext& context, Pixels pixels, int width, int height, PixelLayout layout, const char* prefix) {
    return Emit(context, pixels, width, height, layout, prefix);
}

#ifndef _WIN32
// The PNG encoder alone, in memory, over `pixels` in the decoders' order and
// the context's WorkPalette; what it put is left in PIC.PNG for the outside
// readers, and its fault returned.
Fault Encode(test::TestContext& context, const Pixels& pixels, int width, int height, PixelLayout layout) {
    Pixels rows = layout == PixelLayout::Indexed16 ? test::FileNibbles(pixels) : pixels;
    const qar::Picture picture{rows, width, height, layout, Bytes(context->Image.WorkPalette)};
    test::EncoderScratch scratch;
    Pixels file;
    const Fault fault = EncodePng(picture, scratch.png, test::GatherInto(file));
    test::WriteFileBytes(context.out() / "PIC.PNG", file);
    return fault;
}

void SetAlphas(ConversionContext& context, std::uint8_t alpha) {
    for (std::size_t entry = 0; entry < 256; ++entry) {
        const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry ^ 0xFF),
                                      static_cast<std::uint8_t>(entry * 3), alpha};
        std::copy(bgra, bgra + 4, context.Image.WorkPalette.begin() + static_cast<std::ptrdiff_t>(entry * 4));
    }
}

// Bytes that deflate cannot shrink, so that the rows fill several IDAT chunks.
Pixels Noise(std::size_t size) {
    Pixels bytes(size);
    std::uint32_t state = 0x12345678;
    for (std::uint8_t& byte : bytes) {
        state = state * 1'103'515'245 + 12'345;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Pillow's reading of one file: "MODE DEPTH WIDTH HEIGHT PALETTE TRNS CRC
// MINALPHA" (see pillow_dump.py).
std::string Pillow(const std::filesystem::path& png) {
    bool ok = false;
    const Pixels text = test::RunForOutput(
        "echo '" + png.string() + "' | /usr/bin/python3 '" QAR_SOURCE_DIR "/tests/output/pillow_dump.py'", ok);
    std::string line(text.begin(), text.end());
    return ok ? line.substr(line.find(' ') + 1) : "(unreadable)";
}

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

bool PngcheckValid(const std::filesystem::path& png) {
    bool ok = false;
    test::RunForOutput("/usr/bin/pngcheck -q '" + png.string() + "' >/dev/null 2>&1", ok);
    return ok;
}
#endif

// The palette's alpha decides tRNS: none while every entry the layout uses is
// 254 or 255, otherwise every entry's alpha with 254 written as 255.
TEST(PngEncoder, TransparencyChunkOnlyForATranslucentEntry) {
#ifdef _WIN32
    GTEST_SKIP() << "Pillow judges the PNG files on POSIX only";
#else
    const struct {
        const char* what;
        PixelLayout layout;
        int entry;  // the entry given `alpha`; the others are 255 or 254 in turn
        std::uint8_t alpha;
        std::string transparency;  // as Pillow gives it: "-" or the entries' alphas in hexadecimal
    } cases[] = {
        {"opaque 256 colours", PixelLayout::Indexed256, 0, 255, "-"},
        {"opaque 16 colours", PixelLayout::Indexed16, 3, 254, "-"},
        {"16 colours, entry 16 and on unused", PixelLayout::Indexed16, 16, 0, "-"},
        {"one translucent entry of 16", PixelLayout::Indexed16, 5, 0x40, "ffffffffff40ffffffffffffffffffff"},
        {"253 is translucent", PixelLayout::Indexed16, 15, 253,
         "ffffffffffffffffffffffffffffff"
         "fd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestContext context;
        SetAlphas(*context, 255);
        for (std::size_t entry = 1; entry < 256; entry += 2) context->Image.WorkPalette[entry * 4 + 3] = 254;
        context->Image.WorkPalette[static_cast<std::size_t>(c.entry) * 4 + 3] = c.alpha;
        Pixels pixels = {0x10, 0x32, 0x54, 0x76};  // 16 colours: 0 1 2 3 4 5 6 7 (decoder order)
        ASSERT_EQ(Encode(context, pixels, c.layout == PixelLayout::Indexed16 ? 8 : 4, 1, c.layout), Fault::None);
        const std::vector<std::string> fields = Fields(Pillow(context.out() / "PIC.PNG"));
        ASSERT_EQ(fields.size(), 8u);
        EXPECT_EQ(fields[0], "P");
        EXPECT_EQ(fields[1], c.layout == PixelLayout::Indexed16 ? "4" : "8");
        EXPECT_EQ(fields[4].size(), c.layout == PixelLayout::Indexed16 ? 16u * 6 : 256u * 6) << "every entry";
        EXPECT_EQ(fields[5], c.transparency);
        EXPECT_TRUE(context.recorder().warnings.empty());
    }
#endif
}

// Noise rows fill several IDAT chunks; a true-colour row of 68,000 bytes
// passes the row block. Pillow must read back every pixel, left to right.
TEST(PngEncoder, LargePicturesSpanChunksAndBlocks) {
#ifdef _WIN32
    GTEST_SKIP() << "Pillow judges the PNG files on POSIX only";
#else
    const struct {
        PixelLayout layout;
        int width, height;
    } cases[] = {
        {PixelLayout::Indexed256, 300, 600},
        {PixelLayout::Indexed16, 640, 448},
        {PixelLayout::TrueColour, 17'000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ColourCount(c.layout));
        test::TestContext context;
        SetAlphas(*context, 255);
        Pixels pixels = Noise(static_cast<std::size_t>(PictureBytes(c.width, c.height, c.layout).value));
        const Pixels original = pixels;
        ASSERT_EQ(Encode(context, pixels, c.width, c.height, c.layout), Fault::None);
        const std::filesystem::path png = context.out() / "PIC.PNG";
        EXPECT_TRUE(PngcheckValid(png));
        EXPECT_GT(std::filesystem::file_size(png), kPngStagingSize) << "more than one chunk's worth";

        // What Pillow must decode: one index per pixel, the left one of a
        // 4-bit pair in the decoder's low nibble; or red, green, blue, alpha.
        Pixels expected;
        for (std::size_t at = 0; at < original.size(); ++at) {
            if (c.layout == PixelLayout::Indexed16) {
                expected.insert(expected.end(), {static_cast<std::uint8_t>(original[at] & 0x0F),
                                                 static_cast<std::uint8_t>(original[at] >> 4)});
            } else if (c.layout == PixelLayout::TrueColour && at % 4 == 0) {
                expected.insert(expected.end(), {original[at + 2], original[at + 1], original[at], original[at + 3]});
            } else if (c.layout == PixelLayout::Indexed256) {
                expected.push_back(original[at]);
            }
        }
        bool ok = false;
        const Pixels decoded = test::RunForOutput(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; "
            "sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())\" '" +
                png.string() + "'",
            ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(decoded == expected);
    }
#endif
}

// PNG holds no picture of width or height 0: nothing is written and nothing
// is wrong; a listing does not tell it either.
TEST(PngFiles, EmptyPictureIsNotWritten) {
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        test::TestContext context;
        Pixels none;
        EXPECT_EQ(Emit(context, none, width, height, PixelLayout::TrueColour), Fault::None);
        EXPECT_EQ(Emit(context, none, width * 2, height, PixelLayout::Indexed16), Fault::None);
        EXPECT_TRUE(std::filesystem::is_empty(context.out()));
        EXPECT_TRUE(context.recorder().warnings.empty());

        int told = 0;
        const Listing listing{[](void* user, const ListedPicture&) { ++*static_cast<int*>(user); }, nullptr, &told};
        ChooseListing(*context, PictureFormat::Png, listing);
        EXPECT_EQ(Emit(context, none, width, height, PixelLayout::Indexed256), Fault::None);
        EXPECT_EQ(told, 0);
    }
}

// Refusals name the PNG file; a stop is silent.
TEST(PngFiles, RefusalsWarnWithThePngName) {
    test::TestContext context;
    Pixels pixels(64);
    EXPECT_EQ(Emit(context, pixels, 3, 2, PixelLayout::Indexed16), Fault::WriteFailed);  // an odd 4-bit width
    const std::string name = (context.out() / "PIC.PNG").string();
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kFileUnwritable, name}}));

    context.recorder().warnings.clear();
    EXPECT_EQ(Write(context, Pixels(15), 2, 2, PixelLayout::TrueColour, "PIC"), Fault::WriteFailed);  // one byte short
    EXPECT_EQ(Write(context, Pixels(16), 2, 2, PixelLayout::TrueColour, std::string(300, 'L').c_str()),
              Fault::WriteFailed);
    ASSERT_EQ(context.recorder().warnings.size(), 2u);
    EXPECT_EQ(context.recorder().warnings[0].caption, name);
    EXPECT_NE(context.recorder().warnings[1].caption.find("LLL.PNG"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(name));

    context.recorder().warnings.clear();
    context->Control.StopRequested = true;
    EXPECT_EQ(Write(context, Pixels(16), 2, 2, PixelLayout::TrueColour, "PIC"), Fault::WriteFailed);
    EXPECT_TRUE(context.recorder().warnings.empty());
}

// A full disk: the file goes, the disk is told full once, the run stops.
TEST(PngFiles, AFullDiskRemovesTheFileAndStopsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a device that refuses writes";
#else
    test::TestContext context;
    const std::filesystem::path full = context.out() / "FULL.PNG";
    context->hooks.CreateOutputFile = test::CreateOnFullDisk;
    EXPECT_EQ(Write(context, Noise(300 * 600), 300, 600, PixelLayout::Indexed256, "FULL"), Fault::WriteFailed);
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kDiskFull, full.string()}}));
    EXPECT_FALSE(std::filesystem::exists(full));
    EXPECT_TRUE(StopRequested(*context));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
#endif
}

}  // namespace
}  // namespace qar
