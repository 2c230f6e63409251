#include "graphics/block_picture.h"

#include <algorithm>

#include "engine/buffers.h"
#include "graphics/lz_decompress.h"

namespace qar {
namespace {

// A block: 128 lines of 128 pixels, each pixel red, green, blue, alpha.
constexpr std::uint32_t kBlockSide = 128;
constexpr std::uint32_t kPixelBytes = 4;
constexpr std::uint32_t kBlockLineBytes = kBlockSide * kPixelBytes;
constexpr std::uint32_t kBlockBytes = kBlockSide * kBlockLineBytes;
static_assert(kBlockBytes == 0x10000);

// Source pixel: red, green, blue, alpha. Output pixel: blue, green, red, alpha.
constexpr std::size_t kSourceRed = 0;
constexpr std::size_t kSourceGreen = 1;
constexpr std::size_t kSourceBlue = 2;
constexpr std::size_t kSourceAlpha = 3;

// Block picture header (gallery GRC, after expansion), little-endian:
//   0x00  1  blocksAcross
//   0x01  1  blocksDown
//   0x02  2  width in pixels
//   0x04  2  height in pixels
//   0x06 58  not read
//   0x40     the blocks, block row by block row, left to right
constexpr std::uint64_t kBlocksAcrossField = 0x00;
constexpr std::uint64_t kBlocksDownField = 0x01;
constexpr std::uint64_t kWidthField = 0x02;
constexpr std::uint64_t kHeightField = 0x04;
constexpr std::uint64_t kFirstBlockOffset = 0x40;

// Screen picture (LOGO and SECRET DAT): 20 headerless blocks, 4 rows of 5,
// covering 640 x 512 pixels of which the top 448 lines are the picture.
constexpr std::uint32_t kScreenBlocksAcross = 5;
constexpr std::uint32_t kScreenBlocksDown = 4;
constexpr std::uint32_t kScreenWidth = 640;
constexpr std::uint32_t kScreenHeight = 448;
constexpr std::uint64_t kScreenFileBytes = std::uint64_t{kBlockBytes} * kScreenBlocksAcross * kScreenBlocksDown;
static_assert(kScreenFileBytes == 1'310'720);
static_assert(kScreenWidth == kBlockSide * kScreenBlocksAcross);
static_assert(kScreenHeight <= kBlockSide * kScreenBlocksDown && kScreenHeight > kBlockSide * (kScreenBlocksDown - 1));

struct BlockLayout {
    std::uint32_t blocksAcross = 0;
    std::uint32_t blocksDown = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

constexpr std::uint64_t BlockDataBytes(const BlockLayout& layout) {
    return std::uint64_t{kBlockBytes} * layout.blocksAcross * layout.blocksDown;
}

constexpr std::uint64_t PictureBytesOf(const BlockLayout& layout) {
    return std::uint64_t{layout.width} * layout.height * kPixelBytes;
}

// Rebuilds the rows from the blocks. The caller has checked that `blocks`
// holds every block and `destination` the whole picture. The source runs on
// over every pixel of every block; the parts of blocks that stick out right of
// the width or below the height are passed over. Pixels that no block covers
// keep what `destination` holds.
void Detile(const std::uint8_t* blocks, const BlockLayout& layout, std::uint8_t* destination) {
    const std::uint8_t* block = blocks;
    for (std::uint32_t blockRow = 0; blockRow < layout.blocksDown; ++blockRow) {
        for (std::uint32_t blockColumn = 0; blockColumn < layout.blocksAcross; ++blockColumn, block += kBlockBytes) {
            const std::uint32_t left = blockColumn * kBlockSide;
            if (left >= layout.width) continue;
            const std::uint32_t pixels = std::min(kBlockSide, layout.width - left);
            for (std::uint32_t line = 0; line < kBlockSide; ++line) {
                const std::uint32_t y = blockRow * kBlockSide + line;
                if (y >= layout.height) break;
                const std::uint8_t* in = block + std::size_t{line} * kBlockLineBytes;
                std::uint8_t* out = destination + (std::size_t{y} * layout.width + left) * kPixelBytes;
                for (std::uint32_t pixel = 0; pixel < pixels; ++pixel, in += kPixelBytes, out += kPixelBytes) {
                    out[0] = in[kSourceBlue];
                    out[1] = in[kSourceGreen];
                    out[2] = in[kSourceRed];
                    out[3] = in[kSourceAlpha];
                }
            }
        }
    }
}

}  // namespace

// Limits, each Fault::Unreadable ("ファイルが読めません." with the input
// file's path), leaving `picture` and `destination` as they were:
//   - a source shorter than the 64-byte header;
//   - blocks (64 + 65,536 x blocksAcross x blocksDown bytes) that the source
//     does not hold: a picture made partly of invented pixels is not written;
//   - a picture (width x height x 4 bytes) larger than `destination`.
// A width above 128 x blocksAcross or a height above 128 x blocksDown leaves
// pixels that no block covers; they come out zero, fully transparent, so the
// flattened picture shows the background colour there.
Fault DetileBlockPicture(Bytes source, std::span<std::uint8_t> destination, Picture& picture) {
    if (!Holds(source, 0, kFirstBlockOffset)) return Fault::Unreadable;
    const BlockLayout layout{*ReadU8(source, kBlocksAcrossField), *ReadU8(source, kBlocksDownField),
                             *ReadLe16(source, kWidthField), *ReadLe16(source, kHeightField)};
    if (!Holds(source, kFirstBlockOffset, BlockDataBytes(layout))) return Fault::Unreadable;
    const std::uint64_t pictureBytes = PictureBytesOf(layout);
    if (pictureBytes > destination.size()) return Fault::Unreadable;

    const std::span<std::uint8_t> pixels = destination.first(static_cast<std::size_t>(pictureBytes));
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
    Detile(source.data() + kFirstBlockOffset, layout, pixels.data());
    picture.pixels = pixels;
    picture.width = static_cast<int>(layout.width);
    picture.height = static_cast<int>(layout.height);
    picture.layout = PixelLayout::TrueColour;
    picture.palette = {};
    return Fault::None;
}

// The compressed file is expanded into the DecodeBuffer; the picture is then
// built at the start of the RawBuffer, which the compressed bytes (read there
// by the job) no longer need. An expansion that stops at one of its limits
// leaves a shorter block picture, judged by DetileBlockPicture's limits.
Fault DecodeGalleryPictureBytes(Scratch& scratch, Bytes file, const PictureSink& sink) {
    const LzResult expanded = LzDecompress(file, scratch.decode);
    scratch.usedEarlierContent |= expanded.keptHeldBytes;
    const Bytes blockPicture = Bytes(scratch.decode).first(expanded.written);
    Picture picture;
    const Fault fault = DetileBlockPicture(blockPicture, scratch.raw, picture);
    if (fault != Fault::None) return fault;
    return sink(picture);
}

// A file shorter than the 20 blocks is rejected (Fault::Unreadable) rather
// than shown with made-up pixels; bytes past the 20th block are not read.
Fault DecodeScreenPictureBytes(Scratch& scratch, Bytes file, const PictureSink& sink) {
    if (!Holds(file, 0, kScreenFileBytes)) return Fault::Unreadable;

    constexpr BlockLayout kScreen{kScreenBlocksAcross, kScreenBlocksDown, kScreenWidth, kScreenHeight};
    constexpr std::uint64_t kScreenPictureBytes = PictureBytesOf(kScreen);
    static_assert(kScreenPictureBytes <= kDecodeBufferSize);
    if (scratch.decode.size() < kScreenPictureBytes) return Fault::Unreadable;

    const std::span<std::uint8_t> pixels = scratch.decode.first(kScreenPictureBytes);
    Detile(file.data(), kScreen, pixels.data());
    Picture picture{
        pixels, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight), PixelLayout::TrueColour, {}, -1, ""};
    return sink(picture);
}

}  // namespace qar
