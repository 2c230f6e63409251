// Image banks and mission pictures: the directory walk, picture numbering,
// palette order, write failures and the limits of hostile directories.
#include "graphics/image_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/messages.h"
#include "sampledisc/image_bank_writer.h"
#include "sampledisc/lz_compress.h"
#include "sampledisc/mission_picture_writer.h"
#include "tests/graphics/picture_fixture.h"
#include "tests/output/image_magick.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Builds image banks and mission pictures in memory, decodes them and checks the files, palettes,
// faults and warnings that result. The builders Picture, Bank and Mission give colours and pixels
// that follow from a seed or an index, so a test can tell from one byte which source picture it is
// looking at. Most tests go through test::DecodeBytes with a fresh TestContext, then compare the
// output folder and the recorder's warnings. The last test calls the bank decoder directly with
// its own sink and reads the pictures as they are handed over.
constexpr std::size_t kImageBytes = 1024 + 65'536;
// Offset of the bit count in a BMP file: the 14-byte file header plus 14 bytes into the info
// header.
constexpr std::size_t kBmpBitsField = 0x1C;

// A picture whose colour k is unique to it: red k, green and blue from `seed`.
sample::BankPicture Picture(int seed) {
    sample::BankPicture picture;
    for (int k = 0; k < 256; ++k) {
        picture.palette[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(seed * 40),
                              static_cast<std::uint8_t>(seed * 40 + 1), sample::kConsoleOpaque};
    }
    picture.pixels.resize(65'536);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return picture;
}

// A std::nullopt becomes a directory entry without a picture; `gap` goes to the writer unchanged.
Bytes8 Bank(std::vector<std::optional<sample::BankPicture>> entries, std::size_t gap = 0) {
    return sample::BuildImageBank(sample::BankModel{std::move(entries), gap});
}

#ifndef _WIN32
// ImageMagick's red, green and blue of pixel (x, y).
std::array<std::uint8_t, 3> MagickPixel(const std::filesystem::path& bmp, int x, int y) {
    bool ok = false;
    const Bytes8 rgb = test::MagickRgb(bmp, ok);
    const std::size_t at = (std::size_t(y) * 256 + x) * 3;
    if (!ok || rgb.size() < at + 3) return {};
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}
#endif

// Built byte by byte: dirOffset 0x10000, one entry of offset 0x20, so the
// palette starts at 0x10020 and the pixels at 0x10420. Stored palette slot s
// holds red s; the first pixel row holds the indices 0-255 in turn.
TEST(ImageBank, ImageOffsetsCountFromTheDirectoryAndPalettesAreInClutOrder) {
    // The size ends exactly at the last pixel: 0x10020 + 1024 bytes of palette = 0x10420, then
    // 65,536 pixels. Writing 0x77, 0xEE and 0x99 into the unread bytes makes a decoder that took
    // them into an offset or the count go wrong here.
    Bytes8 bank(0x10420 + 65'536, 0xC3);                     // filler where nothing may be read
    const std::uint8_t header[] = {0x00, 0x00, 0x01, 0x77};  // dirOffset, unread
    const std::uint8_t directory[] = {0x01, 0x00, 0xEE, 0xEE, 0x20, 0x00, 0x00, 0x99};  // count, unread, entry
    std::copy(std::begin(header), std::end(header), bank.begin());
    std::copy(std::begin(directory), std::end(directory), bank.begin() + 0x10000);
    for (int slot = 0; slot < 256; ++slot) {
        const std::uint8_t colour[] = {static_cast<std::uint8_t>(slot), 0x40, 0x90, 0x80};
        std::copy(std::begin(colour), std::end(colour), bank.begin() + 0x10020 + slot * 4);
    }
    // With index x at column x of the first row, reading pixel (index, 0) of the finished file
    // looks up that palette index directly.
    for (int x = 0; x < 256; ++x) bank[0x10420 + x] = static_cast<std::uint8_t>(x);

    test::TestContext context;
    ASSERT_EQ(test::DecodeBytes(context, bank, DecodeImageBankBytes, "MENU05_"), Fault::None);
    EXPECT_EQ(test::OutputNames(context), (Names{"MENU05_000.BMP"}));
    EXPECT_EQ(context->Image.ImageWidth, 256);
    EXPECT_EQ(context->Image.ImageHeight, 256);
    // (palette index, stored slot it comes from)
    const std::pair<int, int> clut[] = {{7, 7},   {8, 16},  {15, 23}, {16, 8},  {23, 15},
                                        {24, 24}, {31, 31}, {40, 48}, {48, 40}, {255, 255}};
    for (const auto& [index, slot] : clut) {
        const std::uint8_t* entry = context->Image.WorkPalette.data() + index * 4;
        // The work palette is ordered blue, green, red, alpha, the reverse of the stored colour
        // bytes, and the stored alpha 0x80 arrives as 255.
        EXPECT_EQ((std::array<int, 4>{entry[0], entry[1], entry[2], entry[3]}),
                  (std::array<int, 4>{0x90, 0x40, slot, 255}))
            << "index " << index;
#ifndef _WIN32
        EXPECT_EQ(MagickPixel(context.out() / "MENU05_000.BMP", index, 0),
                  (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(slot), 0x40, 0x90}))
            << "index " << index;
#endif
    }
}

TEST(ImageBank, EmptyEntriesUseUpNoNumber) {
    test::TestContext context;
    ASSERT_EQ(
        test::DecodeBytes(context, Bank({Picture(1), std::nullopt, Picture(2)}, 0x30), DecodeImageBankBytes, "MENU05_"),
        Fault::None);
    EXPECT_EQ(test::OutputNames(context), (Names{"MENU05_000.BMP", "MENU05_001.BMP"}));
#ifndef _WIN32
    // The second file shows the third entry's picture: its green is 2 x 40.
    EXPECT_EQ(MagickPixel(context.out() / "MENU05_001.BMP", 0, 0)[1], 80);
#endif
}

TEST(ImageBank, BanksWithoutPicturesEmitNothingSilently) {
    // No entries at all and entries that are all empty must behave alike: success, with no file,
    // warning or refresh.
    for (const Bytes8& bank : {Bank({}), Bank({std::nullopt, std::nullopt, std::nullopt})}) {
        test::TestContext context;
        EXPECT_EQ(test::DecodeBytes(context, bank, DecodeImageBankBytes, "NEXT62_"), Fault::None);
        EXPECT_TRUE(test::OutputNames(context).empty());
        EXPECT_TRUE(context.recorder().warnings.empty());
        EXPECT_EQ(context.recorder().refreshes, 0);
    }
}

TEST(ImageBank, UnreadBytesMakeNoDifference) {
    const Bytes8 patterned = Bank({Picture(3), std::nullopt, Picture(4)}, 0x10);
    Bytes8 zeroed = patterned;
    const std::uint32_t dirOffset = *ReadLe24(patterned, 0);
    // Clears the fourth byte of the header, the two bytes after the entry count, and the top byte
    // of each of the three entries, the empty one included. Offsets are 24 bits wide, so their
    // values stay the same.
    zeroed[3] = 0;
    zeroed[dirOffset + 2] = zeroed[dirOffset + 3] = 0;
    for (std::uint32_t entry = 0; entry < 3; ++entry) zeroed[dirOffset + 4 + 4 * entry + 3] = 0;
    // Without this the test would prove nothing if the writer already left those bytes zero, since
    // both banks would then be identical.
    ASSERT_NE(patterned, zeroed);

    test::TestContext first;
    test::TestContext second;
    ASSERT_EQ(test::DecodeBytes(first, patterned, DecodeImageBankBytes, "MENU05_"), Fault::None);
    ASSERT_EQ(test::DecodeBytes(second, zeroed, DecodeImageBankBytes, "MENU05_"), Fault::None);
    for (const char* name : {"MENU05_000.BMP", "MENU05_001.BMP"}) {
        EXPECT_EQ(test::ReadFileBytes(first.out() / name), test::ReadFileBytes(second.out() / name)) << name;
    }
}

TEST(ImageBank, StopsAtTheFirstPictureThatCannotBeWritten) {
    test::TestContext context;
    std::filesystem::create_directory(context.out() / "MENU05_001.BMP");  // a folder where the file would go
    const Bytes8 bank = Bank({Picture(0), Picture(1), Picture(2), Picture(3), Picture(4)});
    EXPECT_EQ(test::DecodeBytes(context, bank, DecodeImageBankBytes, "MENU05_"), Fault::WriteFailed);
    // The blocking folder is itself listed, so the second name is not a written file. What shows
    // the stop is that numbers 002 to 004 are missing.
    EXPECT_EQ(test::OutputNames(context), (Names{"MENU05_000.BMP", "MENU05_001.BMP"}));
    EXPECT_TRUE(std::filesystem::is_directory(context.out() / "MENU05_001.BMP"));
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnwritable);
}

