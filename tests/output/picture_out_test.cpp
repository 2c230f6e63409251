/*
 * Drives PutPicture with small pictures and checks its three results: the BMP read back from the
 * run's output folder, the preview buffer, and the refreshes and warnings raised on the way. A
 * test builds its own TestContext, fills WorkPalette and the background colour, then calls Emit;
 * the palette and background must be set first, because PutPicture reads them from there. Preview
 * and file are compared with the same expected colours, though the file stores its rows bottom-up
 * and the preview top-down. Where timing matters, Probe replaces the hooks and looks at the state
 * from inside the refresh.
 */
#include "output/picture_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/messages.h"
#include "output/bmp_encoder.h"
#include "output/destination.h"
#include "output/picture_plan.h"
#include "tests/output/image_magick.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using Pixels = std::vector<std::uint8_t>;
using Bgr = std::array<std::uint8_t, 3>;

// The part of PreviewPixels a picture may draw into: 448 rows of 640 pixels, three bytes each,
// 860,160 bytes. Bytes after it must stay untouched.
constexpr std::size_t kPreviewBytes = 640 * 448 * 3;
// Fill value for the preview before a call. It differs from 0, so a byte cleared to black can be
// told from one never written.
constexpr std::uint8_t kStale = 0xCC;

// Palette entries are four bytes, blue first and alpha last, so entry 15 starts at byte 60. There
// is no range check: `entry` must lie in 0 to 255.
void SetEntry(ConversionContext& context, int entry, std::uint8_t blue, std::uint8_t green, std::uint8_t red,
              std::uint8_t alpha) {
    const std::uint8_t bytes[4] = {blue, green, red, alpha};
    std::copy(bytes, bytes + 4, context.Image.WorkPalette.begin() + entry * 4);
}

// Every entry opaque, each its own colour.
void OpaquePalette(ConversionContext& context) {
    // Entry 1 becomes blue 1, green 254, red 84 and entry 3 becomes 3, 252, 86; later tests spell
    // these values out, so a change to the formula must be carried over to them.
    for (int i = 0; i < 256; ++i) {
        SetEntry(context, i, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                 static_cast<std::uint8_t>(i ^ 0x55), 255);
    }
}

// `pixels` with the context's WorkPalette to the run's destination (BMP files).
Fault Emit(test::TestContext& context, Pixels& pixels, int width, int height, PixelLayout layout,
           const char* prefix = "PIC", int index = -1) {
    // The picture works on the caller's pixels, not on a copy, so a 4-bit picture comes back with
    // its nibbles swapped. Index -1 gives a name without a number, PIC.BMP, while prefix P00_A
    // with index 3 gives P00_A003.BMP.
    qar::Picture picture{pixels, width, height, layout, Bytes(context->Image.WorkPalette), index, prefix};
    return PutPicture(*context, picture);
}

// `name` must match the prefix given to Emit; the default fits Emit's default prefix.
Pixels File(test::TestContext& context, const char* name = "PIC.BMP") {
    return test::ReadFileBytes(context.out() / name);
}

// The BMP header holds the depth as a 16-bit number at offset 28. A read without a value turns
// into 0, which equals none of the expected depths 4, 8 and 24, so the check fails instead of the
// read.
int BitsPerPixel(const Pixels& file) {
    return ReadLe16(file, 28).value_or(0);
}

// A preview row is 1,920 bytes, 640 pixels of three, and row 0 is the top: row 1, column 2 is at
// byte 1,926. The pointer is not checked, so stay below row 448 and column 640.
Bgr PreviewAt(test::TestContext& context, int row, int column) {
    const std::uint8_t* at = context->Buffers.PreviewPixels.data() + row * 1920 + column * 3;
    return {at[0], at[1], at[2]};
}

// at() throws on a file that is too short, which fails the test rather than reading past the end.
Bgr FileBgrAt(const Pixels& file, std::size_t offset) {
    return {file.at(offset), file.at(offset + 1), file.at(offset + 2)};
}

