#include "output/bmp_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/messages.h"
#include "output/picture_out.h"
#include "output/picture_plan.h"
#include "tests/output/encoded.h"
#include "tests/output/image_magick.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using enum PixelLayout;

std::uint32_t Field32(const std::vector<std::uint8_t>& file, std::size_t offset) {
    return ReadLe32(file, offset).value_or(0xDEADBEEF);
}

// Rows whose every byte tells its row and column apart.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// The tests below give true colour as the file keeps it, blue, green, red:
// the picture takes it with an opaque alpha, which flattens to the same
// bytes whatever the background. Each whole pixel is taken.
std::vector<std::uint8_t> Opaque(const std::vector<std::uint8_t>& bgr) {
    std::vector<std::uint8_t> bgra;
    for (std::size_t at = 0; at + 3 <= bgr.size(); at += 3)
        bgra.insert(bgra.end(), {bgr[at], bgr[at + 1], bgr[at + 2], 255});
    return bgra;
}

// A picture with the context's WorkPalette, its entries made opaque so that
// an indexed picture keeps them.
qar::Picture PictureOf(test::TestContext& context, std::vector<std::uint8_t>& pixels, int width, int height,
                       PixelLayout layout, const char* prefix = "PIC", int index = -1) {
    for (std::size_t alpha = 3; alpha < context->Image.WorkPalette.size(); alpha += 4)
        context->Image.WorkPalette[alpha] = 255;
    if (layout == TrueColour) pixels = Opaque(pixels);
    return qar::Picture{pixels, width, height, layout, Bytes(context->Image.WorkPalette), index, prefix};
}

// The BMP encoder alone, in memory (16-colour rows already in the files'
// order); the file is also left as PIC.BMP for the outside readers.
Fault Encode(test::TestContext& context, std::vector<std::uint8_t> pixels, int width, int height, PixelLayout layout,
             std::vector<std::uint8_t>& file) {
    const qar::Picture picture = PictureOf(context, pixels, width, height, layout);
    test::EncoderScratch scratch;
    file.clear();
    const Fault fault = EncodeBmp(picture, Rgb{}, scratch.bmp, test::GatherInto(file));
    test::WriteFileBytes(context.out() / "PIC.BMP", file);
    return fault;
}

// A picture to the run's destination (BMP files), with its name.
Fault Write(test::TestContext& context, std::vector<std::uint8_t> pixels, int width, int height, PixelLayout layout,
            const char* prefix = "PIC", int index = -1) {
    qar::Picture picture = PictureOf(context, pixels, width, height, layout, prefix, index);
    return PutPicture(*context, picture);
}

TEST(BmpEncoder, SuffixIsUpperCaseHexAndGrowsPast4095) {
    const struct {
        int index;
        const char* suffix;
    } cases[] = {
        {-1, ""},     {INT_MIN, ""}, {0, "000"},     {10, "00A"},        {31, "01F"},
        {255, "0FF"}, {4095, "FFF"}, {4096, "1000"}, {0x12345, "12345"}, {INT_MAX, "7FFFFFFF"},
    };
    for (const auto& c : cases) {
        char out[9] = "garbage";
        FormatBmpSuffix(c.index, out);
        EXPECT_STREQ(out, c.suffix) << c.index;
    }
}

TEST(BmpFiles, NamesTheFileFromPrefixAndSuffix) {
    test::TestContext context;
    const std::vector<std::uint8_t> pixel(3);
    ASSERT_EQ(Write(context, pixel, 1, 1, TrueColour, "P00_A", 31), Fault::None);
    ASSERT_EQ(Write(context, pixel, 1, 1, TrueColour, "LOGO", -1), Fault::None);
    ASSERT_EQ(Write(context, pixel, 1, 1, TrueColour, "P00_A", 4096), Fault::None);
    EXPECT_TRUE(std::filesystem::exists(context.out() / "P00_A01F.BMP"));
    EXPECT_TRUE(std::filesystem::exists(context.out() / "LOGO.BMP"));
    EXPECT_TRUE(std::filesystem::exists(context.out() / "P00_A1000.BMP"));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
    EXPECT_TRUE(context.recorder().warnings.empty());
}

