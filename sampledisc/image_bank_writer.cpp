/*
 * Lays a bank out in one growing buffer: a header with the directory's 24-bit offset, the
 * directory, then a palette and pixels for each present entry. Picture sizes and the entry count
 * are checked before the buffer exists; the directory is then filled in while the images are
 * appended, so an image's offset follows from where the buffer ends at that moment. The compressed
 * form passes the finished bank through LzCompress in one piece.
 */
#include "sampledisc/image_bank_writer.h"

#include <cstring>

#include "engine/byte_writer.h"
#include "sampledisc/lz_compress.h"

namespace qar::sample {
namespace {

constexpr std::size_t kBankHeaderBytes = 4;
constexpr std::size_t kDirectoryHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 4;
constexpr std::size_t kColourBytes = 4;
constexpr std::size_t kPaletteBytes = kBankColours * kColourBytes;
constexpr std::size_t kPixelBytes = std::size_t{kBankPictureSide} * kBankPictureSide;
constexpr std::size_t kImageBytes = kPaletteBytes + kPixelBytes;
static_assert(kImageBytes == 66'560);
constexpr std::uint32_t kMax24 = 0xFFFFFF;
constexpr std::uint32_t kMaxEntries = 0xFFFF;

// Bytes the decoder does not read.
constexpr std::uint8_t kUnreadHeaderByte = 0x5A;
constexpr std::uint8_t kUnreadCountBytes[2] = {0xA5, 0x3C};
constexpr std::uint8_t kUnreadEntryByte = 0xEE;
constexpr std::uint8_t kGapByte = 0x99;

// A run of 32 colours: groups of 8 at 0, 8, 16, 24; the middle two swap.
constexpr int kClutRun = 32;
constexpr int kClutGroup = 8;

// Needs exactly kPixelBytes pixels, which BuildImageBank checks first, because the copy at the end
// reads that many. The palette pointer is taken after the resize, which may move the buffer.
void AppendImage(const BankPicture& picture, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + kImageBytes);
    std::uint8_t* palette = out.data() + at;
    for (int colour = 0; colour < kBankColours; ++colour) {
        const ConsoleColour& c = picture.palette[colour];
        std::uint8_t* slot = palette + std::size_t(ClutStorageSlot(colour)) * kColourBytes;
        slot[0] = c.red;
        slot[1] = c.green;
        slot[2] = c.blue;
        slot[3] = c.alpha;
    }
    std::memcpy(palette + kPaletteBytes, picture.pixels.data(), kPixelBytes);
}

}  // namespace

// Colour 45 lies in run 32, group 1, place 5, so it goes to 32 + 16 + 5 = slot 53. The swap is its
// own inverse: 53 gives 45 again.
int ClutStorageSlot(int colour) {
    const int run = colour / kClutRun * kClutRun;
    const int group = colour % kClutRun / kClutGroup;
    const int within = colour % kClutGroup;
    const int storedGroup = group == 1 ? 2 : group == 2 ? 1 : group;
    return run + storedGroup * kClutGroup + within;
}

std::vector<std::uint8_t> BuildImageBank(const BankModel& model) {
    if (model.entries.size() > kMaxEntries) return {};
    for (const auto& entry : model.entries) {
        if (entry && entry->pixels.size() != kPixelBytes) return {};
    }
    const std::size_t dirOffset = kBankHeaderBytes + model.directoryGap;
    const std::size_t directoryBytes = kDirectoryHeaderBytes + kEntryBytes * model.entries.size();
    if (dirOffset > kMax24) return {};

    std::vector<std::uint8_t> out(dirOffset + directoryBytes, kGapByte);
    ByteWriter(out, 0).Le24(static_cast<std::uint32_t>(dirOffset));
    out[3] = kUnreadHeaderByte;
    ByteWriter(out, dirOffset).Le16(static_cast<std::uint32_t>(model.entries.size()));
    out[dirOffset + 2] = kUnreadCountBytes[0];
    out[dirOffset + 3] = kUnreadCountBytes[1];

    for (std::size_t n = 0; n < model.entries.size(); ++n) {
        const std::size_t entry = dirOffset + kDirectoryHeaderBytes + kEntryBytes * n;
        out[entry + 3] = kUnreadEntryByte;
        if (!model.entries[n]) {
            // No image can have offset 0, since the directory's own header and entries come before
            // the first one.
            ByteWriter(out, entry).Le24(0);
            continue;
        }
        // Taken before AppendImage lengthens the buffer. With two pictures the directory is 12
        // bytes long, so they start at 12 and 12 + 66,560 = 66,572.
        const std::size_t offset = out.size() - dirOffset;
        if (offset > kMax24) return {};
        ByteWriter(out, entry).Le24(static_cast<std::uint32_t>(offset));
        AppendImage(*model.entries[n], out);
    }
    return out;
}

std::vector<std::uint8_t> WriteCompressedImageBank(const BankModel& model) {
    const std::vector<std::uint8_t> bank = BuildImageBank(model);
    // Even a bank without entries has 8 bytes, so an empty vector means that the model was
    // refused.
    if (bank.empty()) return {};
    return LzCompress(bank);
}

}  // namespace qar::sample
