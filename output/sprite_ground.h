// The ground of a sprite in PNG output: a fighter frame is drawn on index 0
// of its palette (Picture::spriteBackground), and unless the run keeps
// sprites opaque, its PNG makes that index transparent with a tRNS chunk,
// so that a game engine or a browser shows the figure alone. BMP output and
// the preview keep the palette as the game has it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// Room for a copy of the largest palette.
using GroundPalette = std::array<std::uint8_t, kWorkPaletteSize>;

// Whether the PNG file of `picture` clears its ground.
bool ClearsSpriteGround(const ConversionContext& context, const Picture& picture);

// Points `picture.palette` at a copy in `storage` whose index 0 of every 16
// entries has alpha 0, when ClearsSpriteGround; else leaves it as it is.
void ClearSpriteGround(const ConversionContext& context, Picture& picture, GroundPalette& storage);

}  // namespace qar