// Works on its own copy, so the bank passed in can be reused for other cases. Only the low `size`
// bytes are replaced, lowest first: size 3 on an entry changes its offset and leaves the fourth
// byte alone. There is no bounds check; offset + size must lie within `bytes`.
Bytes8 WithLe(Bytes8 bytes, std::size_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// A directory or an image outside the bank: "ファイルが読めません." once, -1;
// a bad directory writes nothing, a bad image ends the bank after the pictures
// before it.
TEST(ImageBank, DirectoriesAndImagesOutsideTheBankAreRefused) {
    const Bytes8 two = Bank({Picture(5), Picture(6)});
    const std::uint32_t dir = *ReadLe24(two, 0);
    struct Case {
        const char* name;
        Bytes8 bank;
        PictureCodec decoder;
        // Files expected to remain after the fault, in order.
        Names written;
    };
    // The small banks are raw bytes: with dirOffset 3 in a four-byte file, the low byte of the
    // count is present and the high byte is not. A count of 0xFFFF needs 4 + 4 * 65,535 = 262,144
    // bytes from the directory on, more than two pictures of 66,560 bytes supply, so the bank is
    // refused before its two good entries are written. Entry 0 lies at dir + 4 and entry 1 at dir
    // + 8; damage to entry 1 leaves B_000.BMP behind.
    const Case cases[] = {
        {"two bytes", {0x04, 0x00}, DecodeImageBankBytes, {}},
        {"dirOffset at the very end", {0x04, 0x00, 0x00, 0x00}, DecodeImageBankBytes, {}},
        {"dirOffset 0xFFFFFF", {0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00}, DecodeImageBankBytes, {}},
        {"entry count half outside", {0x03, 0x00, 0x00, 0x01}, DecodeImageBankBytes, {}},
        {"entryCount 0xFFFF, two entries present", WithLe(two, dir, 0xFFFF, 2), DecodeImageBankBytes, {}},
        {"entry offset 0xFFFFFF", WithLe(two, dir + 4, 0xFFFFFF, 3), DecodeImageBankBytes, {}},
        {"second image one byte short", Bytes8(two.begin(), two.end() - 1), DecodeImageBankBytes, {"B_000.BMP"}},
        {"second image starts past the end",
         WithLe(two, dir + 8, static_cast<std::uint32_t>(two.size()), 3),
         DecodeImageBankBytes,
         {"B_000.BMP"}},
        {"compressed, second image one byte short",
         sample::LzCompress(Bytes8(two.begin(), two.end() - 1)),
         DecodeCompressedImageBankBytes,
         {"B_000.BMP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestContext context;
        EXPECT_EQ(test::DecodeBytes(context, c.bank, c.decoder, "B_"), Fault::Unreadable);
        EXPECT_EQ(test::OutputNames(context), c.written);
        ASSERT_EQ(context.recorder().warnings.size(), 1u);
        EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
        EXPECT_EQ(context.recorder().warnings[0].caption, context->Input.InputPath);
    }
}

TEST(CompressedImageBank, ExpandsTheWholeBankThenWalksIt) {
    test::TestContext context;
    // The empty entry comes first here, so number 000 belongs to the second entry.
    const Bytes8 file =
        sample::WriteCompressedImageBank(sample::BankModel{{std::nullopt, Picture(7), Picture(8)}, 0x20});
    ASSERT_EQ(test::DecodeBytes(context, file, DecodeCompressedImageBankBytes, "BGUN30_"), Fault::None);
    EXPECT_EQ(test::OutputNames(context), (Names{"BGUN30_000.BMP", "BGUN30_001.BMP"}));
    EXPECT_TRUE(context.recorder().warnings.empty());
}

// Pixels hold one index per byte and run through 0-15 repeatedly, so all sixteen colours appear,
// entry 9 among them.
sample::MissionPicture Mission(bool translucent) {
    sample::MissionPicture picture;
    for (int k = 0; k < 16; ++k) {
        picture.palette[k] = {static_cast<std::uint8_t>(k * 16), 0x20, 0x30, sample::kConsoleOpaque};
    }
    if (translucent) picture.palette[9].alpha = 0x7E;  // 252: below the opaque 254
    picture.pixels.resize(512 * 256);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i % 16);
    return picture;
}

// Always 512 x 256 under the prefix alone: 4 bits with an opaque palette,
// flattened to 24 bits with a translucent entry. Bytes past the picture are
// not read; a shorter file is refused.
TEST(MissionPicture, IsOnePictureWithoutNumberInTheFormItsPaletteAllows) {
    struct Case {
        const char* name;
        Bytes8 file;
        Fault result;
        // Bit count expected in the BMP header; not looked at when a fault is expected.
        int bits;
    };
    Bytes8 longer = sample::WriteMissionPicture(Mission(false));
    longer.resize(longer.size() + 16, 0xCC);
    const Bytes8 opaque = sample::WriteMissionPicture(Mission(false));
    const Case cases[] = {
        {"opaque", opaque, Fault::None, 4},
        {"translucent entry", sample::WriteMissionPicture(Mission(true)), Fault::None, 24},
        {"16 bytes longer", longer, Fault::None, 4},
        {"one byte short", Bytes8(opaque.begin(), opaque.end() - 1), Fault::Unreadable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestContext context;
        EXPECT_EQ(test::DecodeBytes(context, c.file, DecodeMissionPictureBytes, "MIS05_"), c.result);
        if (c.result != Fault::None) {
            EXPECT_TRUE(test::OutputNames(context).empty());
            ASSERT_EQ(context.recorder().warnings.size(), 1u);
            EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
            continue;
        }
        EXPECT_TRUE(context.recorder().warnings.empty());
        // Must hold before the header is read, as the checks below need the file to exist.
        ASSERT_EQ(test::OutputNames(context), (Names{"MIS05_.BMP"}));
        const Bytes8 bmp = test::ReadFileBytes(context.out() / "MIS05_.BMP");
        EXPECT_EQ(ReadLe32(bmp, 0x12), 512u);
        EXPECT_EQ(ReadLe32(bmp, 0x16), 256u);
        EXPECT_EQ(ReadLe16(bmp, kBmpBitsField), static_cast<std::uint32_t>(c.bits));
    }
}

// The core hands every picture to its sink in order, with the palette of
// that picture, and stops at the first fault the sink gives,
// returning it; it writes no file of its own.
TEST(ImageBank, TheCoreHandsPicturesToItsSinkAndStopsAtItsFault) {
    struct Seen {
        int index;
        std::uint8_t firstPixel;
        std::uint8_t green;
    };
    // -1 matches no picture index, so that run goes to the end; 1 makes the sink fail on the
    // second picture.
    for (const int failAt : {-1, 1}) {
        SCOPED_TRACE(failAt);
        test::TestContext context;
        Bytes8 bank = Bank({Picture(1), std::nullopt, Picture(2), Picture(3)});
        std::vector<Seen> seen;
        // The type needs its qar:: here, because the helper function Picture above hides the plain
        // name.
        const PictureSink sink = [&](qar::Picture& picture) {
            EXPECT_EQ(picture.layout, PixelLayout::Indexed256);
            EXPECT_EQ(picture.width, 256);
            EXPECT_EQ(picture.height, 256);
            EXPECT_EQ(picture.pixels.size(), 65'536u);
            EXPECT_EQ(picture.palette.size(), kWorkPaletteSize);
            // Recorded before the fault is returned, so the failing picture counts too: two
            // entries when failAt is 1, three otherwise. Byte 1 of the palette is the green of
            // colour 0.
            seen.push_back({picture.index, picture.pixels[0], picture.palette[1]});
            return picture.index == failAt ? Fault::WriteFailed : Fault::None;
        };
        Scratch scratch = ScratchOf(*context);
        const Fault fault = DecodeImageBankBytes(scratch, bank, sink);
        EXPECT_EQ(fault, failAt < 0 ? Fault::None : Fault::WriteFailed);
        ASSERT_EQ(seen.size(), failAt < 0 ? 3u : 2u);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // Seeds 1, 2 and 3 map to indices 0, 1 and 2 because the empty entry takes no number;
            // the greens are 40, 80 and 120.
            const int seed = static_cast<int>(i) + 1;
            EXPECT_EQ(seen[i].index, static_cast<int>(i));
            EXPECT_EQ(seen[i].firstPixel, static_cast<std::uint8_t>(seed));
            EXPECT_EQ(seen[i].green, static_cast<std::uint8_t>(seed * 40));
        }
        EXPECT_TRUE(test::OutputNames(context).empty());
    }
}

}  // namespace
}  // namespace qar