// Size rules the other tests build on: a side of 0 is valid and needs 0 bytes, while an odd 4-bit
// width, a negative side or an unknown layout is a fault. Two 4-bit pixels share a byte, so 512 x
// 256 needs 65,536 bytes.
TEST(PictureOut, PictureBytesPerLayout) {
    EXPECT_EQ(PictureBytes(640, 448, PixelLayout::TrueColour).value, 640u * 448 * 4);
    EXPECT_EQ(PictureBytes(256, 256, PixelLayout::Indexed256).value, 65'536u);
    EXPECT_EQ(PictureBytes(512, 256, PixelLayout::Indexed16).value, 65'536u);
    const OrFault<std::uint64_t> empty = PictureBytes(0, 448, PixelLayout::TrueColour);
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.value, 0u);
    EXPECT_EQ(PictureBytes(3, 2, PixelLayout::Indexed16).fault, Fault::WriteFailed);
    EXPECT_EQ(PictureBytes(-1, 2, PixelLayout::Indexed256).fault, Fault::WriteFailed);
    EXPECT_EQ(PictureBytes(2, 2, static_cast<PixelLayout>(8)).fault, Fault::WriteFailed);
    // would pass 63 bits
    EXPECT_EQ(PictureBytes(0x7FFFFFFF, 0x7FFFFFFF, PixelLayout::TrueColour).fault, Fault::WriteFailed);
}

// (s * a + g * (255 - a)) / 255 per channel, the remainder dropped.
TEST(PictureOut, BlendsTrueColourOverTheBackground) {
    // Pixels and expected colours run blue, green, red, but Rgb runs red, green, blue, hence {10,
    // 20, 30} comes back as {30, 20, 10}. In the first case green is (100 * 128 + 255 * 127) / 255
    // = 45,185 / 255, which gives 177.
    const struct {
        const char* what;
        Rgb background;
        Pixels bgra;
        Bgr expected;
    } cases[] = {
        {"half over white", {255, 255, 255}, {0, 100, 200, 128}, {127, 177, 227}},
        {"opaque keeps its colour", {10, 20, 30}, {56, 34, 12, 255}, {56, 34, 12}},
        {"transparent is the background", {10, 20, 30}, {56, 34, 12, 0}, {30, 20, 10}},
        {"254 over black", {0, 0, 0}, {255, 255, 255, 254}, {254, 254, 254}},
    };
    // A copy, since the table is const and Emit needs pixels it may change.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        test::TestContext context;
        SetBackgroundColour(*context, c.background);
        ASSERT_EQ(Emit(context, c.bgra, 1, 1, PixelLayout::TrueColour), Fault::None);
        const Pixels file = File(context);
        // 54 header bytes plus one 3-byte pixel, padded to 4 because BMP rows end on a multiple of
        // four.
        ASSERT_EQ(file.size(), 58u);
        EXPECT_EQ(BitsPerPixel(file), 24);
        EXPECT_EQ(FileBgrAt(file, 54), c.expected);
        EXPECT_EQ(PreviewAt(context, 0, 0), c.expected);
    }
}

// Every alpha with every source value, over a background whose channels
// differ: each channel blends with its own background channel by
// (s * a + g * (255 - a)) / 255, the remainder dropped.
TEST(PictureOut, BlendsEveryAlphaAndSourceValue) {
    test::TestContext context;
    // Red 250, green 128, blue 3: three different values, so a blend that mixes up the channels
    // shows.
    const Rgb background{250, 128, 3};
    SetBackgroundColour(*context, background);
    // Row a holds alpha a; column s the source values s, 255 - s and s ^ 0x5A.
    Pixels bgra(256 * 256 * 4);
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int source = 0; source < 256; ++source) {
            // Alpha picks the row and source the column, so a failing position names the pair that
            // caused it.
            std::uint8_t* pixel = bgra.data() + (alpha * 256 + source) * 4;
            pixel[0] = static_cast<std::uint8_t>(source);
            pixel[1] = static_cast<std::uint8_t>(255 - source);
            pixel[2] = static_cast<std::uint8_t>(source ^ 0x5A);
            pixel[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    ASSERT_EQ(Emit(context, bgra, 256, 256, PixelLayout::TrueColour), Fault::None);
    const Pixels file = File(context);
    // A row of 256 * 3 = 768 bytes is already a multiple of four, so there is no padding to skip
    // in the offsets below.
    ASSERT_EQ(file.size(), 54u + 256 * 256 * 3);
    // The two weights add up to 255, so the result never passes 255 and the cast loses nothing.
    const auto blend = [](int s, int a, int g) { return static_cast<std::uint8_t>((s * a + g * (255 - a)) / 255); };
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int source = 0; source < 256; ++source) {
            const Bgr expected = {blend(source, alpha, background.blue), blend(255 - source, alpha, background.green),
                                  blend(source ^ 0x5A, alpha, background.red)};
            // File rows run bottom-up.
            ASSERT_EQ(FileBgrAt(file, 54 + ((255 - alpha) * 256 + source) * 3), expected) << alpha << ", " << source;
            ASSERT_EQ(PreviewAt(context, alpha, source), expected) << alpha << ", " << source;
        }
    }
}