// A 24-bit width whose rows pass the staging block and take pad bytes.
constexpr int kWiderThanStaging = static_cast<int>(kBmpStagingSize / 3 + 1);
static_assert(3 * kWiderThanStaging > kBmpStagingSize && 3 * kWiderThanStaging % 4 != 0);

// File sizes, data offsets and row padding; every file row must be the
// picture row counted from the bottom, followed by zero pad bytes. The large
// cases cross the staging block in the middle of rows and of pads, and write
// rows larger than the block between staged pieces.
TEST(BmpEncoder, SizesOffsetsAndPadding) {
    const std::uint32_t wideRow = (3 * kWiderThanStaging + 3) / 4 * 4;
    const struct {
        int width, height;
        PixelLayout layout;
        std::uint32_t fileSize, dataOffset, fileRowBytes;
    } cases[] = {
        {250, 300, Indexed256, 1078 + 300 * 252, 1078, 252},
        {333, 200, TrueColour, 54 + 200 * 1000, 54, 1000},
        {3, 5500, TrueColour, 54 + 5500 * 12, 54, 12},  // file row 5456 ends 1 byte before the block does
        {kWiderThanStaging, 3, TrueColour, 54 + 3 * wideRow, 54, wideRow},
        {640, 448, TrueColour, 860'214, 54, 1920},
        {256, 256, Indexed256, 66'614, 1078, 256},
        {512, 256, Indexed16, 65'654, 118, 256},
        {1, 3, TrueColour, 54 + 3 * 4, 54, 4},
        {2, 3, TrueColour, 54 + 3 * 8, 54, 8},
        {3, 3, TrueColour, 54 + 3 * 12, 54, 12},
        {250, 2, Indexed256, 1078 + 2 * 252, 1078, 252},
        {16, 2, Indexed16, 118 + 2 * 8, 118, 8},
        {7, 0, TrueColour, 54, 54, 24},
        {5, 0, Indexed256, 1078, 1078, 8},
        {4, 0, Indexed16, 118, 118, 4},
        {0, 3, TrueColour, 54, 54, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << ColourCount(c.layout));
        test::TestContext context;
        const int bits = c.layout == TrueColour ? 24 : c.layout == Indexed256 ? 8 : 4;
        const std::size_t rowBytes = static_cast<std::size_t>(c.width) * bits / 8;
        const std::vector<std::uint8_t> pixels = Pattern(rowBytes * c.height);
        std::vector<std::uint8_t> file;
        ASSERT_EQ(Encode(context, pixels, c.width, c.height, c.layout, file), Fault::None);
        EXPECT_EQ(BmpFileSize(c.width, c.height, c.layout).value, c.fileSize);

        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(Field32(file, 2), c.fileSize);
        EXPECT_EQ(Field32(file, 10), c.dataOffset);
        for (int row = 0; row < c.height; ++row) {
            const std::size_t at = c.dataOffset + static_cast<std::size_t>(row) * c.fileRowBytes;
            const std::size_t from = static_cast<std::size_t>(c.height - 1 - row) * rowBytes;
            ASSERT_TRUE(std::equal(pixels.begin() + from, pixels.begin() + from + rowBytes, file.begin() + at))
                << "file row " << row;
            ASSERT_TRUE(std::all_of(file.begin() + at + rowBytes, file.begin() + at + c.fileRowBytes,
                                    [](std::uint8_t b) { return b == 0; }))
                << "pad of file row " << row;
        }
#ifndef _WIN32
        // ImageMagick's resource policy refuses pictures wider than 16,384 pixels.
        if (c.height > 0 && c.width > 0 && c.width <= 16'384) {
            EXPECT_EQ(test::MagickSize(context.out() / "PIC.BMP"),
                      std::to_string(c.width) + " " + std::to_string(c.height));
        }
#endif
    }
}

TEST(BmpEncoder, HeaderAndPaletteByteByByte) {
    test::TestContext context;
    for (std::size_t i = 0; i < context->Image.WorkPalette.size(); ++i)
        context->Image.WorkPalette[i] = static_cast<std::uint8_t>(i);
    // 6 x 2 pixels of 4 bits: rows of 3 bytes and 1 pad byte.
    const std::vector<std::uint8_t> pixels = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    std::vector<std::uint8_t> file;
    ASSERT_EQ(Encode(context, pixels, 6, 2, Indexed16, file), Fault::None);
    const std::vector<std::uint8_t> header = {
        'B',  'M',               // signature
        0x7E, 0x00, 0x00, 0x00,  // file size 126 = 118 + 2 * (3 + 1)
        0x00, 0x00, 0x00, 0x00,  // reserved, reserved
        0x76, 0x00, 0x00, 0x00,  // pixel rows at 118
        0x28, 0x00, 0x00, 0x00,  // information header size 40
        0x06, 0x00, 0x00, 0x00,  // width 6
        0x02, 0x00, 0x00, 0x00,  // height 2, rows bottom-up
        0x01, 0x00,              // planes
        0x04, 0x00,              // bits per pixel
        0x00, 0x00, 0x00, 0x00,  // compression none
        0x00, 0x00, 0x00, 0x00,  // image size
        0x00, 0x00, 0x00, 0x00,  // horizontal resolution
        0x00, 0x00, 0x00, 0x00,  // vertical resolution
        0x10, 0x00, 0x00, 0x00,  // colours used 16
        0x00, 0x00, 0x00, 0x00,  // important colours
    };
    ASSERT_EQ(file.size(), 126u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54), header);
    // The first 16 entries, alpha byte included (made opaque), as WorkPalette holds them.
    EXPECT_TRUE(std::equal(file.begin() + 54, file.begin() + 118, context->Image.WorkPalette.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 118, file.begin() + 121),
              (std::vector<std::uint8_t>{0x67, 0x89, 0xAB}));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 122, file.begin() + 125),
              (std::vector<std::uint8_t>{0x01, 0x23, 0x45}));

    // Nothing of one file's header stays for the next.
    std::vector<std::uint8_t> next;
    ASSERT_EQ(Encode(context, std::vector<std::uint8_t>(3), 1, 1, TrueColour, next), Fault::None);
    ASSERT_EQ(next.size(), 58u);
    EXPECT_EQ(Field32(next, 10), 54u);
    EXPECT_EQ(Field32(next, 18), 1u);
    EXPECT_EQ(Field32(next, 22), 1u);
    EXPECT_EQ(next[28], 24);
    EXPECT_EQ(Field32(next, 46), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(next.begin(), next.begin() + 2),
              std::vector<std::uint8_t>(header.begin(), header.begin() + 2));
}

