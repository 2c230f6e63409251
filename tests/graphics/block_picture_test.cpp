// Tiled true-colour pictures: where each block pixel lands, what the parts
// outside the picture do, and the limits of the gallery and screen files.
#include "graphics/block_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "sampledisc/block_picture_writer.h"
#include "sampledisc/lz_compress.h"
#include "tests/graphics/picture_fixture.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

constexpr std::size_t kHeader = 64;
constexpr std::size_t kBlock = 128 * 128 * 4;
constexpr std::uint8_t kStale = 0xAB;

// A source pixel that names where it lies in the file: red its pixel within
// the block line, green the line, blue the block's number, alpha a mix.
std::array<std::uint8_t, 4> Mark(std::size_t block, std::size_t line, std::size_t pixel) {
    return {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(block),
            static_cast<std::uint8_t>(pixel + 3 * line + 7 * block)};
}

// `blocks` blocks of marks starting at `first`.
void FillMarks(Bytes8& bytes, std::size_t first, std::size_t blocks) {
    for (std::size_t block = 0; block < blocks; ++block) {
        for (std::size_t line = 0; line < 128; ++line) {
            for (std::size_t pixel = 0; pixel < 128; ++pixel) {
                const auto mark = Mark(block, line, pixel);
                std::copy(mark.begin(), mark.end(), bytes.begin() + first + block * kBlock + line * 512 + pixel * 4);
            }
        }
    }
}