// One entry below 254, even one no pixel uses, sends a 256-colour picture
// through the flattened form; 254 and 255 keep it indexed, unblended.
TEST(PictureOut, ChoosesTheFormOf256ColourPicturesByEveryAlpha) {
    for (const bool translucentEntry : {true, false}) {
        SCOPED_TRACE(translucentEntry ? "entry 200 alpha 253" : "all alphas 254 or 255");
        test::TestContext context;
        OpaquePalette(*context);
        // Alpha 254 tells the two forms apart: flattened, the entry would give (0 * 254 + 255 * 1)
        // / 255 = 1; indexed, it stays 0.
        SetEntry(*context, 0, 0, 0, 0, 254);  // black, alpha 254: 1 over white once blended
        // No pixel uses entry 200, so only a look at the whole palette can find it.
        if (translucentEntry) SetEntry(*context, 200, 9, 9, 9, 253);
        Pixels pixels = {0, 1, 2, 3, 3, 2, 1, 0};
        ASSERT_EQ(Emit(context, pixels, 4, 2, PixelLayout::Indexed256), Fault::None);
        const Pixels file = File(context);
        if (translucentEntry) {
            EXPECT_EQ(BitsPerPixel(file), 24);
            // Two rows of four 3-byte pixels, 12 bytes each and so unpadded. The top row is the
            // second one in the file, which is why the offsets below add 12.
            ASSERT_EQ(file.size(), 54u + 2 * 12);
            EXPECT_EQ(FileBgrAt(file, 54 + 12 + 0), (Bgr{1, 1, 1}));     // top row, entry 0
            EXPECT_EQ(FileBgrAt(file, 54 + 12 + 3), (Bgr{1, 254, 84}));  // entry 1, opaque
            EXPECT_EQ(PreviewAt(context, 0, 0), (Bgr{1, 1, 1}));
        } else {
            EXPECT_EQ(BitsPerPixel(file), 8);
            // 54 header bytes and 256 entries of four bytes put the pixels at 1,078.
            ASSERT_EQ(file.size(), 1078u + 2 * 4);
            // The palette goes into the file byte for byte, the alpha 254 of entry 0 included.
            EXPECT_TRUE(std::equal(file.begin() + 54, file.begin() + 1078, context->Image.WorkPalette.begin()));
            // The bottom row, 3 2 1 0, comes first.
            EXPECT_EQ(Pixels(file.begin() + 1078, file.end()), (Pixels{3, 2, 1, 0, 0, 1, 2, 3}));
            EXPECT_EQ(PreviewAt(context, 0, 0), (Bgr{0, 0, 0}));
        }
        // Row 1 starts with entry 3, which is opaque, so both forms must show its plain colour.
        EXPECT_EQ(PreviewAt(context, 1, 0), (Bgr{3, 252, 86}));
    }
}

// A 4-bit pixel cannot reach past entry 15, so later entries must not decide the form. Entry 15 is
// the last that counts, and it counts although no pixel here uses it.
TEST(PictureOut, Judges16ColourPicturesByTheirFirst16Entries) {
    for (const bool translucentEntry : {false, true}) {
        SCOPED_TRACE(translucentEntry ? "entry 15 alpha 100" : "entries 16-255 transparent");
        test::TestContext context;
        OpaquePalette(*context);
        // Alpha 0 would force the flattened form if these entries were looked at.
        for (int i = 16; i < 256; ++i) SetEntry(*context, i, 0, 0, 0, 0);
        if (translucentEntry) SetEntry(*context, 15, 0, 0, 0, 100);
        Pixels pixels = {0x10, 0x32};
        ASSERT_EQ(Emit(context, pixels, 4, 1, PixelLayout::Indexed16), Fault::None);
        const Pixels file = File(context);
        if (translucentEntry) {
            EXPECT_EQ(BitsPerPixel(file), 24);
            EXPECT_EQ(file.size(), 54u + 12);
        } else {
            EXPECT_EQ(BitsPerPixel(file), 4);
            // 54 header bytes plus 16 entries of four make 118; the row's two bytes are padded to
            // four.
            ASSERT_EQ(file.size(), 118u + 4);
            // Offset 46 is the header's number of colours used, and offset 10 is where the pixels
            // start. Both must fit the short 16-entry palette, or a reader takes palette bytes for
            // pixels.
            EXPECT_EQ(ReadLe32(file, 46), 16u);
            EXPECT_EQ(ReadLe32(file, 10), 118u);
            // The bytes 0x10 and 0x32 hold pixels 0 1 2 3 with the left one in the low nibble; BMP
            // wants the left one in the high nibble, hence 0x01 and 0x23.
            EXPECT_EQ(Pixels(file.begin() + 118, file.begin() + 120), (Pixels{0x01, 0x23}));
        }
    }
}

