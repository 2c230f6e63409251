#include "output/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "engine/byte_writer.h"

namespace qar {

// The deflate stream is made once for a context's staging and reset for
// every picture: its set-up allocates some 256 KiB, more than many of the
// small pictures of a job take to compress.
struct PngDeflater {
    z_stream stream{};
};

namespace {

// A PNG file is its signature and a row of chunks, each
//   0  4  data length (big-endian, like every PNG number)
//   4  4  type, four letters
//   8  n  data
//   n  4  CRC-32 of type and data
// Ours are IHDR, PLTE and tRNS for palette pictures, one or more IDAT with
// the deflated rows, and IEND.
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kTypeSize = 4;
constexpr std::size_t kCrcSize = 4;
constexpr std::size_t kChunkOverhead = kLengthSize + kTypeSize + kCrcSize;
using ChunkType = std::array<std::uint8_t, kTypeSize>;
constexpr ChunkType kIhdr = {'I', 'H', 'D', 'R'};
constexpr ChunkType kPlte = {'P', 'L', 'T', 'E'};
constexpr ChunkType kTrns = {'t', 'R', 'N', 'S'};
constexpr ChunkType kIdat = {'I', 'D', 'A', 'T'};
constexpr ChunkType kIend = {'I', 'E', 'N', 'D'};

// IHDR data:
//   0x00  4  width
//   0x04  4  height
//   0x08  1  bit depth (per palette index or per channel)
//   0x09  1  colour type
//   0x0A  1  compression method (0, deflate)
//   0x0B  1  filter method (0, five filter types per row)
//   0x0C  1  interlace method (0, none)
constexpr std::size_t kIhdrSize = 13;
constexpr std::uint32_t kColourTypePalette = 3;
constexpr std::uint32_t kColourTypeRgba = 6;
constexpr std::uint32_t kChannelDepth = 8;
// Every row starts with its filter type. Palette indices are no quantities
// that differences could make smaller, so their rows go as they are (None);
// true-colour rows go as the difference from the row above (Up), which turns
// the smooth shading of screens and gallery pictures into runs that deflate
// takes quickly: a quarter of the bytes of unfiltered rows, in less time.
// Paeth and Average would cost more per byte than deflate at its fastest.
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::size_t kFilterSize = 1;
// zlib's fastest level: the higher ones cost up to twice the time for a few
// per cent on the pictures of a job.
constexpr int kDeflateLevel = Z_BEST_SPEED;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// WorkPalette entries and true-colour pixels: blue, green, red, alpha.
constexpr std::size_t kBlue = 0;
constexpr std::size_t kGreen = 1;
constexpr std::size_t kRed = 2;
constexpr std::size_t kAlpha = 3;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kRgbSize = 3;
constexpr std::size_t kRgbaSize = 4;
constexpr std::size_t kMaxEntries = 256;
// Entries at kOpaqueAlpha (254) and above are written as 255, so that an
// entry that counts as opaque is opaque.
constexpr std::uint8_t kFullAlpha = 255;

static_assert(kChunkOverhead + kRgbSize * kMaxEntries < kPngStagingSize);

struct Format {
    PixelLayout layout;
    std::uint32_t bitDepth;
    std::uint32_t colourType;
    std::uint32_t bitsPerPixel;
};

constexpr Format kFormats[] = {
    {PixelLayout::Indexed16, 4, kColourTypePalette, 4},
    {PixelLayout::Indexed256, 8, kColourTypePalette, 8},
    {PixelLayout::TrueColour, kChannelDepth, kColourTypeRgba, 4 * kChannelDepth},
};

const Format* FindFormat(PixelLayout layout) {
    for (const Format& format : kFormats) {
        if (format.layout == layout) return &format;
    }
    return nullptr;
}

struct Encoder {
    z_stream& stream;
    const ByteOut& byteOut;
    std::span<std::uint8_t, kPngStagingSize> out;
    std::size_t used = 0;       // bytes of `out` gathered
    std::size_t idatStart = 0;  // where the open IDAT chunk's length field lies
    std::span<std::uint8_t, kPngStagingSize> rows;
    std::size_t rowsUsed = 0;
    Fault fault = Fault::None;  // of the ByteOut, once it failed
};

bool Flush(Encoder& encoder) {
    const std::size_t count = std::exchange(encoder.used, 0);
    if (encoder.fault == Fault::None) encoder.fault = PutBytes(encoder.byteOut, Bytes(encoder.out).first(count));
    return encoder.fault == Fault::None;
}

std::uint32_t ChunkCrc(Bytes typeAndData) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, Z_NULL, 0), typeAndData.data(), static_cast<uInt>(typeAndData.size())));
}