// Top row red, bottom row blue, in every layout: ImageMagick must see red on
// top, and the left pixel of a 4-bit pair in the high nibble.
TEST(BmpEncoder, ImageMagickSeesTheTopRowOnTop) {
#ifdef _WIN32
    GTEST_SKIP() << "ImageMagick is not run under Windows";
#else
    const struct {
        PixelLayout layout;
        int width;
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {TrueColour, 3, {0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0}},
        {Indexed256, 3, {1, 1, 1, 2, 2, 2}},
        {Indexed16, 2, {0x12, 0x22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ColourCount(c.layout));
        test::TestContext context;
        const std::uint8_t red[4] = {0, 0, 255, 255}, blue[4] = {255, 0, 0, 255};
        std::copy(red, red + 4, context->Image.WorkPalette.begin() + 4);
        std::copy(blue, blue + 4, context->Image.WorkPalette.begin() + 8);
        std::vector<std::uint8_t> file;
        ASSERT_EQ(Encode(context, c.pixels, c.width, 2, c.layout, file), Fault::None);
        bool ok = false;
        const std::vector<std::uint8_t> rgb = test::MagickRgb(context.out() / "PIC.BMP", ok);
        ASSERT_TRUE(ok);
        std::vector<std::uint8_t> expected;
        for (int i = 0; i < c.width; ++i) expected.insert(expected.end(), {255, 0, 0});
        if (c.layout == Indexed16) expected = {255, 0, 0, 0, 0, 255};
        for (int i = 0; i < c.width; ++i) expected.insert(expected.end(), {0, 0, 255});
        EXPECT_EQ(rgb, expected);
    }
#endif
}

TEST(BmpFiles, ReplacesAnExistingFile) {
    test::TestContext context;
    test::WriteFileBytes(context.out() / "OLD.BMP", std::vector<std::uint8_t>(5000, 0xEE));
    ASSERT_EQ(Write(context, {1, 2, 3}, 1, 1, TrueColour, "OLD"), Fault::None);
    const std::vector<std::uint8_t> file = test::ReadFileBytes(context.out() / "OLD.BMP");
    ASSERT_EQ(file.size(), 58u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.begin() + 57), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(BmpFiles, UncreatableFileWarnsWithItsPath) {
    test::TestContext context;
    const std::string folder = (context.out() / "missing").string() + platform::kSeparator;
    std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s", folder.c_str());
    EXPECT_EQ(Write(context, {1, 2, 3}, 1, 1, TrueColour, "P00_A", 2), Fault::WriteFailed);
    EXPECT_EQ(context.recorder().warnings,
              (std::vector<test::Warning>{{messages::kFileUnwritable, folder + "P00_A002.BMP"}}));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The file opens (and truncates) fine, and every write fails for want of
// space: the file goes, the disk is told full once, and the run is stopped.
TEST(BmpFiles, AFullDiskRemovesTheFileAndStopsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a device that refuses writes";
#else
    test::TestContext context;
    const std::filesystem::path full = context.out() / "FULL.BMP";
    context->hooks.CreateOutputFile = test::CreateOnFullDisk;
    EXPECT_EQ(Write(context, Pattern(640 * 3 * 4), 640, 4, TrueColour, "FULL"), Fault::WriteFailed);
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kDiskFull, full.string()}}));
    EXPECT_FALSE(std::filesystem::exists(full));
    EXPECT_TRUE(context->Output.DiskFull);
    EXPECT_TRUE(StopRequested(*context));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