// 0x12 holds pixel 2 on the left and 1 on the right; the call leaves it 0x21,
// and preview and file both show entry 2 left of entry 1.
TEST(PictureOut, Swaps4BitNibblesAndKeepsLeftToRight) {
    for (const bool flattened : {false, true}) {
        SCOPED_TRACE(flattened ? "flattened" : "indexed");
        test::TestContext context;
        OpaquePalette(*context);
        SetEntry(*context, 1, 0, 0, 255, 255);  // red
        SetEntry(*context, 2, 0, 255, 0, 255);  // green
        // Entry 7 is not drawn; its alpha 0 only sends the picture through the flattened form.
        if (flattened) SetEntry(*context, 7, 0, 0, 0, 0);
        // Two 4-bit pixels fill one byte, so the swap must stop after it and leave 0x34 alone.
        Pixels pixels = {0x12, 0x34};  // the second byte lies past the picture
        ASSERT_EQ(Emit(context, pixels, 2, 1, PixelLayout::Indexed16), Fault::None);
        // The swap happens in the caller's buffer in both forms, so code that needs the decoder's
        // order afterwards must copy it first.
        EXPECT_EQ(pixels, (Pixels{0x21, 0x34}));
        EXPECT_EQ(PreviewAt(context, 0, 0), (Bgr{0, 255, 0}));
        EXPECT_EQ(PreviewAt(context, 0, 1), (Bgr{0, 0, 255}));
        const Pixels file = File(context);
        if (flattened) {
            EXPECT_EQ(FileBgrAt(file, 54), (Bgr{0, 255, 0}));
            EXPECT_EQ(FileBgrAt(file, 57), (Bgr{0, 0, 255}));
        } else {
            EXPECT_EQ(file.at(118), 0x21);
        }
#ifndef _WIN32
        // An outside reader confirms the order. It gives red, green, blue, so green then red is 0
        // 255 0, 255 0 0.
        bool ok = false;
        EXPECT_EQ(test::MagickRgb(context.out() / "PIC.BMP", ok), (Pixels{0, 255, 0, 255, 0, 0}));
        EXPECT_TRUE(ok);
#endif
    }
}

// The colour a picture pixel should show, worked out from the decoder's
// layout (4-bit: left pixel in the low nibble), alpha 255 throughout.
Bgr Expected(const ConversionContext& context, const Pixels& original, int width, PixelLayout layout, int row,
             int column) {
    // Counts pixels across rows without a gap. With 4-bit pictures this relies on an even width,
    // so that a row starts on a whole byte: at width 6, row 1 starts at pixel 6, in byte 3.
    const std::size_t pixel = static_cast<std::size_t>(row) * width + column;
    unsigned entry = 0;
    switch (layout) {
        case PixelLayout::TrueColour: return {original[pixel * 4], original[pixel * 4 + 1], original[pixel * 4 + 2]};
        case PixelLayout::Indexed256: entry = original[pixel]; break;
        // Even pixels take the low nibble and odd ones the high nibble, as the decoder leaves
        // them, so `original` must be a copy made before Emit.
        default: entry = pixel % 2 == 0 ? original[pixel / 2] & 0x0F : original[pixel / 2] >> 4;
    }
    return {context.Image.WorkPalette[entry * 4], context.Image.WorkPalette[entry * 4 + 1],
            context.Image.WorkPalette[entry * 4 + 2]};
}