// A whole chunk whose data is at hand (all but IDAT).
bool PutChunk(Encoder& encoder, const ChunkType& type, Bytes data) {
    if (kChunkOverhead + data.size() > encoder.out.size() - encoder.used && !Flush(encoder)) return false;
    const std::span<std::uint8_t> chunk = std::span<std::uint8_t>(encoder.out).subspan(encoder.used);
    ByteWriter writer(chunk);
    writer.Be32(static_cast<std::uint32_t>(data.size())).Put(type).Put(data);
    writer.Be32(ChunkCrc(Bytes(chunk).subspan(kLengthSize, kTypeSize + data.size())));
    if (!writer.ok()) return false;
    encoder.used += writer.offset();
    return true;
}

// Opens an IDAT chunk at the end of the output block: its length and type
// are filled in when it closes, and deflate writes its data in between, up to
// the room its CRC needs at the end of the block.
bool OpenIdat(Encoder& encoder) {
    // Room for at least a little data, so that no chunk is opened only to be
    // closed empty.
    constexpr std::size_t kLeastData = 256;
    if (kChunkOverhead + kLeastData > encoder.out.size() - encoder.used && !Flush(encoder)) return false;
    encoder.idatStart = encoder.used;
    encoder.used += kLengthSize + kTypeSize;
    encoder.stream.next_out = encoder.out.data() + encoder.used;
    encoder.stream.avail_out = static_cast<uInt>(encoder.out.size() - encoder.used - kCrcSize);
    return true;
}

// Closes the open IDAT chunk over what deflate wrote, or drops it when
// deflate wrote nothing into it.
bool CloseIdat(Encoder& encoder) {
    const std::size_t dataStart = encoder.idatStart + kLengthSize + kTypeSize;
    const auto dataSize = static_cast<std::size_t>(encoder.stream.next_out - (encoder.out.data() + dataStart));
    if (dataSize == 0) {
        encoder.used = encoder.idatStart;
        return true;
    }
    const std::span<std::uint8_t> chunk = std::span<std::uint8_t>(encoder.out).subspan(encoder.idatStart);
    ByteWriter writer(chunk);
    writer.Be32(static_cast<std::uint32_t>(dataSize)).Put(kIdat).Seek(kLengthSize + kTypeSize + dataSize);
    writer.Be32(ChunkCrc(Bytes(chunk).subspan(kLengthSize, kTypeSize + dataSize)));
    if (!writer.ok()) return false;
    encoder.used = encoder.idatStart + writer.offset();
    return true;
}

// Runs deflate over the gathered rows (Z_NO_FLUSH) or to the end of the
// stream (Z_FINISH), closing each IDAT chunk that fills and opening the next.
bool Deflate(Encoder& encoder, int flush) {
    z_stream& stream = encoder.stream;
    stream.next_in = encoder.rows.data();
    stream.avail_in = static_cast<uInt>(std::exchange(encoder.rowsUsed, 0));
    for (;;) {
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) return false;
        if (stream.avail_out == 0) {
            if (!CloseIdat(encoder) || !OpenIdat(encoder)) return false;
            continue;
        }
        // With room left over, deflate has taken all the input; at the end
        // it has also put out the whole stream.
        return flush != Z_FINISH || result == Z_STREAM_END;
    }
}

bool RowRoom(Encoder& encoder, std::size_t needed) {
    return needed <= encoder.rows.size() - encoder.rowsUsed || Deflate(encoder, Z_NO_FLUSH);
}

