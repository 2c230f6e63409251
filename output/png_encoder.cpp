#include "output/png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "engine/byte_writer.h"
#include "platform/file.h"

namespace qar {

// A picture's filtered rows go to libdeflate whole, which deflates them in
// one call, about twice as fast as zlib's fastest level and smaller. The
// compressor and the two buffers, of the rows and of their zlib stream, are
// made once for a context's staging and kept for every picture after. The
// buffers grow to the largest picture the context encodes; they are mapped
// memory in small pages, so that the stream's buffer, as large as the rows
// could deflate to, holds memory only where a stream was written, and a
// buffer outgrown goes back to the system.
struct GrowingBuffer {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
};

struct PngDeflater {
    libdeflate_compressor* compressor = nullptr;
    // Best only: level 1 as well. The slowest search is not smaller on every
    // picture (on some small ones it is by a few dozen bytes larger), so best
    // keeps whichever stream is smaller, and is never larger than the default.
    libdeflate_compressor* fast = nullptr;
    GrowingBuffer rows;
    GrowingBuffer deflated;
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
// libdeflate's levels, measured over every picture of `convert all` against
// zlib's fastest level: level 1 takes 0.43 of the time for 0.89 of the bytes,
// and each level above it costs more time (level 6 0.96 of it for 0.84) than
// the PNG files may take beside BMP; level 12, its slowest search, gives 0.80
// in some eighty times the deflating time, for those who keep the files.
constexpr int kFastLevel = 1;
constexpr int kBestLevel = 12;
// An IDAT chunk's length is a 31-bit number; the deflated rows are cut into
// chunks of at most this many bytes.
constexpr std::size_t kMostIdatData = std::size_t{1} << 30;

// WorkPalette entries and true-colour pixels: blue, green, red, alpha.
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
    const ByteOut& byteOut;
    std::span<std::uint8_t, kPngStagingSize> out;
    std::size_t used = 0;       // bytes of `out` gathered
    Fault fault = Fault::None;  // of the ByteOut, once it failed
};

// Each step below gives the ByteOut's fault once it failed, or
// Fault::WriteFailed for a file the step cannot make.
Fault Flush(Encoder& encoder) {
    const std::size_t count = std::exchange(encoder.used, 0);
    if (encoder.fault == Fault::None) encoder.fault = PutBytes(encoder.byteOut, Bytes(encoder.out).first(count));
    return encoder.fault;
}

std::uint32_t Crc(std::uint32_t crc, Bytes bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

// A whole chunk whose data fits the output block (all but IDAT).
Fault PutChunk(Encoder& encoder, const ChunkType& type, Bytes data) {
    if (kChunkOverhead + data.size() > encoder.out.size() - encoder.used && Flush(encoder) != Fault::None) {
        return encoder.fault;
    }
    const std::span<std::uint8_t> chunk = std::span<std::uint8_t>(encoder.out).subspan(encoder.used);
    ByteWriter writer(chunk);
    writer.Be32(static_cast<std::uint32_t>(data.size())).Put(type).Put(data);
    writer.Be32(Crc(0, Bytes(chunk).subspan(kLengthSize, kTypeSize + data.size())));
    if (!writer.ok()) return Fault::WriteFailed;
    encoder.used += writer.offset();
    return Fault::None;
}

// IDAT chunks over the deflated rows: each chunk's length and type are
// gathered in the output block, its data goes out as it lies in the deflater's
// buffer, and its CRC follows in the block.
Fault PutIdat(Encoder& encoder, Bytes deflated) {
    do {
        const Bytes data = deflated.first(std::min(deflated.size(), kMostIdatData));
        deflated = deflated.subspan(data.size());
        if (kLengthSize + kTypeSize > encoder.out.size() - encoder.used && Flush(encoder) != Fault::None) {
            return encoder.fault;
        }
        ByteWriter(std::span<std::uint8_t>(encoder.out).subspan(encoder.used))
            .Be32(static_cast<std::uint32_t>(data.size()))
            .Put(kIdat);
        encoder.used += kLengthSize + kTypeSize;
        if (Flush(encoder) != Fault::None) return encoder.fault;
        encoder.fault = PutBytes(encoder.byteOut, data);
        if (encoder.fault != Fault::None) return encoder.fault;
        std::array<std::uint8_t, kCrcSize> crc{};
        ByteWriter(crc).Be32(Crc(Crc(0, kIdat), data));
        std::memcpy(encoder.out.data(), crc.data(), crc.size());
        encoder.used = crc.size();
    } while (!deflated.empty());
    return Fault::None;
}

// A row of indices behind its filter type.
void FilterIndexedRow(std::uint8_t* out, Bytes row) {
    out[0] = kFilterNone;
    std::memcpy(out + kFilterSize, row.data(), row.size());
}

// Blue, green, red, alpha in; red, green, blue, alpha out, each byte less the
// one above it (filter type Up; the row above the top row counts as zeros).
void FilterTrueColourRow(std::uint8_t* out, Bytes row, Bytes above) {
    *out++ = kFilterUp;
    const std::uint8_t* in = row.data();
    const std::uint8_t* up = above.data();
    const std::size_t pixels = row.size() / kRgbaSize;
    if (up == nullptr) {
        for (std::size_t pixel = 0; pixel < pixels; ++pixel, in += kRgbaSize, out += kRgbaSize) {
            out[0] = in[kRedByte];
            out[1] = in[kGreenByte];
            out[2] = in[kBlueByte];
            out[3] = in[kAlphaByte];
        }
        return;
    }
    for (std::size_t pixel = 0; pixel < pixels; ++pixel, in += kRgbaSize, up += kRgbaSize, out += kRgbaSize) {
        out[0] = static_cast<std::uint8_t>(in[kRedByte] - up[kRedByte]);
        out[1] = static_cast<std::uint8_t>(in[kGreenByte] - up[kGreenByte]);
        out[2] = static_cast<std::uint8_t>(in[kBlueByte] - up[kBlueByte]);
        out[3] = static_cast<std::uint8_t>(in[kAlphaByte] - up[kAlphaByte]);
    }
}

// At least `size` bytes in `buffer`, grown by at least half at a time, so
// that a run of ever larger pictures maps few buffers; false when the
// memory is refused.
bool Reserve(GrowingBuffer& buffer, std::size_t size) {
    if (size <= buffer.capacity) return true;
    constexpr std::size_t kLeast = std::size_t{64} * 1024;
    const std::size_t grown = std::max({size, kLeast, buffer.capacity + buffer.capacity / 2});
    platform::Release(buffer.data);
    buffer.data = static_cast<std::uint8_t*>(platform::AllocateZeroed(grown, platform::Memory::FixedSmallPages));
    buffer.capacity = buffer.data != nullptr ? grown : 0;
    return buffer.data != nullptr;
}

Fault PutHeader(Encoder& encoder, int width, int height, const Format& format) {
    if (kSignature.size() > encoder.out.size() - encoder.used) return Fault::WriteFailed;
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
Fault PutPalette(Encoder& encoder, std::size_t entries, Bytes palette) {
    std::array<std::uint8_t, kRgbSize * kMaxEntries> colours{};
    std::array<std::uint8_t, kMaxEntries> alphas{};
    bool translucent = false;
    const std::uint8_t* entry = palette.data();
    for (std::size_t i = 0; i < entries; ++i, entry += kEntrySize) {
        colours[kRgbSize * i] = entry[kRedByte];
        colours[kRgbSize * i + 1] = entry[kGreenByte];
        colours[kRgbSize * i + 2] = entry[kBlueByte];
        const std::uint8_t alpha = entry[kAlphaByte];
        translucent = translucent || alpha < kOpaqueAlpha;
        alphas[i] = alpha < kOpaqueAlpha ? alpha : kFullAlpha;
    }
    const Fault fault = PutChunk(encoder, kPlte, Bytes(colours).first(kRgbSize * entries));
    if (fault != Fault::None || !translucent) return fault;
    return PutChunk(encoder, kTrns, Bytes(alphas).first(entries));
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

// The picture's rows filtered into the deflater's buffer, top row first, and
// deflated whole; the zlib stream, or empty when memory was refused.
Bytes DeflateRows(PngDeflater& deflater, const Image& image, const Format& format) {
    const std::size_t rowBytes = image.rowBytes;
    const std::size_t rows = static_cast<std::size_t>(image.height);
    // Within the pixels the caller checked, so no product overflows.
    const std::size_t filtered = rows * (kFilterSize + rowBytes);
    if (!Reserve(deflater.rows, filtered)) return {};
    const bool trueColour = format.layout == PixelLayout::TrueColour;
    for (std::size_t row = 0; row < rows; ++row) {
        std::uint8_t* out = deflater.rows.data + row * (kFilterSize + rowBytes);
        const Bytes source = image.pixels.subspan(row * rowBytes, rowBytes);
        if (trueColour) {
            FilterTrueColourRow(out, source, row == 0 ? Bytes() : image.pixels.subspan((row - 1) * rowBytes, rowBytes));
        } else {
            FilterIndexedRow(out, source);
        }
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(deflater.compressor, filtered);
    const std::size_t streams = deflater.fast != nullptr ? 2 : 1;
    if (bound > SIZE_MAX / streams || !Reserve(deflater.deflated, streams * bound)) return {};
    std::uint8_t* first = deflater.deflated.data;
    const std::size_t size = libdeflate_zlib_compress(deflater.compressor, deflater.rows.data, filtered, first, bound);
    if (deflater.fast == nullptr) return Bytes(first, size);
    std::uint8_t* second = first + bound;
    const std::size_t fast = libdeflate_zlib_compress(deflater.fast, deflater.rows.data, filtered, second, bound);
    return fast != 0 && fast < size ? Bytes(second, fast) : Bytes(first, size);
}

// Buffers past this size go back to the system after their picture: every
// worker keeping those of the largest picture it met would pass the memory
// a run may take, while the many small pictures of a job reuse theirs.
constexpr std::size_t kMostKeptBytes = std::size_t{512} * 1024;

void GiveBackLarge(GrowingBuffer& buffer) {
    if (buffer.capacity <= kMostKeptBytes) return;
    platform::Release(buffer.data);
    buffer = GrowingBuffer{};
}

Fault PutContents(Encoder& encoder, PngDeflater& deflater, const Image& image, const Format& format) {
    if (const Fault fault = PutHeader(encoder, image.width, image.height, format); fault != Fault::None) return fault;
    if (format.colourType == kColourTypePalette) {
        if (const Fault fault = PutPalette(encoder, image.entries, image.palette); fault != Fault::None) return fault;
    }
    const Bytes deflated = DeflateRows(deflater, image, format);
    // No stream when the deflater's memory was refused.
    const Fault put = deflated.empty() ? Fault::WriteFailed : PutIdat(encoder, deflated);
    GiveBackLarge(deflater.rows);
    GiveBackLarge(deflater.deflated);
    if (put != Fault::None) return put;
    if (const Fault fault = PutChunk(encoder, kIend, {}); fault != Fault::None) return fault;
    return Flush(encoder);
}

// Bytes of one picture row as handed over, or 0 for a layout or width that
// PNG output cannot take (a 16-colour row ends in the middle of a byte).
std::uint64_t RowBytes(const Format& format, int width) {
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * std::uint64_t{format.bitsPerPixel};
    return bits % 8 == 0 ? bits / 8 : 0;
}

// The file of `image` in `format`, deflated through `scratch`.
Fault Encode(const Image& image, const Format& format, PngScratch& scratch, const ByteOut& out) {
    if (scratch.deflater == nullptr) return Fault::WriteFailed;
    Encoder encoder{out, scratch.out};
    return PutContents(encoder, *scratch.deflater, image, format);
}

}  // namespace

PngDeflater* MakePngDeflater(PngCompression compression) {
    auto* made = new (std::nothrow) PngDeflater;
    if (made == nullptr) return nullptr;
    const bool best = compression == PngCompression::Best;
    made->compressor = libdeflate_alloc_compressor(best ? kBestLevel : kFastLevel);
    if (best) made->fast = libdeflate_alloc_compressor(kFastLevel);
    if (made->compressor == nullptr || (best && made->fast == nullptr)) {
        ReleasePngDeflater(made);
        return nullptr;
    }
    return made;
}

void ReleasePngDeflater(PngDeflater* deflater) {
    if (deflater == nullptr) return;
    libdeflate_free_compressor(deflater->compressor);
    libdeflate_free_compressor(deflater->fast);
    platform::Release(deflater->rows.data);
    platform::Release(deflater->deflated.data);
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