// Pictures wider or taller than 640 x 448 are cut off at the right and bottom, and smaller ones
// are surrounded by black. The sizes pass one edge, both or neither, or fit exactly.
TEST(PictureOut, PreviewShowsTheTopLeftOnBlack) {
    const struct {
        int width, height;
        PixelLayout layout;
    } cases[] = {
        {700, 3, PixelLayout::Indexed256},
        {5, 500, PixelLayout::Indexed256},
        {700, 3, PixelLayout::TrueColour},
        {5, 500, PixelLayout::TrueColour},
        {642, 450, PixelLayout::Indexed16},
        {6, 3, PixelLayout::Indexed16},
        // The last preview pixel ends the picture's part of the block.
        {640, 448, PixelLayout::Indexed256},
        {640, 448, PixelLayout::Indexed16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << ColourCount(c.layout));
        test::TestContext context;
        OpaquePalette(*context);
        Pixels pixels(static_cast<std::size_t>(PictureBytes(c.width, c.height, c.layout).value));
        // The second term shifts the pattern by one after each 700 bytes, so it does not simply
        // repeat every 256 bytes and hide a wrong row offset.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 + i / 700);
        if (c.layout == PixelLayout::TrueColour) {
            // Opaque pixels keep their colour, which lets Expected return the source bytes without
            // blending.
            for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        }
        // Taken before the call, which swaps the nibbles of a 4-bit picture in place.
        const Pixels original = pixels;
        // With stale bytes everywhere, black around the picture proves that the call cleared that
        // area.
        std::fill(context->Buffers.PreviewPixels.begin(), context->Buffers.PreviewPixels.end(), kStale);
        ASSERT_EQ(Emit(context, pixels, c.width, c.height, c.layout), Fault::None);

        for (int row = 0; row < 448; ++row) {
            for (int column = 0; column < 640; ++column) {
                const bool inside = row < c.height && column < c.width;
                const Bgr expected =
                    inside ? Expected(*context, original, c.width, c.layout, row, column) : Bgr{0, 0, 0};
                ASSERT_EQ(PreviewAt(context, row, column), expected) << row << ", " << column;
            }
        }
        // Drawing must end at the preview's last row; anything written after it would replace a
        // stale byte.
        EXPECT_TRUE(std::all_of(context->Buffers.PreviewPixels.begin() + kPreviewBytes,
                                context->Buffers.PreviewPixels.end(), [](std::uint8_t b) { return b == kStale; }));
        // The file holds the whole picture, in its indexed form where it has one.
        EXPECT_EQ(File(context).size(), BmpFileSize(c.width, c.height, c.layout).value);
    }
}

// A front end that shows no preview gets the same files, and its preview
// buffer is neither cleared nor drawn into: opaque and translucent palettes,
// true colour with and without translucent pixels.
TEST(PictureOut, WithoutAPreviewTheFilesAreTheSameAndThePreviewIsLeftAlone) {
    const struct {
        PixelLayout layout;
        bool translucent;
    } cases[] = {
        {PixelLayout::Indexed16, false}, {PixelLayout::Indexed16, true},   {PixelLayout::Indexed256, false},
        {PixelLayout::Indexed256, true}, {PixelLayout::TrueColour, false}, {PixelLayout::TrueColour, true},
    };
    // Wider than the preview's 640, so the file must also hold pixels that a preview would never
    // show.
    constexpr int kWidth = 700;
    constexpr int kHeight = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colours " << ColourCount(c.layout)
                                        << (c.translucent ? " translucent" : ""));
        Pixels files[2];
        for (const bool shows : {true, false}) {
            test::TestContext context;
            OpaquePalette(*context);
            // Entry 3 lies within the first 16, so it makes both the 4-bit and the 8-bit palette
            // translucent.
            if (c.translucent) SetEntry(*context, 3, 10, 200, 90, 77);
            context->Settings.ShowsPreview = shows;
            SetBackgroundColour(*context, Rgb{40, 130, 220});
            Pixels pixels(static_cast<std::size_t>(PictureBytes(kWidth, kHeight, c.layout).value));
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 9);
            if (c.layout == PixelLayout::TrueColour) {
                // Translucent cases keep the pattern's own alpha bytes, which gives a mix of
                // values to blend.
                for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = c.translucent ? pixels[i] : 255;
            }
            std::fill(context->Buffers.PreviewPixels.begin(), context->Buffers.PreviewPixels.end(), kStale);
            ASSERT_EQ(Emit(context, pixels, kWidth, kHeight, c.layout), Fault::None);
            // Slot 0 is the run with a preview, slot 1 the one without.
            files[shows ? 0 : 1] = File(context);
            if (!shows) {
                EXPECT_TRUE(std::all_of(context->Buffers.PreviewPixels.begin(), context->Buffers.PreviewPixels.end(),
                                        [](std::uint8_t b) { return b == kStale; }));
            }
        }
        // Two empty results would also be equal, so the comparison below needs this check.
        EXPECT_FALSE(files[0].empty());
        EXPECT_EQ(files[0], files[1]);
    }
}