#endif
}

// A write that fails for another reason than space (here a file opened for
// reading only) is told, and the file goes unless the front end keeps what a
// failed write left, as the Windows tool does.
#ifndef _WIN32
// The file stands under its own name from the start, as a hidden name does.
platform::UnnamedFile OpenReadOnly(void*, const char* path) {
    return platform::UnnamedFile{::open(path, O_RDONLY | O_CREAT | O_TRUNC, 0644), path};
}
#endif

TEST(BmpFiles, AFailedWriteRemovesTheFileUnlessTheFrontEndKeepsIt) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a descriptor that refuses writes";
#else
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "removed");
        test::TestContext context;
        context->hooks.CreateOutputFile = OpenReadOnly;
        context->Settings.KeepFailedOutput = keep;
        const std::filesystem::path file = context.out() / "BAD000.BMP";
        EXPECT_EQ(Write(context, Pattern(8 * 3 * 2), 8, 2, TrueColour, "BAD", 0), Fault::WriteFailed);
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnwritable, file.string()}}));
        EXPECT_EQ(std::filesystem::exists(file), keep);
        EXPECT_FALSE(context->Output.DiskFull);
        EXPECT_FALSE(StopRequested(*context));
    }
#endif
}

TEST(BmpFiles, PathsUpTo255CharactersAreWrittenLongerOnesRefused) {
    test::TestContext context;
    const std::string base = context.out().string() + platform::kSeparator;
    const std::string extension = ".BMP";
    // A folder whose name brings OutputFolder + "X" + ".BMP" to exactly 255 characters.
    const std::size_t nameLength = 255 - base.size() - 1 - 1 - extension.size();
    const std::string folder = base + std::string(nameLength, 'd') + platform::kSeparator;
    std::filesystem::create_directory(folder);
    std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s", folder.c_str());
    ASSERT_EQ((folder + "X" + extension).size(), 255u);

    EXPECT_EQ(Write(context, {1, 2, 3}, 1, 1, TrueColour, "X"), Fault::None);
    EXPECT_TRUE(std::filesystem::exists(folder + "X" + extension));
    EXPECT_TRUE(context.recorder().warnings.empty());

    const std::string longPrefix(200, 'L');
    for (const std::string& prefix : {std::string("XY"), longPrefix}) {
        context.recorder().warnings.clear();
        EXPECT_EQ(Write(context, {1, 2, 3}, 1, 1, TrueColour, prefix.c_str()), Fault::WriteFailed);
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnwritable, folder + prefix + extension}}));
        EXPECT_FALSE(std::filesystem::exists(folder + prefix + extension));
        EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
    }
}

