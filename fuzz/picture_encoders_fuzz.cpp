// The picture encoders over records of any size, layout and palette: each is
// encoded by the BMP or the PNG encoder into memory, read back by a decoder of
// this harness's own (PNG's rows inflated with zlib) and compared with the
// record. A file that does not show the record, a file where the record
// should have been refused, or a refusal of a record that can be written is a
// finding.
//
// The input: width (byte 0, below 48), height (byte 1, below 48), byte 2 for
// the layout (bits 0-1), the format (bit 2) and pixels one byte short (bit 3),
// the background's blue, green and red (bytes 3-5), then the palette's 256
// entries and the pixels, taken from the rest of the input over and over.
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/conversion_context.h"
#include "output/bmp_encoder.h"
#include "output/picture_out.h"
#include "output/png_encoder.h"

namespace qar::fuzz {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Exclusive: sides run from 0 to 47, so pictures without width or height come up too.
constexpr int kSideLimit = 48;
constexpr std::size_t kHeaderBytes = 6;
// The 14-byte file header and the 40-byte info header; the palette, if there is one, follows.
constexpr std::size_t kBmpHeaderBytes = 54;
constexpr unsigned kFullAlpha = 255;

// The line of a check that failed is told before the abort.
void Require(bool holds, int line = __builtin_LINE()) {
    // The default argument is evaluated at the call, so `line` is that of the failed check. For a
    // read past the end it is the line inside Le32, Le16 or Be32, not that of their caller.
    if (holds) return;
    std::fprintf(stderr, "picture_encoders_fuzz: the check of line %d failed\n", line);
    std::abort();
}

// ---- A file in memory ---------------------------------------------------------

Fault Gather(void* user, Bytes bytes) {
    // Never refuses a piece, so a WriteFailed from an encoder is the encoder's own decision about
    // the record.
    auto& file = *static_cast<ByteVector*>(user);
    file.insert(file.end(), bytes.begin(), bytes.end());
    return Fault::None;
}

// The blocks and deflate stream the encoders are lent, made once.
struct EncoderScratch {
    // Stands ahead of `png`, which is initialised from it; members are initialised in the order
    // they are declared.
    std::array<std::uint8_t, kPngStagingSize> out{};
    PngScratch png{MakePngDeflater(), out};
};

std::uint32_t Le32(const ByteVector& bytes, std::size_t at) {
    // A file cut short becomes a failed check here instead of a read outside the vector.
    Require(at + 4 <= bytes.size());
    // The top byte is widened before the shift: as an int, a byte of 128 or more shifted by 24
    // would not fit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint32_t Le16(const ByteVector& bytes, std::size_t at) {
    Require(at + 2 <= bytes.size());
    return bytes[at] | bytes[at + 1] << 8;
}
std::uint32_t Be32(const ByteVector& bytes, std::size_t at) {
    Require(at + 4 <= bytes.size());
    // PNG keeps its numbers high byte first, the reverse of BMP.
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

// ---- What the record shows ------------------------------------------------------

struct Record {
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::TrueColour;
    ByteVector pixels;   // as the codec hands them over: Indexed16's left pixel in the low nibble
    ByteVector palette;  // 256 entries of blue, green, red, alpha
    Rgb background;
};

int IndexAt(const Record& record, int x, int y) {
    // Pixels are counted through the whole picture, without padding between rows, so a 16-colour
    // row can begin in the middle of a byte. At width 3, pixel (0, 1) is number 3: byte 1, high
    // nibble.
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(record.width) + x;
    if (record.layout == PixelLayout::Indexed256) return record.pixels[at];
    return (record.pixels[at / 2] >> (at % 2 == 0 ? 0 : 4)) & 0xF;
}

// The pixel's blue, green, red and alpha.
std::array<std::uint8_t, 4> ColourAt(const Record& record, int x, int y) {
    // Both sources keep blue, green, red and alpha in this order, so one return serves a true
    // colour pixel and a palette entry.
    const std::uint8_t* from = nullptr;
    if (record.layout == PixelLayout::TrueColour) {
        from = record.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(record.width) + x) * 4;
    } else {
        from = record.palette.data() + static_cast<std::size_t>(IndexAt(record, x, y)) * kPaletteEntryBytes;
    }
    return {from[0], from[1], from[2], from[3]};
}

bool PaletteOpaque(const Record& record) {
    // Looks at every entry the layout can name, whether or not a pixel uses it; a single
    // translucent one decides the result.
    for (int entry = 0; entry < ColourCount(record.layout); ++entry) {
        if (record.palette[static_cast<std::size_t>(entry) * kPaletteEntryBytes + 3] < kOpaqueAlpha) return false;
    }
    return true;
}

std::uint8_t Flatten(std::uint8_t channel, std::uint8_t alpha, std::uint8_t background) {
    // The division cuts off the fraction, and the encoder has to agree to the last unit. Channel
    // 200 at alpha 128 over 100 is (25600 + 12700) / 255, which gives 150.
    return static_cast<std::uint8_t>((channel * alpha + background * (kFullAlpha - alpha)) / kFullAlpha);
}

// ---- BMP read back --------------------------------------------------------------

void CheckBmp(const Record& record, const ByteVector& file) {
    Require(file.size() >= kBmpHeaderBytes && file[0] == 'B' && file[1] == 'M');
    Require(Le32(file, 2) == file.size());
    const std::uint32_t dataOffset = Le32(file, 10);
    Require(Le32(file, 14) == 40);
    // The height is compared as a positive number, which in BMP means rows stored from the bottom
    // up.
    Require(static_cast<int>(Le32(file, 18)) == record.width && static_cast<int>(Le32(file, 22)) == record.height);
    // One plane and no compression.
    Require(Le16(file, 26) == 1 && Le32(file, 30) == 0);
    const std::uint32_t bits = Le16(file, 28);
    // A translucent palette entry has to be blended with the background, so such a record is
    // expected as 24-bit colour without a palette.
    const bool indexed = record.layout != PixelLayout::TrueColour && PaletteOpaque(record);
    const int entries = indexed ? ColourCount(record.layout) : 0;
    Require(bits == (indexed ? (record.layout == PixelLayout::Indexed16 ? 4u : 8u) : 24u));
    // That is 54 for 24-bit files, 54 + 16 * 4 = 118 for 16 colours and 54 + 256 * 4 = 1078 for
    // 256.
    Require(dataOffset == kBmpHeaderBytes + static_cast<std::uint32_t>(entries) * 4);
    for (int entry = 0; entry < entries; ++entry) {
        const std::size_t at = kBmpHeaderBytes + static_cast<std::size_t>(entry) * 4;
        const std::size_t from = static_cast<std::size_t>(entry) * kPaletteEntryBytes;
        // The fourth byte of an entry is not compared.
        for (int channel = 0; channel < 3; ++channel) Require(file[at + channel] == record.palette[from + channel]);
    }
    // Rows are padded to a multiple of four bytes: five pixels take (120 + 31) / 32 * 4 = 16 bytes
    // at 24 bits and 4 bytes at 4 bits.
    const std::size_t rowBytes = (static_cast<std::size_t>(record.width) * bits + 31) / 32 * 4;
    // The exact size also keeps the unchecked reads in the loop below inside the file.
    Require(file.size() == dataOffset + rowBytes * static_cast<std::size_t>(record.height));
    for (int y = 0; y < record.height; ++y) {
        // Rows are stored bottom-up.
        const std::size_t row = dataOffset + rowBytes * static_cast<std::size_t>(record.height - 1 - y);
        for (int x = 0; x < record.width; ++x) {
            if (bits == 8) {
                Require(file[row + x] == IndexAt(record, x, y));
            } else if (bits == 4) {
                const std::uint8_t pair = file[row + x / 2];
                // The file has the left pixel in the high nibble, the record in the low one.
                Require(((x % 2 == 0 ? pair >> 4 : pair) & 0xF) == IndexAt(record, x, y));
            } else {
                // For an indexed record this goes through the palette, so the translucent palettes
                // are checked here as well.
                const auto colour = ColourAt(record, x, y);
                const std::uint8_t* flat = file.data() + row + static_cast<std::size_t>(x) * 3;
                Require(flat[0] == Flatten(colour[0], colour[3], record.background.blue));
                Require(flat[1] == Flatten(colour[1], colour[3], record.background.green));
                Require(flat[2] == Flatten(colour[2], colour[3], record.background.red));
            }
        }
    }
}

// ---- PNG read back --------------------------------------------------------------

int Paeth(int left, int up, int upLeft) {
    const int guess = left + up - upLeft;
    const int toLeft = std::abs(guess - left);
    const int toUp = std::abs(guess - up);
    const int toUpLeft = std::abs(guess - upLeft);
    // The order of the tests settles ties as PNG requires: left, then up, then upper left. For
    // left 10, up 20 and upper left 15 the guess is 15, the distances are 5, 5 and 0, and the
    // upper left byte wins.
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// The rows of `inflated`, each with its filter undone, without filter bytes.
ByteVector Unfilter(const ByteVector& inflated, std::size_t rowBytes, int height, std::size_t pixelBytes) {
    // Each row has one filter byte in front of its data.
    Require(inflated.size() == (rowBytes + 1) * static_cast<std::size_t>(height));
    ByteVector rows(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t filter = inflated[(rowBytes + 1) * static_cast<std::size_t>(y)];
        const std::uint8_t* in = inflated.data() + (rowBytes + 1) * static_cast<std::size_t>(y) + 1;
        std::uint8_t* out = rows.data() + rowBytes * static_cast<std::size_t>(y);
        // Points into the rows already restored, since the filters predict from final bytes and
        // not from filtered ones; hence the work from the top row down.
        const std::uint8_t* above = y > 0 ? out - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Neighbours outside the picture count as 0, both before the first pixel and above the
            // first row.
            const int left = i >= pixelBytes ? out[i - pixelBytes] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upLeft = above != nullptr && i >= pixelBytes ? above[i - pixelBytes] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = left; break;
                case 2: predicted = up; break;
                // The sum is halved as an int: 200 and 100 give 150, where a sum cut to a byte
                // first would give 22.
                case 3: predicted = (left + up) / 2; break;
                case 4: predicted = Paeth(left, up, upLeft); break;
                default: std::abort();
            }
            // Filtering works modulo 256, so the cast drops the carry.
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return rows;
}

ByteVector Inflate(const ByteVector& compressed, std::size_t expected) {
    // The spare byte lets a stream that is one byte too long show up as a wrong size in Unfilter;
    // a longer one does not reach its end and fails below.
    ByteVector out(expected + 1);
    z_stream stream{};
    Require(inflateInit(&stream) == Z_OK);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t made = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // The stream has to be complete, with its checksum right, and no input may be left behind it.
    Require(status == Z_STREAM_END && stream.avail_in == 0);
    out.resize(made);
    return out;
}

void CheckPng(const Record& record, const ByteVector& file) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Require(file.size() >= sizeof kSignature);
    for (std::size_t i = 0; i < sizeof kSignature; ++i) Require(file[i] == kSignature[i]);
    // Unlike BMP, PNG keeps an indexed record indexed even when its palette is translucent,
    // because tRNS can hold the alpha.
    const bool indexed = record.layout != PixelLayout::TrueColour;
    const int entries = ColourCount(record.layout);
    ByteVector header, plte, trns, idat;
    bool ended = false;
    int chunk = 0;
    for (std::size_t at = sizeof kSignature; at < file.size(); ++chunk) {
        // A further pass after IEND means that bytes follow the last chunk.
        Require(!ended);
        const std::uint32_t length = Be32(file, at);
        // A chunk is length, type, data and checksum: 12 bytes besides its data. This check comes
        // before the data is copied or summed.
        Require(length <= file.size() && at + 12 + length <= file.size());
        const std::uint8_t* type = file.data() + at + 4;
        const ByteVector data(type + 4, type + 4 + length);
        // The checksum covers the type and the data, but not the length.
        Require(Be32(file, at + 8 + length) == crc32(0, type, 4 + length));
        const std::string name(reinterpret_cast<const char*>(type), 4);
        // IHDR has to be the first chunk and may not come again.
        Require(chunk == 0 ? name == "IHDR" : name != "IHDR");
        if (name == "IHDR") header = data;
        if (name == "PLTE") plte = data;
        if (name == "tRNS") trns = data;
        // The compressed data may be split over several chunks at any byte, so the parts are
        // joined before they are inflated.
        if (name == "IDAT") idat.insert(idat.end(), data.begin(), data.end());
        if (name == "IEND") ended = true;
        at += 12 + length;
    }
    Require(ended && header.size() == 13);
    Require(static_cast<int>(Be32(header, 0)) == record.width && static_cast<int>(Be32(header, 4)) == record.height);
    const int depth = header[8];
    Require(depth == (record.layout == PixelLayout::Indexed16 ? 4 : 8));
    // Colour type 3 is a palette and 6 is red, green, blue and alpha. The three zeros are the
    // standard compression, the standard filters and no interlacing.
    Require(header[9] == (indexed ? 3 : 6) && header[10] == 0 && header[11] == 0 && header[12] == 0);
    bool translucent = false;
    if (indexed) {
        Require(plte.size() == static_cast<std::size_t>(entries) * 3);
        for (int entry = 0; entry < entries; ++entry) {
            const std::uint8_t* bgra = record.palette.data() + static_cast<std::size_t>(entry) * kPaletteEntryBytes;
            const std::uint8_t* rgb = plte.data() + static_cast<std::size_t>(entry) * 3;
            // PLTE starts with red, the record's palette with blue.
            Require(rgb[0] == bgra[2] && rgb[1] == bgra[1] && rgb[2] == bgra[0]);
            translucent |= bgra[3] < kOpaqueAlpha;
        }
        // tRNS only where an entry shows through; entries it leaves out are opaque.
        Require(trns.empty() != translucent && trns.size() <= static_cast<std::size_t>(entries));
        for (int entry = 0; entry < entries; ++entry) {
            const std::uint8_t alpha = record.palette[static_cast<std::size_t>(entry) * kPaletteEntryBytes + 3];
            const std::uint8_t written = static_cast<std::size_t>(entry) < trns.size() ? trns[entry] : 255;
            // Alphas from kOpaqueAlpha up are expected as 255, whether written out or left out;
            // those below it unchanged.
            Require(written == (alpha >= kOpaqueAlpha ? 255 : alpha));
        }
    } else {
        Require(plte.empty() && trns.empty());
    }
    // The distance the filters look back, in whole bytes; PNG uses 1 for pixels smaller than a
    // byte.
    const std::size_t pixelBytes = indexed ? 1 : 4;
    // Each row starts on a byte of its own: five 16-colour pixels take (20 + 7) / 8 = 3 bytes,
    // five true colour pixels 20.
    const std::size_t rowBytes = (static_cast<std::size_t>(record.width) * depth * pixelBytes + 7) / 8;
    const ByteVector rows = Unfilter(Inflate(idat, (rowBytes + 1) * static_cast<std::size_t>(record.height)), rowBytes,
                                     record.height, pixelBytes);
    for (int y = 0; y < record.height; ++y) {
        const std::uint8_t* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < record.width; ++x) {
            if (depth == 4) {
                Require(((x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0xF) == IndexAt(record, x, y));
            } else if (indexed) {
                Require(row[x] == IndexAt(record, x, y));
            } else {
                const auto colour = ColourAt(record, x, y);
                const std::uint8_t* rgba = row + static_cast<std::size_t>(x) * 4;
                // True colour alpha has to come through unchanged; nothing is blended with the
                // background or rounded up to opaque.
                Require(rgba[0] == colour[2] && rgba[1] == colour[1] && rgba[2] == colour[0] && rgba[3] == colour[3]);
            }
        }
    }
}

}  // namespace
}  // namespace qar::fuzz

