// PENDING: placeholders until lz_decompress.cpp, palette.cpp and fighter_sheet.cpp land; removed with them.
#include "graphics/fighter_sheet.h"
#include "graphics/lz_decompress.h"
#include "graphics/palette.h"
namespace qar {
LzResult LzDecompress(Bytes, std::span<std::uint8_t>) { return {}; }
bool ConvertPalette(Bytes, std::span<std::uint8_t, kWorkPaletteSize>, int) { return false; }
int DecodeFighterSheet(ConversionContext&) { return 0; }
}  // namespace qar
