#include "sampledisc/fighter_sheet_writer.h"

#include <string_view>
#include <unordered_map>

#include "engine/byte_writer.h"
#include "sampledisc/lz_compress.h"

namespace qar::sample {
namespace {

// Expanded sheet layout, offsets from the start; numbers little-endian.
//   0x00  8  not read (a marker here)
//   0x08  3  frameTableOffset
//   0x0B  1  not read
//   0x0C  3  tilePoolOffset
//   0x10     frame table: 4-byte entries, bytes 0-2 a frame's offset from the
//            table (0 = empty), byte 3 not read; entry 0 = the table's length
//            frames, then the tile pool of 128-byte tiles
constexpr std::size_t kFrameTableOffsetField = 0x08;
constexpr std::size_t kTilePoolOffsetField = 0x0C;
constexpr std::size_t kHeaderSize = 0x10;
constexpr std::size_t kEntrySize = 4;

// Frame: palette select, not read, widthTiles, heightTiles, then the masks.
constexpr std::size_t kFrameSelect = 0;
constexpr std::size_t kFrameUnused = 1;
constexpr std::size_t kFrameWidth = 2;
constexpr std::size_t kFrameHeight = 3;
constexpr std::size_t kFrameHeaderSize = 4;
// Up to this height a column mask is one byte; above it two.
constexpr int kByteMaskMaxRows = 8;
constexpr int kMaxTilesPerSide = 0xFF;

constexpr std::size_t kTileRowBytes = kSheetTileSide / 2;
constexpr std::size_t kTileBytes = kTileRowBytes * kSheetTileSide;
static_assert(kTileBytes == 128);
constexpr std::size_t kMaxTiles = 0x10000;  // tile numbers are 16-bit
constexpr std::uint32_t kMax24Bit = 0xFFFFFF;
constexpr std::uint8_t kMaxIndex = 0x0F;

// Fillers of the fields the decoder does not read: not zero, so that a
// decoder which reads a 24-bit field as 32 bits goes wrong visibly.
constexpr std::uint8_t kHeaderMarker[8] = {'Q', 'A', 'R', 'S', 'H', 'E', 'E', 'T'};
constexpr std::uint8_t kUnreadFiller = 0xA5;
// A little slack between the frames and the pool, which starts on a 16-byte
// boundary; its offset is one more field the decoder must follow.
constexpr std::size_t kPoolSlack = 0x10;
constexpr std::size_t kPoolAlignment = 0x10;

using Tile = std::array<std::uint8_t, kTileBytes>;

void AppendLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Packs 16 x 16 indices, the left pixel of each pair in the low nibble.
Tile PackTile(const std::uint8_t* topLeft, std::size_t stride) {
    Tile tile{};
    for (std::size_t row = 0; row < kSheetTileSide; ++row) {
        for (std::size_t pair = 0; pair < kTileRowBytes; ++pair) {
            const std::uint8_t* pixel = topLeft + row * stride + pair * 2;
            tile[row * kTileRowBytes + pair] = static_cast<std::uint8_t>(pixel[0] | pixel[1] << 4);
        }
    }
    return tile;
}

bool FrameIsWritable(const SheetFrame& frame) {
    if (frame.widthTiles < 0 || frame.widthTiles > kMaxTilesPerSide) return false;
    if (frame.heightTiles < 0 || frame.heightTiles > kMaxTilesPerSide) return false;
    const auto expected = static_cast<std::size_t>(frame.widthTiles) * frame.heightTiles * kSheetTilePixels;
    if (frame.pixels.size() != expected) return false;
    for (std::uint8_t index : frame.pixels) {
        if (index > kMaxIndex) return false;
    }
    return true;
}

struct TileHash {
    std::size_t operator()(const Tile& tile) const {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(tile.data()), tile.size()));
    }
};

struct TilePool {
    std::unordered_map<Tile, std::uint32_t, TileHash> numbers;
    std::vector<Tile> tiles;

    std::uint32_t NumberOf(const Tile& tile) {
        const auto [place, added] = numbers.emplace(tile, static_cast<std::uint32_t>(tiles.size()));
        if (added) tiles.push_back(tile);
        return place->second;
    }
};

