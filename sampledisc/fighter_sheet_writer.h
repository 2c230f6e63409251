// The inverse of DecodeFighterSheet: builds a fighter sprite sheet from frames
// given as plain pixel indices, cut into 16 x 16 tiles with repeats shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qar::sample {

inline constexpr int kSheetTileSide = 16;
inline constexpr int kSheetTilePixels = kSheetTileSide * kSheetTileSide;
// A column holds at most 16 tiles that can be present: the widest mask has 16 bits.
inline constexpr int kSheetMaxPresentRows = 16;

struct SheetFrame {
    // Bits 0-2 pick the palette; the decoder ignores bits 3-7, so a model may set them.
    std::uint8_t paletteSelect = 0;
    int widthTiles = 0;   // 0-255
    int heightTiles = 0;  // 0-255
    // One 4-bit index (0-15) per pixel, (16 x widthTiles) by (16 x heightTiles),
    // rows top row first.
    std::vector<std::uint8_t> pixels;
};

struct SheetModel {
    // Entry k of the frame table; no value is an empty entry. Entry 0 holds
    // the table's length and must be a frame.
    std::vector<std::optional<SheetFrame>> entries;
    // The tile drawn where a mask bit is clear, one index per pixel. A frame
    // tile equal to it is written as absent; tiles below the 16th of a column
    // are always drawn as this tile, so a frame must hold it there.
    std::array<std::uint8_t, kSheetTilePixels> tileZero{};
    // When above 0: before every zerosEvery-th tile number of the stream, one
    // to three zero numbers that the decoder passes over.
    int zerosEvery = 0;
    // Tiles the pool holds after those of the frames, drawn by no frame of
    // the table (as a sheet keeps the tiles of poses it no longer lists).
    std::vector<std::array<std::uint8_t, kSheetTilePixels>> spareTiles;
};

// The expanded sheet (header, frame table, frames, tile pool), or an empty
// vector for a model that cannot be written: no entries, an empty entry 0, a
// size out of range, pixels of the wrong count or above 15, a tile below the
// 16th of a column that is not tile 0, or more tiles than 16-bit numbers hold.
std::vector<std::uint8_t> BuildFighterSheet(const SheetModel& model);

// The sheet compressed and padded to exactly `fileSize` bytes (the size that
// names the sheet's row), or an empty vector when the model cannot be written
// or its compressed form is larger than `fileSize`.
std::vector<std::uint8_t> WriteFighterSheet(const SheetModel& model, std::size_t fileSize);

}  // namespace qar::sample