// The output pixel (x, y) of a picture `width` wide: blue, green, red, alpha.
std::array<std::uint8_t, 4> OutputAt(std::span<const std::uint8_t> picture, int width, int x, int y) {
    const std::size_t at = (std::size_t(y) * width + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
}

// What pixel (x, y) must hold: the mark of block (y / 128, x / 128) at line
// y % 128, pixel x % 128, red and blue traded; zero where no block lies.
std::array<std::uint8_t, 4> Expected(int across, int down, int x, int y) {
    if (x >= 128 * across || y >= 128 * down) return {0, 0, 0, 0};
    const auto mark = Mark(std::size_t(y / 128) * across + x / 128, y % 128, x % 128);
    return {mark[2], mark[1], mark[0], mark[3]};
}

struct Geometry {
    const char* name;
    std::array<std::uint8_t, 6> header;  // blocksAcross, blocksDown, width (LE16), height (LE16)
    int across;
    int down;
    int width;
    int height;
};

constexpr Geometry kGeometries[] = {
    // The lower 64 lines of the fourth block row fall below the picture.
    {"5 x 4 blocks, 640 x 448", {0x05, 0x04, 0x80, 0x02, 0xC0, 0x01}, 5, 4, 640, 448},
    // The last 40 pixels of each line of the fifth block column are passed over.
    {"5 x 1 blocks, 600 x 100", {0x05, 0x01, 0x58, 0x02, 0x64, 0x00}, 5, 1, 600, 100},
    {"1 x 1 block, 128 x 128", {0x01, 0x01, 0x80, 0x00, 0x80, 0x00}, 1, 1, 128, 128},
    // Wider and higher than its blocks: the uncovered pixels come out zero.
    {"2 x 2 blocks, 300 x 290", {0x02, 0x02, 0x2C, 0x01, 0x22, 0x01}, 2, 2, 300, 290},
    {"no blocks, 10 x 3", {0x00, 0x00, 0x0A, 0x00, 0x03, 0x00}, 0, 0, 10, 3},
    {"1 x 1 block, 0 x 0", {0x01, 0x01, 0x00, 0x00, 0x00, 0x00}, 1, 1, 0, 0},
};

TEST(BlockPicture, EveryPixelComesFromItsBlockLineAndColumn) {
    std::vector<std::uint8_t> destination(1'400'000);
    for (const Geometry& geometry : kGeometries) {
        SCOPED_TRACE(geometry.name);
        const std::size_t blocks = std::size_t(geometry.across) * geometry.down;
        Bytes8 source(kHeader + blocks * kBlock, 0x5C);  // header bytes 6-63 are not read
        std::copy(geometry.header.begin(), geometry.header.end(), source.begin());
        FillMarks(source, kHeader, blocks);
        std::fill(destination.begin(), destination.end(), kStale);

        qar::Picture picture;
        ASSERT_EQ(DetileBlockPicture(source, destination, picture), Fault::None);
        EXPECT_EQ(picture.width, geometry.width);
        EXPECT_EQ(picture.height, geometry.height);
        EXPECT_EQ(picture.layout, PixelLayout::TrueColour);
        EXPECT_EQ(picture.pixels.data(), destination.data());
        EXPECT_EQ(picture.pixels.size(), std::size_t(geometry.width) * geometry.height * 4);
        EXPECT_TRUE(picture.palette.empty());
        int wrong = 0;
        for (int y = 0; y < geometry.height; ++y) {
            for (int x = 0; x < geometry.width; ++x) {
                if (OutputAt(destination, geometry.width, x, y) != Expected(geometry.across, geometry.down, x, y)) {
                    if (++wrong <= 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            }
        }
        // Nothing is written behind the picture.
        const std::size_t end = std::size_t(geometry.width) * geometry.height * 4;
        EXPECT_TRUE(std::all_of(destination.begin() + end, destination.begin() + end + 4096,
                                [](std::uint8_t byte) { return byte == kStale; }));
    }
}

TEST(BlockPicture, RedAndBlueTradePlacesAndAlphaStaysAsStored) {
    Bytes8 source(kHeader + kBlock, 0);
    const std::uint8_t header[] = {0x01, 0x01, 0x01, 0x00, 0x01, 0x00};
    std::copy(std::begin(header), std::end(header), source.begin());
    const std::uint8_t pixel[] = {0x11, 0x22, 0x33, 0x44};
    std::copy(std::begin(pixel), std::end(pixel), source.begin() + kHeader);
    std::vector<std::uint8_t> destination(4, kStale);
    qar::Picture picture;
    ASSERT_EQ(DetileBlockPicture(source, destination, picture), Fault::None);
    EXPECT_EQ(destination, (Bytes8{0x33, 0x22, 0x11, 0x44}));
}

// Limits: each refusal is Fault::Unreadable, which the jobs tell as
// "ファイルが読めません." with the input path, and leaves the picture record
// and the destination as they were.
TEST(BlockPicture, RefusesBlocksTheSourceDoesNotHoldAndPicturesTheDestinationCannotTake) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 6> header;
        std::size_t sourceBytes;
        std::size_t destinationBytes;
    };
    const Case cases[] = {
        {"source shorter than the header", {0x01, 0x01, 0x10, 0x00, 0x10, 0x00}, kHeader - 1, 4096},
        {"2 x 2 blocks, 3 present", {0x02, 0x02, 0x00, 0x01, 0x00, 0x01}, kHeader + 3 * kBlock, 1 << 20},
        {"one byte of the last block missing", {0x01, 0x01, 0x80, 0x00, 0x80, 0x00}, kHeader + kBlock - 1, 1 << 20},
        {"255 x 255 blocks", {0xFF, 0xFF, 0x10, 0x00, 0x10, 0x00}, kHeader + kBlock, 1 << 20},
        {"picture one byte larger than the destination",
         {0x01, 0x01, 0x80, 0x00, 0x80, 0x00},
         kHeader + kBlock,
         kBlock - 1},
        {"65535 x 65535 picture", {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, kHeader + kBlock, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestContext context;
        std::snprintf(context->Input.InputPath, sizeof context->Input.InputPath, "%s", "GALLERY.GRC");
        Bytes8 source(c.sourceBytes, 0x42);
        std::copy(c.header.begin(), c.header.begin() + std::min<std::size_t>(6, c.sourceBytes), source.begin());
        std::vector<std::uint8_t> destination(c.destinationBytes, kStale);
        std::uint8_t held[4] = {};
        qar::Picture picture{held, 7, 9, PixelLayout::Indexed256, {}, 3, "HELD_"};

        const Fault fault = DetileBlockPicture(source, destination, picture);
        EXPECT_EQ(fault, Fault::Unreadable);
        EXPECT_EQ(ReportFault(*context, fault), fault);
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnreadable, "GALLERY.GRC"}}));
        EXPECT_EQ(picture.pixels.data(), held);
        EXPECT_EQ(picture.width, 7);
        EXPECT_EQ(picture.height, 9);
        EXPECT_EQ(picture.layout, PixelLayout::Indexed256);
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == kStale; }));
    }
}

constexpr std::size_t kScreenFile = 1'310'720;