// A picture without pixels is not a fault: the preview is cleared and refreshed once, and the file
// ends after its header and palette. That is 54 bytes for true colour, 54 + 256 * 4 = 1,078 for
// 256 colours and 54 + 16 * 4 = 118 for 16.
TEST(PictureOut, EmptyPictureGivesBlackPreviewAndHeaderOnly) {
    const struct {
        int width, height;
        PixelLayout layout;
        std::size_t fileSize;
    } cases[] = {
        {0, 5, PixelLayout::TrueColour, 54},
        {5, 0, PixelLayout::Indexed256, 1078},
        {0, 0, PixelLayout::Indexed16, 118},
        {4, 0, PixelLayout::Indexed16, 118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << ColourCount(c.layout));
        test::TestContext context;
        OpaquePalette(*context);
        std::fill(context->Buffers.PreviewPixels.begin(), context->Buffers.PreviewPixels.end(), kStale);
        Pixels pixels;
        ASSERT_EQ(Emit(context, pixels, c.width, c.height, c.layout), Fault::None);
        EXPECT_TRUE(std::all_of(context->Buffers.PreviewPixels.begin(),
                                context->Buffers.PreviewPixels.begin() + kPreviewBytes,
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(File(context).size(), c.fileSize);
        EXPECT_EQ(context.recorder().refreshes, 1);
    }
}

// Hooks that look at the output folder and the preview while the engine
// waits in RefreshPreview.
struct Probe {
    // Not owned; InstallProbe sets it, and the context must outlive the calls that raise the
    // hooks.
    ConversionContext* context = nullptr;
    std::filesystem::path file;
    int refreshes = 0;
    int warnings = 0;
    // Stays true once any refresh has found the file.
    bool fileExistedAtRefresh = false;
    Bgr previewAtRefresh{};
    // Becomes the background at each refresh. A test that wants the colour unchanged must put the
    // current one here, since the default would replace it.
    Rgb colourToSet{};
};

// Runs inside PutPicture, after the preview is drawn and before the file is made. It notes what it
// sees and then changes the background, so that a second read of the colour during the same
// picture would show in the file.
void ProbeRefresh(void* user) {
    auto* probe = static_cast<Probe*>(user);
    ++probe->refreshes;
    probe->fileExistedAtRefresh |= std::filesystem::exists(probe->file);
    const std::uint8_t* preview = probe->context->Buffers.PreviewPixels.data();
    probe->previewAtRefresh = {preview[0], preview[1], preview[2]};
    SetBackgroundColour(*probe->context, probe->colourToSet);
}

void ProbeWarning(void* user, const char*, const char*) {
    ++static_cast<Probe*>(user)->warnings;
}

// Both hooks get the same user pointer, so they are replaced together. The engine keeps the
// probe's address, so the probe must live until the last Emit.
void InstallProbe(test::TestContext& context, Probe& probe, const char* name) {
    probe.context = &*context;
    probe.file = context.out() / name;
    context->hooks.RefreshPreview = ProbeRefresh;
    context->hooks.ShowWarning = ProbeWarning;
    context->hooks.user = &probe;
}

TEST(PictureOut, RaisesRefreshOnceBeforeTheFileExists) {
    for (const PixelLayout layout : {PixelLayout::TrueColour, PixelLayout::Indexed256, PixelLayout::Indexed16}) {
        SCOPED_TRACE(ColourCount(layout));
        test::TestContext context;
        OpaquePalette(*context);
        Probe probe;
        // ProbeRefresh sets this colour, so handing back the current one keeps the background as
        // it was.
        probe.colourToSet = BackgroundColourOf(*context);
        InstallProbe(context, probe, "PIC.BMP");
        // Exactly a 2 x 2 true-colour picture and more than the indexed layouts need, 4 and 2
        // bytes; surplus bytes are accepted.
        Pixels pixels(16, 0xFF);
        ASSERT_EQ(Emit(context, pixels, 2, 2, layout), Fault::None);
        EXPECT_EQ(probe.refreshes, 1);
        EXPECT_FALSE(probe.fileExistedAtRefresh);
        EXPECT_TRUE(std::filesystem::exists(probe.file));
        EXPECT_EQ(probe.warnings, 0);
    }
}

// PNG files keep the picture as it is, but the preview shows it as the BMP
// would: through an opaque palette, or flattened onto the background, clipped
// to the preview, on black; RefreshPreview comes once, before the file.
TEST(PictureOut, PngShowsThePreviewOfTheBmp) {
    const struct {
        int width, height;
        PixelLayout layout;
        bool translucent;
    } cases[] = {
        {700, 3, PixelLayout::Indexed16, false},    {6, 500, PixelLayout::Indexed16, true},
        {642, 450, PixelLayout::Indexed256, false}, {5, 7, PixelLayout::Indexed256, true},
        {700, 3, PixelLayout::TrueColour, false},   {3, 450, PixelLayout::TrueColour, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << ColourCount(c.layout)
                                        << (c.translucent ? " translucent" : ""));
        Pixels previews[2];
        for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
            test::TestContext context;
            OpaquePalette(*context);
            if (c.translucent) SetEntry(*context, 3, 10, 200, 90, 77);
            SetBackgroundColour(*context, Rgb{40, 130, 220});
            Probe probe;
            // The same colour as the background, so the refresh changes nothing.
            probe.colourToSet = Rgb{40, 130, 220};
            InstallProbe(context, probe, format == PictureFormat::Png ? "PIC.PNG" : "PIC.BMP");
            Pixels pixels(static_cast<std::size_t>(PictureBytes(c.width, c.height, c.layout).value));
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 9);
            if (c.layout == PixelLayout::TrueColour && !c.translucent) {
                for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
            }
            std::fill(context->Buffers.PreviewPixels.begin(), context->Buffers.PreviewPixels.end(), kStale);
            // Built here instead of through Emit so that the format can be chosen before
            // PutPicture; the two runs differ only in that choice.
            qar::Picture picture{pixels, c.width, c.height, c.layout, Bytes(context->Image.WorkPalette), -1, "PIC"};
            ChooseFiles(*context, format);
            ASSERT_EQ(PutPicture(*context, picture), Fault::None);
            EXPECT_EQ(probe.refreshes, 1);
            EXPECT_FALSE(probe.fileExistedAtRefresh);
            EXPECT_TRUE(std::filesystem::exists(probe.file));
            previews[format == PictureFormat::Png ? 1 : 0].assign(context->Buffers.PreviewPixels.begin(),
                                                                  context->Buffers.PreviewPixels.end());
        }
        // Not all black: the picture was drawn.
        EXPECT_TRUE(std::any_of(previews[0].begin(), previews[0].begin() + kPreviewBytes,
                                [](std::uint8_t b) { return b != 0; }));
        // Covers the whole buffer, including the stale bytes after the drawn part. Comparing
        // inside EXPECT_TRUE keeps a failure from printing both buffers.
        EXPECT_TRUE(previews[0] == previews[1]);
    }
}

