// The check of the game executable and the palette bank it brings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/buffers.h"
#include "engine/conversion_context.h"

namespace qar {

// The one release the tool knows is recognised by the size of its executable.
inline constexpr std::int64_t kGameExecutableSize = 5'485'144;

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

// What OpenGameFolder could take: a folder, a file of the executable's size,
// or a disc image by its signature. Anything else is not looked at further
// (a front end refuses a dropped file so, before any warning of its own).
bool MayBeGame(const char* path);

}  // namespace qar