// One row of indices behind its filter type, in pieces as the row block allows.
bool PutIndexedRow(Encoder& encoder, Bytes row) {
    if (!RowRoom(encoder, kFilterSize)) return false;
    encoder.rows[encoder.rowsUsed++] = kFilterNone;
    while (!row.empty()) {
        if (!RowRoom(encoder, 1)) return false;
        const std::size_t piece = std::min(row.size(), encoder.rows.size() - encoder.rowsUsed);
        std::memcpy(encoder.rows.data() + encoder.rowsUsed, row.data(), piece);
        encoder.rowsUsed += piece;
        row = row.subspan(piece);
    }
    return true;
}

// Blue, green, red, alpha in; red, green, blue, alpha out, each byte less the
// one above it (filter type Up; the row above the top row counts as zeros).
bool PutTrueColourRow(Encoder& encoder, Bytes row, Bytes above) {
    if (!RowRoom(encoder, kFilterSize)) return false;
    encoder.rows[encoder.rowsUsed++] = kFilterUp;
    const std::uint8_t* in = row.data();
    const std::uint8_t* up = above.data();
    std::size_t pixels = row.size() / kRgbaSize;
    while (pixels > 0) {
        if (!RowRoom(encoder, kRgbaSize)) return false;
        const std::size_t piece = std::min(pixels, (encoder.rows.size() - encoder.rowsUsed) / kRgbaSize);
        std::uint8_t* out = encoder.rows.data() + encoder.rowsUsed;
        if (up == nullptr) {
            for (std::size_t pixel = 0; pixel < piece; ++pixel, in += kRgbaSize, out += kRgbaSize) {
                out[0] = in[kRed];
                out[1] = in[kGreen];
                out[2] = in[kBlue];
                out[3] = in[kAlpha];
            }
        } else {
            for (std::size_t pixel = 0; pixel < piece; ++pixel, in += kRgbaSize, up += kRgbaSize, out += kRgbaSize) {
                out[0] = static_cast<std::uint8_t>(in[kRed] - up[kRed]);
                out[1] = static_cast<std::uint8_t>(in[kGreen] - up[kGreen]);
                out[2] = static_cast<std::uint8_t>(in[kBlue] - up[kBlue]);
                out[3] = static_cast<std::uint8_t>(in[kAlpha] - up[kAlpha]);
            }
        }
        encoder.rowsUsed += piece * kRgbaSize;
        pixels -= piece;
    }
    return true;
}

bool PutHeader(Encoder& encoder, int width, int height, const Format& format) {
    if (kSignature.size() > encoder.out.size() - encoder.used) return false;
    std::memcpy(encoder.out.data() + encoder.used, kSignature.data(), kSignature.size());
    encoder.used += kSignature.size();

    std::array<std::uint8_t, kIhdrSize> header{};
    ByteWriter(header)
        .Be32(static_cast<std::uint32_t>(width))
        .Be32(static_cast<std::uint32_t>(height))
        .U8(format.bitDepth)
        .U8(format.colourType);  // compression, filter and interlace methods stay 0
    return PutChunk(encoder, kIhdr, header);
}

// PLTE with `entries` entries, and tRNS when one of them is translucent.
bool PutPalette(Encoder& encoder, std::size_t entries, Bytes palette) {
    std::array<std::uint8_t, kRgbSize * kMaxEntries> colours{};
    std::array<std::uint8_t, kMaxEntries> alphas{};
    bool translucent = false;
    const std::uint8_t* entry = palette.data();
    for (std::size_t i = 0; i < entries; ++i, entry += kEntrySize) {
        colours[kRgbSize * i] = entry[kRed];
        colours[kRgbSize * i + 1] = entry[kGreen];
        colours[kRgbSize * i + 2] = entry[kBlue];
        const std::uint8_t alpha = entry[kAlpha];
        translucent = translucent || alpha < kOpaqueAlpha;
        alphas[i] = alpha < kOpaqueAlpha ? alpha : kFullAlpha;
    }
    if (!PutChunk(encoder, kPlte, Bytes(colours).first(kRgbSize * entries))) return false;
    return !translucent || PutChunk(encoder, kTrns, Bytes(alphas).first(entries));
}