TEST(ScreenPicture, FileOffsetsLandOnTheirPixelsAndTheNameIsThePrefixAlone) {
    test::TestContext context;
    Bytes8 file(kScreenFile + 16, 0xEE);  // 16 bytes past the blocks are not read
    FillMarks(file, 0, 20);
    // The first pixel of the file, of the second block, of the second block row.
    const std::uint8_t pixel[] = {0x11, 0x22, 0x33, 0x44};
    for (std::size_t offset : {std::size_t{0}, std::size_t{65'536}, std::size_t{327'680}}) {
        std::copy(std::begin(pixel), std::end(pixel), file.begin() + offset);
    }

    ASSERT_EQ(test::DecodeBytes(context, file, test::ScreenCodec, "LOGO03_"), Fault::None);
    EXPECT_EQ(context->Image.ImageWidth, 640);
    EXPECT_EQ(context->Image.ImageHeight, 448);
    const std::span<const std::uint8_t> picture = context->Buffers.DecodeBuffer;
    const std::array<std::uint8_t, 4> swapped = {0x33, 0x22, 0x11, 0x44};
    EXPECT_EQ(OutputAt(picture, 640, 0, 0), swapped);
    EXPECT_EQ(OutputAt(picture, 640, 128, 0), swapped);
    EXPECT_EQ(OutputAt(picture, 640, 0, 128), swapped);
    int wrong = 0;
    for (int y = 0; y < 448; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool marked = (x == 0 && y == 0) || (x == 128 && y == 0) || (x == 0 && y == 128);
            if (OutputAt(picture, 640, x, y) != (marked ? swapped : Expected(5, 4, x, y))) {
                if (++wrong <= 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(test::OutputNames(context), (std::vector<std::string>{"LOGO03_.BMP"}));
    EXPECT_TRUE(context.recorder().warnings.empty());
}

TEST(ScreenPicture, AFileShorterThanItsTwentyBlocksIsRefused) {
    test::TestContext context;
    EXPECT_EQ(test::DecodeBytes(context, Bytes8(kScreenFile - 1, 0x10), test::ScreenCodec, "NEW00_"),
              Fault::Unreadable);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
    EXPECT_EQ(context.recorder().warnings[0].caption, context->Input.InputPath);
    EXPECT_EQ(context.recorder().refreshes, 0);
    EXPECT_TRUE(test::OutputNames(context).empty());
}

sample::RgbaPicture Gradient(int width, int height) {
    sample::RgbaPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.rgba.insert(picture.rgba.end(),
                                {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(x + y)});
        }
    }
    return picture;
}

// The gallery decoder judges the expanded data by the block picture's limits:
// whatever the LZ stream does, the blocks must be there.
TEST(GalleryPicture, ExpandsThenDetilesOrRefusesWhatTheExpansionDoesNotHold) {
    const Bytes8 whole = sample::BuildBlockPicture(Gradient(200, 70), 2, 1);
    ASSERT_FALSE(whole.empty());
    Bytes8 withLoneToken = sample::LzCompress(whole);
    withLoneToken.push_back(0xC5);  // a token without its argument: the expansion stops before it
    Bytes8 cut(whole.begin(), whole.end() - 1);
    Bytes8 huge = whole;
    huge[2] = 0xFF, huge[3] = 0xFF, huge[4] = 0x00, huge[5] = 0x01;  // 65535 x 256 x 4 bytes > RawBuffer

    struct Case {
        const char* name;
        Bytes8 file;
        Fault result;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"complete", sample::LzCompress(whole), Fault::None, {"GA005_.BMP"}},
        {"stream ends in a lone token", withLoneToken, Fault::None, {"GA005_.BMP"}},
        {"last block one byte short", sample::LzCompress(cut), Fault::Unreadable, {}},
        {"picture larger than the RawBuffer", sample::LzCompress(huge), Fault::Unreadable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestContext context;
        EXPECT_EQ(test::DecodeBytes(context, c.file, test::GalleryCodec, "GA005_"), c.result);
        EXPECT_EQ(test::OutputNames(context), c.written);
        EXPECT_EQ(context.recorder().warnings.size(), c.result == Fault::None ? 0u : 1u);
        if (c.result == Fault::None) {
            EXPECT_EQ(context->Image.ImageWidth, 200);
            EXPECT_EQ(context->Image.ImageHeight, 70);
        } else {
            EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
        }
    }
}

}  // namespace
}  // namespace qar
