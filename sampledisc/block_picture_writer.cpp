/*
 * Cuts an RGBA picture into square blocks and writes them in two forms: behind a header and
 * compressed, or bare at one fixed size. AppendBlocks lays out the pixels for both. It indexes the
 * picture without checking, so PixelsMatch has to pass first. Input that does not fit gives an
 * empty vector, which the gallery writer passes on instead of compressing it.
 */
#include "sampledisc/block_picture_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/byte_writer.h"
#include "sampledisc/lz_compress.h"

namespace qar::sample {
namespace {

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kBlockLineBytes = std::size_t{kPictureBlockSide} * kPixelBytes;
constexpr std::size_t kBlockBytes = kBlockLineBytes * kPictureBlockSide;
static_assert(kBlockBytes == 0x10000);

// Header of the expanded gallery picture.
constexpr std::size_t kBlocksAcrossField = 0x00;
constexpr std::size_t kBlocksDownField = 0x01;
constexpr std::size_t kWidthField = 0x02;
constexpr std::size_t kHeightField = 0x04;
constexpr std::size_t kUnreadField = 0x06;
constexpr std::size_t kHeaderBytes = 0x40;
// The bytes the decoder does not read hold this, mixed with their offset.
constexpr std::uint8_t kUnreadPattern = 0xA5;
// The header holds each block count in one byte and each side in 16 bits.
constexpr int kMaxBlockCount = 0xFF;
constexpr int kMaxSide = 0xFFFF;

constexpr int kScreenBlocksAcross = 5;
constexpr int kScreenBlocksDown = 4;
static_assert(kBlockBytes * kScreenBlocksAcross * kScreenBlocksDown == kScreenPictureFileBytes);

// Negative sides are refused before the casts to size_t, which would turn them into huge values.
bool PixelsMatch(const RgbaPicture& picture) {
    return picture.width >= 0 && picture.height >= 0 && picture.width <= kMaxSide && picture.height <= kMaxSide &&
           picture.rgba.size() == std::size_t(picture.width) * std::size_t(picture.height) * kPixelBytes;
}

// Appends the blocks, block row by block row and left to right; each block
// line by line. A block line takes the picture's pixels that it covers and the
// filler for the rest.
void AppendBlocks(const RgbaPicture& picture, int blocksAcross, int blocksDown, std::vector<std::uint8_t>& out) {
    std::size_t at = out.size();
    out.resize(at + kBlockBytes * std::size_t(blocksAcross) * std::size_t(blocksDown));
    // Taken after the resize, which may move the buffer. The pointer then runs on through all
    // blocks without a reset, so the loop order is the file's order.
    std::uint8_t* line = out.data() + at;
    for (int blockRow = 0; blockRow < blocksDown; ++blockRow) {
        for (int blockColumn = 0; blockColumn < blocksAcross; ++blockColumn) {
            const int left = blockColumn * kPictureBlockSide;
            // For a width of 300 the third block starts at 256 and covers 44 pixels; a fourth
            // would start at 384, and the negative rest is clamped to 0.
            const int covered = std::clamp(picture.width - left, 0, kPictureBlockSide);
            for (int l = 0; l < kPictureBlockSide; ++l, line += kBlockLineBytes) {
                const int y = blockRow * kPictureBlockSide + l;
                // Lines below the picture count as uncovered, which also keeps the copy from
                // reading past the last row.
                const int inside = y < picture.height ? covered : 0;
                if (inside > 0) {
                    std::memcpy(
                        line,
                        &picture.rgba[(std::size_t(y) * std::size_t(picture.width) + std::size_t(left)) * kPixelBytes],
                        std::size_t(inside) * kPixelBytes);
                }
                for (int pixel = inside; pixel < kPictureBlockSide; ++pixel) {
                    std::memcpy(line + std::size_t(pixel) * kPixelBytes, kOutsideFiller, kPixelBytes);
                }
            }
        }
    }
}

}  // namespace

// Rounds up: 128 pixels take one block, 129 take two, 0 take none.
int BlocksFor(int pixels) {
    return (pixels + kPictureBlockSide - 1) / kPictureBlockSide;
}

std::vector<std::uint8_t> BuildBlockPicture(const RgbaPicture& picture, int blocksAcross, int blocksDown) {
    if (!PixelsMatch(picture) || blocksAcross < 0 || blocksDown < 0 || blocksAcross > kMaxBlockCount ||
        blocksDown > kMaxBlockCount) {
        return {};
    }
    std::vector<std::uint8_t> out(kHeaderBytes, 0);
    // Room for the blocks as well, so that the resize in AppendBlocks need not reallocate.
    out.reserve(kHeaderBytes + kBlockBytes * std::size_t(blocksAcross) * std::size_t(blocksDown));
    out[kBlocksAcrossField] = static_cast<std::uint8_t>(blocksAcross);
    out[kBlocksDownField] = static_cast<std::uint8_t>(blocksDown);
    ByteWriter(out, kWidthField).Le16(picture.width);
    ByteWriter(out, kHeightField).Le16(picture.height);
    // Byte 6 becomes 0xA3. The offsets stay below 0x40 and cannot cancel the pattern, so none of
    // these bytes is zero.
    for (std::size_t i = kUnreadField; i < kHeaderBytes; ++i) out[i] = static_cast<std::uint8_t>(kUnreadPattern ^ i);
    AppendBlocks(picture, blocksAcross, blocksDown, out);
    return out;
}

// A side above 255 * 128 = 32,640 pixels needs too many blocks and gives an empty result. A 0 x 0
// picture is still written, as a header alone.
std::vector<std::uint8_t> WriteGalleryPicture(const RgbaPicture& picture) {
    const std::vector<std::uint8_t> expanded =
        BuildBlockPicture(picture, BlocksFor(picture.width), BlocksFor(picture.height));
    if (expanded.empty()) return {};
    return LzCompress(expanded);
}

std::vector<std::uint8_t> WriteScreenPicture(const RgbaPicture& picture) {
    // The block counts are fixed here, so only the exact size is accepted. Four block rows span
    // 512 lines, which leaves the last 64 to the filler.
    if (picture.width != kScreenPictureWidth || picture.height != kScreenPictureHeight || !PixelsMatch(picture)) {
        return {};
    }
    std::vector<std::uint8_t> out;
    out.reserve(kScreenPictureFileBytes);
    AppendBlocks(picture, kScreenBlocksAcross, kScreenBlocksDown, out);
    return out;
}

}  // namespace qar::sample