// What goes into one file: rows of `rowBytes` bytes, top row first, and for a
// palette format the first `entries` entries of `palette`.
struct Image {
    int width = 0;
    int height = 0;
    Bytes pixels;
    std::size_t rowBytes = 0;
    Bytes palette;
    std::size_t entries = 0;
};

bool PutContents(Encoder& encoder, const Image& image, const Format& format) {
    const Bytes pixels = image.pixels;
    const std::size_t rowBytes = image.rowBytes;
    if (!PutHeader(encoder, image.width, image.height, format)) return false;
    if (format.colourType == kColourTypePalette && !PutPalette(encoder, image.entries, image.palette)) return false;

    if (!OpenIdat(encoder)) return false;
    const bool trueColour = format.layout == PixelLayout::TrueColour;
    for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); ++row) {
        const Bytes source = pixels.subspan(row * rowBytes, rowBytes);
        const Bytes above = row == 0 ? Bytes() : pixels.subspan((row - 1) * rowBytes, rowBytes);
        if (!(trueColour ? PutTrueColourRow(encoder, source, above) : PutIndexedRow(encoder, source))) return false;
    }
    if (!Deflate(encoder, Z_FINISH) || !CloseIdat(encoder)) return false;
    return PutChunk(encoder, kIend, {}) && Flush(encoder);
}

// Bytes of one picture row as handed over, or 0 for a layout or width that
// PNG output cannot take (a 16-colour row ends in the middle of a byte).
std::uint64_t RowBytes(const Format& format, int width) {
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * std::uint64_t{format.bitsPerPixel};
    return bits % 8 == 0 ? bits / 8 : 0;
}

// The file of `image` in `format`, deflated through `scratch`.
Fault Encode(const Image& image, const Format& format, PngScratch& scratch, const ByteOut& out) {
    if (scratch.deflater == nullptr || deflateReset(&scratch.deflater->stream) != Z_OK) return Fault::WriteFailed;
    Encoder encoder{scratch.deflater->stream, out, scratch.out, 0, 0, scratch.rows};
    if (PutContents(encoder, image, format)) return Fault::None;
    return encoder.fault != Fault::None ? encoder.fault : Fault::WriteFailed;
}

}  // namespace

PngDeflater* MakePngDeflater() {
    auto* made = new (std::nothrow) PngDeflater;
    if (made == nullptr) return nullptr;
    if (deflateInit2(&made->stream, kDeflateLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete made;
        return nullptr;
    }
    return made;
}

void ReleasePngDeflater(PngDeflater* deflater) {
    if (deflater == nullptr) return;
    deflateEnd(&deflater->stream);
    delete deflater;
}

Fault EncodePng(const Picture& picture, PngScratch& scratch, const ByteOut& out) {
    const Format* format = FindFormat(picture.layout);
    if (format == nullptr || !PngHolds(picture.width, picture.height)) return Fault::WriteFailed;
    const std::uint64_t rowBytes = RowBytes(*format, picture.width);
    if (rowBytes == 0 || static_cast<std::uint64_t>(picture.height) * rowBytes > picture.pixels.size() ||
        picture.palette.size() < PaletteBytes(picture.layout)) {
        return Fault::WriteFailed;
    }
    const Image image{picture.width,   picture.height,
                      picture.pixels,  static_cast<std::size_t>(rowBytes),
                      picture.palette, static_cast<std::size_t>(ColourCount(picture.layout))};
    return Encode(image, *format, scratch, out);
}

Fault EncodeIndexedPng(const IndexedPicture& picture, PngScratch& scratch, const ByteOut& out) {
    const auto pixelCount = static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height);
    const bool holds = PngHolds(picture.width, picture.height) && picture.entries > 0 &&
                       static_cast<std::size_t>(picture.entries) <= kMaxEntries &&
                       pixelCount <= picture.pixels.size() &&
                       picture.palette.size() >= static_cast<std::size_t>(picture.entries) * kEntrySize;
    if (!holds) return Fault::WriteFailed;
    const Image image{picture.width,   picture.height,
                      picture.pixels,  static_cast<std::size_t>(picture.width),
                      picture.palette, static_cast<std::size_t>(picture.entries)};
    return Encode(image, *FindFormat(PixelLayout::Indexed256), scratch, out);
}

}  // namespace qar
