// The check of the game executable and the palette bank it brings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/conversion_context.h"

namespace qar {

// The one release the tool knows is recognised by the size of its executable.
inline constexpr std::int64_t kGameExecutableSize = 5'485'144;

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

// Opens the game at `path`, which is one of
//   - the game executable: accepted by its size; GameRoot is its folder;
//   - the game folder: GameRoot is the folder;
//   - a disc image, recognised by its signature whatever its name: the game
//     is read from the image in place, and GameRoot is "path:".
// In a folder or an image the executable is the file that the root's
// SYSTEM.CNF names on its BOOT2 line, else DVKT_418.06 in the root; it is
// accepted by its size. Then DATA\DEF.PAL and DATA\FRONT.PAL are loaded into
// the PaletteBank. 0, or -1 after one warning.
int OpenGameFolder(ConversionContext& context, const char* path);

}  // namespace qar