// A colour chosen while a picture is on its way applies from the next picture
// on; the file keeps the colour its preview showed.
TEST(PictureOut, ReadsTheBackgroundOncePerPicture) {
    // Picture A starts with red, and its refresh sets blue; A's file must still be red, which is
    // 0, 0, 255 in file order. Picture B then uses that blue, and the green set during B's refresh
    // must not reach B's file.
    test::TestContext context;
    Probe probe;
    InstallProbe(context, probe, "A.BMP");
    SetBackgroundColour(*context, {255, 0, 0});
    probe.colourToSet = {0, 0, 255};
    // With alpha 0 the result is the background alone, so the pixel shows which colour was read.
    Pixels transparent = {9, 9, 9, 0};
    ASSERT_EQ(Emit(context, transparent, 1, 1, PixelLayout::TrueColour, "A"), Fault::None);
    EXPECT_EQ(probe.previewAtRefresh, (Bgr{0, 0, 255}));
    EXPECT_EQ(FileBgrAt(File(context, "A.BMP"), 54), (Bgr{0, 0, 255}));

    probe.colourToSet = {0, 255, 0};
    ASSERT_EQ(Emit(context, transparent, 1, 1, PixelLayout::TrueColour, "B"), Fault::None);
    EXPECT_EQ(probe.previewAtRefresh, (Bgr{255, 0, 0}));
    EXPECT_EQ(FileBgrAt(File(context, "B.BMP"), 54), (Bgr{255, 0, 0}));
}