// Builds a record from the input, hands an encoder a copy in the encoder's nibble order, and
// judges the file against the record itself. Equal inputs give equal records, so a finding can be
// repeated.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qar;
    using namespace qar::fuzz;
    if (size < kHeaderBytes) return 0;
    // Kept from one input to the next, so an encoder also meets what the picture before left in
    // its scratch. It is never destroyed.
    static EncoderScratch& scratch = *new EncoderScratch;
    Record record;
    record.width = data[0] % kSideLimit;
    record.height = data[1] % kSideLimit;
    // Two bits have four values for three layouts; the last repeats Indexed16 so that each value
    // is usable.
    constexpr PixelLayout kLayouts[] = {PixelLayout::TrueColour, PixelLayout::Indexed16, PixelLayout::Indexed256,
                                        PixelLayout::Indexed16};
    record.layout = kLayouts[data[2] & 3];
    const PictureFormat format = (data[2] & 4) != 0 ? PictureFormat::Png : PictureFormat::Bmp;
    const bool shortPixels = (data[2] & 8) != 0;
    // Rgb takes red first, while the input has blue first.
    record.background = Rgb{data[5], data[4], data[3]};

    // The rest of the input, over and over (zeros when there is none).
    const std::uint8_t* rest = data + kHeaderBytes;
    const std::size_t restSize = size - kHeaderBytes;
    std::size_t next = 0;
    // `next` runs on from the palette into the pixels, so these start wherever the palette
    // stopped. A rest of three bytes is read as 0, 1, 2, 0, 1 and so on.
    auto take = [&]() -> std::uint8_t { return restSize == 0 ? 0 : rest[next++ % restSize]; };
    record.palette.resize(kWorkPaletteSize);
    for (std::uint8_t& byte : record.palette) byte = take();
    const OrFault<std::uint64_t> needed = PictureBytes(record.width, record.height, record.layout);
    // A picture without pixel bytes cannot lose one, so the short bit leaves it writable.
    const bool writable = needed.ok() && !(shortPixels && needed.value > 0);
    if (needed.ok()) {
        record.pixels.resize(static_cast<std::size_t>(needed.value));
        for (std::uint8_t& byte : record.pixels) byte = take();
    }

    // The encoders take 16-colour rows as the files keep them, the left pixel
    // in the high nibble.
    ByteVector pixels = record.pixels;
    if (record.layout == PixelLayout::Indexed16) {
        // Swaps the nibbles: 0x21 becomes 0x210 | 0x02, cut to 0x12. Only the copy changes, since
        // IndexAt reads the record in the codec's order.
        for (std::uint8_t& pair : pixels) pair = static_cast<std::uint8_t>(pair << 4 | pair >> 4);
    }
    if (shortPixels && !pixels.empty()) pixels.pop_back();
    const Picture picture{pixels, record.width, record.height, record.layout, record.palette, -1, "FUZZ"};
    ByteVector file;
    const ByteOut out{Gather, &file};
    const Fault fault = format == PictureFormat::Png ? EncodePng(picture, scratch.png, out)
                                                     : EncodeBmp(picture, record.background, scratch.out, out);

    // PngHolds is a further limit on the size that applies to PNG alone.
    if (!writable || (format == PictureFormat::Png && !PngHolds(record.width, record.height))) {
        // A refusal has to come before the first byte is written, so that no partial file is left.
        Require(fault == Fault::WriteFailed && file.empty());
    } else {
        Require(fault == Fault::None && !file.empty());
        if (format == PictureFormat::Bmp) {
            CheckBmp(record, file);
        } else {
            CheckPng(record, file);
        }
    }
    return 0;
}