// Pictures that BMP cannot hold as handed over: refused with nothing put.
TEST(BmpEncoder, RefusesLayoutsItCannotWrite) {
    const struct {
        const char* what;
        int width, height;
        PixelLayout layout;
        std::size_t pixelBytes;
    } cases[] = {
        {"unknown colour count", 2, 2, static_cast<PixelLayout>(8), 64},
        {"negative width", -1, 2, TrueColour, 64},
        {"negative height", 2, -1, TrueColour, 64},
        {"odd 4-bit width", 3, 2, Indexed16, 64},
        {"rows one byte short", 3, 2, TrueColour, 17},
        {"4-bit rows one byte short", 4, 2, Indexed16, 3},
        {"file over 4 GiB", 40'000, 40'000, TrueColour, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestContext context;
        std::vector<std::uint8_t> file;
        EXPECT_EQ(Encode(context, std::vector<std::uint8_t>(c.pixelBytes), c.width, c.height, c.layout, file),
                  Fault::WriteFailed);
        EXPECT_TRUE(file.empty());
    }
    EXPECT_EQ(BmpFileSize(3, 2, Indexed16).fault, Fault::WriteFailed);
    EXPECT_EQ(BmpFileSize(2, 2, static_cast<PixelLayout>(8)).fault, Fault::WriteFailed);
    // Sizes are reckoned in 64 bits: the refused picture above does not wrap.
    EXPECT_EQ(BmpFileSize(40'000, 40'000, TrueColour).value, 54 + 40'000ULL * 120'000);
}

// A stop requested while a file is on its way cuts it short: a reader of a
// pipe that stands in for the file asks for the stop as soon as the first
// bytes arrive. Afterwards at most what the pipe held and the block then
// being written may still come, and what came is the start of the file.
TEST(BmpFiles, StopCutsTheFileShortWithinOneBlock) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a named pipe";
#else
    test::TestContext context;
    const int width = 1000, height = 700;
    const std::vector<std::uint8_t> pixels = Pattern(static_cast<std::size_t>(width) * 3 * height);
    ASSERT_EQ(Write(context, pixels, width, height, TrueColour, "WHOLE"), Fault::None);
    const std::vector<std::uint8_t> whole = test::ReadFileBytes(context.out() / "WHOLE.BMP");

    const std::filesystem::path pipe = context.out() / "PIPE.BMP";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);

    std::vector<std::uint8_t> received;
    std::size_t beforeStop = 0;
    bool ended = false;
    std::thread drain([&] {
        std::uint8_t piece[4096];
        for (;;) {
            pollfd ready{reader, POLLIN, 0};
            if (poll(&ready, 1, 10'000) <= 0) return;  // the writer never came or never closed
            const ssize_t got = read(reader, piece, sizeof piece);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                ended = got == 0;
                return;
            }
            received.insert(received.end(), piece, piece + got);
            if (beforeStop == 0) {
                beforeStop = received.size();
                context->Control.StopRequested = true;
            }
        }
    });
    // The pipe stands under the name itself: the writer opens it as it is.
    context->hooks.CreateOutputFile = [](void*, const char* path) {
        return platform::UnnamedFile{::open(path, O_WRONLY | O_CLOEXEC), ""};
    };
    const Fault result = Write(context, pixels, width, height, TrueColour, "PIPE");
    drain.join();
    close(reader);

    EXPECT_EQ(result, Fault::WriteFailed);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(context.recorder().warnings.empty());
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
    EXPECT_GT(beforeStop, 0u);
    EXPECT_LE(received.size(), beforeStop + static_cast<std::size_t>(capacity) + kBmpStagingSize);
    ASSERT_LT(received.size(), whole.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), whole.begin()));
#endif
}

TEST(BmpFiles, StoppedJobWritesNothingAndStaysSilent) {
    test::TestContext context;
    context->Control.StopRequested = true;
    EXPECT_EQ(Write(context, {1, 2, 3}, 1, 1, TrueColour), Fault::WriteFailed);
    EXPECT_TRUE(context.recorder().warnings.empty());
    EXPECT_FALSE(std::filesystem::exists(context.out() / "PIC.BMP"));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
}

}  // namespace
}  // namespace qar