// The colour may change from the user-interface thread in the middle of a
// blend; every pixel of one picture still gets the same background.
TEST(PictureOut, ColourChangedDuringTheBlendLeavesOnePlainField) {
    // A second thread flips the background between white and black while three large pictures are
    // blended. A blend that read the colour again for each pixel could give a file with both.
    test::TestContext context;
    std::atomic<bool> running{true};
    std::thread chooser([&] {
        for (bool flip = false; running.load(); flip = !flip) {
            SetBackgroundColour(*context, flip ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
        }
    });
    // Pixels of alpha 0 show only the background, and black and white have equal channels, so one
    // picture must be a single repeated byte.
    Pixels transparent(640 * 448 * 4, 0);
    bool plain = true;
    for (int picture = 0; picture < 3 && plain; ++picture) {
        ASSERT_EQ(Emit(context, transparent, 640, 448, PixelLayout::TrueColour), Fault::None);
        const Pixels file = File(context);
        // A row of 640 * 3 = 1,920 bytes has no padding, so no zero bytes disturb the comparison
        // on white.
        plain = std::all_of(file.begin() + 54, file.end(), [&](std::uint8_t b) { return b == file[54]; });
    }
    // Must come before join, since the thread's loop ends only when it sees false.
    running = false;
    chooser.join();
    EXPECT_TRUE(plain);
}

// Pictures that do not match their layout are decoder faults: refused with the
// warning that the file cannot be written, before anything is touched.
TEST(PictureOut, RefusesPicturesThatDoNotMatchTheirLayout) {
    // The short buffers are one byte below what the size needs, for example 15 where 2 x 2 x 4 =
    // 16. The other cases have 64 bytes, plenty for their size, so only the shape or layout can be
    // the reason for the refusal.
    const struct {
        const char* what;
        int width, height;
        PixelLayout layout;
        std::size_t bytes;
    } cases[] = {
        {"true colour one byte short", 2, 2, PixelLayout::TrueColour, 15},
        {"256 colours one byte short", 4, 2, PixelLayout::Indexed256, 7},
        {"16 colours one byte short", 4, 2, PixelLayout::Indexed16, 3},
        {"negative width", -4, 2, PixelLayout::Indexed256, 64},
        {"negative height", 4, -2, PixelLayout::TrueColour, 64},
        {"odd 4-bit width", 3, 2, PixelLayout::Indexed16, 64},
        {"unknown colour count", 2, 2, static_cast<PixelLayout>(8), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestContext context;
        OpaquePalette(*context);
        std::fill(context->Buffers.PreviewPixels.begin(), context->Buffers.PreviewPixels.end(), kStale);
        Pixels pixels(c.bytes, 0x12);
        EXPECT_EQ(Emit(context, pixels, c.width, c.height, c.layout, "P00_A", 3), Fault::WriteFailed);
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnwritable, (context.out() / "P00_A003.BMP").string()}}));
        EXPECT_EQ(context.recorder().refreshes, 0);
        // A 4-bit swap would have turned 0x12 into 0x21, so unchanged bytes show that the refusal
        // comes before it.
        EXPECT_EQ(pixels, Pixels(c.bytes, 0x12));
        EXPECT_EQ(context->Buffers.PreviewPixels[0], kStale);
        EXPECT_FALSE(std::filesystem::exists(context.out() / "P00_A003.BMP"));
    }
}

// The preview is shown first; a file that cannot be written then returns -1
// with one warning, from either form.
TEST(PictureOut, ReturnsTheFailureOfTheWriter) {
    // The fill value 0x40 picks the path: as true colour it is also the alpha, so the pixels are
    // blended, while as an index it names entry 64, which is opaque, so the picture stays indexed.
    for (const PixelLayout layout : {PixelLayout::TrueColour, PixelLayout::Indexed256}) {
        SCOPED_TRACE(ColourCount(layout));
        test::TestContext context;
        OpaquePalette(*context);
        // The folder is not created, so opening the file fails. It ends in a separator because the
        // file name is joined directly to it, as the expected warning shows.
        const std::string folder = (context.out() / "missing").string() + platform::kSeparator;
        std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s", folder.c_str());
        Pixels pixels(16, 0x40);
        EXPECT_EQ(Emit(context, pixels, 2, 2, layout, "LOGO"), Fault::WriteFailed);
        // One list holds both kinds of event, so this also checks their order: the refresh first,
        // then a single warning with the full name.
        EXPECT_EQ(context.recorder().events, (std::vector<std::string>{"refresh", "warning " + folder + "LOGO.BMP"}));
    }
}

}  // namespace
}  // namespace qar
