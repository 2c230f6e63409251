// The fixed buffers of a conversion and what the palette bank holds where. Their sizes are the program's own: every
// decoder states its limits against them.
#pragma once

#include <cstddef>

namespace qar {

// Obtained once, zero-filled, and never grown.
inline constexpr std::size_t kRawBufferSize = 18'083'840;
inline constexpr std::size_t kDecodeBufferSize = 64'295'744;
inline constexpr std::size_t kPaletteBankSize = 262'144;
inline constexpr std::size_t kPreviewPixelsSize = 925'696;

// PaletteBank layout.
inline constexpr std::size_t kFrontPaletteOffset = 0x0;
inline constexpr std::size_t kFrontPaletteSize = 0x24500;  // 148,736 bytes of DATA\FRONT.PAL
inline constexpr std::size_t kDefPaletteOffset = 0x24500;
inline constexpr std::size_t kDefPaletteSize = 0x17800;  // 96,256 bytes of DATA\DEF.PAL
inline constexpr std::size_t kVoiceScratchOffset = 0x3C000;
inline constexpr std::size_t kVoiceScratchSize = 0x4000;
static_assert(kFrontPaletteOffset + kFrontPaletteSize == kDefPaletteOffset);
static_assert(kDefPaletteOffset + kDefPaletteSize == 0x3BD00);
static_assert(kDefPaletteOffset + kDefPaletteSize <= kVoiceScratchOffset, "palette images end below the scratch area");
static_assert(kVoiceScratchOffset + kVoiceScratchSize == kPaletteBankSize);

}  // namespace qar