// Appends one frame: header, column masks, tile-number stream. False when a
// tile that cannot be present (below the 16th of its column) is not tile 0.
bool AppendFrame(std::vector<std::uint8_t>& out, const SheetFrame& frame, TilePool& pool, const Tile& tileZero,
                 int zerosEvery, int& presentCount) {
    const std::size_t width = static_cast<std::size_t>(frame.widthTiles);
    const std::size_t height = static_cast<std::size_t>(frame.heightTiles);
    const bool wideMasks = frame.heightTiles > kByteMaskMaxRows;
    const std::size_t maskBytes = wideMasks ? 2 * width : (width + 1) / 2 * 2;
    const std::size_t stride = width * kSheetTileSide;

    const std::size_t start = out.size();
    out.resize(start + kFrameHeaderSize + maskBytes, 0);
    out[start + kFrameSelect] = frame.paletteSelect;
    out[start + kFrameUnused] = kUnreadFiller;
    out[start + kFrameWidth] = static_cast<std::uint8_t>(width);
    out[start + kFrameHeight] = static_cast<std::uint8_t>(height);

    // Tile numbers go column by column, each column from the top down.
    for (std::size_t column = 0; column < width; ++column) {
        std::uint32_t mask = 0;
        for (std::size_t row = 0; row < height; ++row) {
            const std::uint8_t* topLeft = frame.pixels.data() + row * kSheetTileSide * stride + column * kSheetTileSide;
            const Tile tile = PackTile(topLeft, stride);
            if (tile == tileZero) continue;
            if (row >= kSheetMaxPresentRows) return false;
            mask |= 1u << ((wideMasks ? kSheetMaxPresentRows : kByteMaskMaxRows) - 1 - row);
            ++presentCount;
            if (zerosEvery > 0 && presentCount % zerosEvery == 0) {
                for (int zero = 0; zero <= presentCount / zerosEvery % 3; ++zero) AppendLe16(out, 0);
            }
            AppendLe16(out, pool.NumberOf(tile));
        }
        // A 16-bit mask is stored low byte first: the top tile is bit 7 of the second byte.
        if (wideMasks) {
            ByteWriter(out, start + kFrameHeaderSize + 2 * column).Le16(mask);
        } else {
            out[start + kFrameHeaderSize + column] = static_cast<std::uint8_t>(mask);
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> BuildFighterSheet(const SheetModel& model) {
    if (model.entries.empty() || !model.entries[0].has_value()) return {};
    for (const auto& entry : model.entries) {
        if (entry.has_value() && !FrameIsWritable(*entry)) return {};
    }
    for (std::uint8_t index : model.tileZero) {
        if (index > kMaxIndex) return {};
    }

    const std::size_t tableLength = model.entries.size() * kEntrySize;
    std::vector<std::uint8_t> out(kHeaderSize + tableLength, 0);
    for (std::size_t i = 0; i < sizeof kHeaderMarker; ++i) out[i] = kHeaderMarker[i];
    ByteWriter(out, kFrameTableOffsetField).Le24(static_cast<std::uint32_t>(kHeaderSize));
    out[kFrameTableOffsetField + 3] = kUnreadFiller;

    TilePool pool;
    const Tile tileZero = PackTile(model.tileZero.data(), kSheetTileSide);
    pool.NumberOf(tileZero);
    int presentCount = 0;
    for (std::size_t k = 0; k < model.entries.size(); ++k) {
        const std::size_t entryAt = kHeaderSize + k * kEntrySize;
        out[entryAt + 3] = kUnreadFiller;
        if (!model.entries[k].has_value()) continue;
        const std::size_t frameOffset = out.size() - kHeaderSize;
        if (frameOffset > kMax24Bit) return {};
        ByteWriter(out, entryAt).Le24(static_cast<std::uint32_t>(frameOffset));
        if (!AppendFrame(out, *model.entries[k], pool, tileZero, model.zerosEvery, presentCount)) return {};
    }
    for (const auto& spare : model.spareTiles) {
        for (std::uint8_t index : spare) {
            if (index > kMaxIndex) return {};
        }
        pool.NumberOf(PackTile(spare.data(), kSheetTileSide));
    }
    if (pool.tiles.size() > kMaxTiles) return {};

    const std::size_t poolOffset = (out.size() + kPoolSlack + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment;
    if (poolOffset > kMax24Bit) return {};
    ByteWriter(out, kTilePoolOffsetField).Le24(static_cast<std::uint32_t>(poolOffset));
    out[kTilePoolOffsetField + 3] = kUnreadFiller;
    out.resize(poolOffset, kUnreadFiller);
    for (const Tile& tile : pool.tiles) out.insert(out.end(), tile.begin(), tile.end());
    return out;
}

std::vector<std::uint8_t> WriteFighterSheet(const SheetModel& model, std::size_t fileSize) {
    const std::vector<std::uint8_t> sheet = BuildFighterSheet(model);
    if (sheet.empty()) return {};
    std::vector<std::uint8_t> compressed = LzCompress(sheet);
    if (compressed.size() > fileSize) return {};
    PadCompressedTo(compressed, fileSize);
    return compressed;
}

}  // namespace qar::sample
