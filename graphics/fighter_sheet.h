// Fighter sprite sheets: LZ-compressed GRC files of 16 x 16 tiles of 4-bit
// pixels, recognised by their exact file size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/byte_reader.h"
#include "engine/media.h"

namespace qar {

inline constexpr int kSheetRowCount = 105;
inline constexpr int kUnknownSheetRow = kSheetRowCount;  // a size found in no row

// File sizes of the known sheets, row 0 to 104. A size that occurs twice
// belongs to its first row alone (rows 47 and 101 are never chosen).
extern const std::array<std::uint32_t, kSheetRowCount> kSheetSizeTable;

// The first row whose size equals `fileSize`, or kUnknownSheetRow.
int FindSheetRow(std::int64_t fileSize);

// The five-character name prefix of a row ("P00_A" .. "P34_B", "P35_B").
void FormatSheetPrefix(int row, char (&prefix)[6]);

// Offset of the row's palette group (8 palettes of 16 16-bit colours) in the
// PaletteBank; no value when the group does not lie inside the bank.
std::optional<std::uint32_t> SheetPaletteBase(int row, Bytes paletteBank);

// A palette group as the frames of a sheet show it: 8 palettes of 16
// colours, converted as each frame's palette is, one after the other (the
// colour of a frame's index i under palette select s is entry 16 * s + i).
inline constexpr int kSheetPalettes = 8;
inline constexpr int kSheetGroupEntries = kSheetPalettes * 16;
inline constexpr std::size_t kSheetGroupBytes = std::size_t{kSheetGroupEntries} * kPaletteEntryBytes;

// Fills `group` with `row`'s palette group from `paletteBank`: Fault::None, or
// Fault::PaletteUnreadable, writing nothing, when the group does not lie
// inside the bank.
Fault ConvertSheetPaletteGroup(int row, Bytes paletteBank, std::span<std::uint8_t, kSheetGroupBytes> group);

// Decodes the sheet `file` (the whole file; it may lie in scratch.raw, which
// is free once the sheet is expanded into scratch.decode) with the colours of
// `row`'s palette group in scratch.paletteBank; every frame goes to `sink` as
// an Indexed16 picture of its 16 colours, with its paletteSelect (0-7). Fault::PaletteUnreadable for a
// palette group outside the bank, Fault::Unreadable for a sheet that ends
// before its frame table does, or the sink's fault. Each frame skipped
// because it lies outside the sheet's data counts in scratch.skippedEntries.
Fault DecodeFighterSheetBytes(Scratch& scratch, Bytes file, int row, const PictureSink& sink);

}  // namespace qar
