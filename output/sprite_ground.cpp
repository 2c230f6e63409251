/*
 * Gives a sprite's palette a transparent ground by zeroing alpha in a copy, so the source palette
 * and the pixels stay unchanged.
 */
#include "output/sprite_ground.h"

#include <algorithm>
#include <cstring>

namespace qar {
namespace {

constexpr std::size_t kEntriesPerPalette = 16;

}  // namespace

bool ClearsSpriteGround(const ConversionContext& context, const Picture& picture) {
    return picture.spriteBackground && !context.Settings.OpaqueSprites && picture.layout != PixelLayout::TrueColour;
}

void ClearSpriteGround(const ConversionContext& context, Picture& picture, GroundPalette& storage) {
    if (!ClearsSpriteGround(context, picture)) return;
    const std::size_t bytes = std::min(picture.palette.size(), storage.size());
    std::memcpy(storage.data(), picture.palette.data(), bytes);
    // Clears entries 0, 16, 32 and so on, up to the copied length.
    for (std::size_t at = kAlphaByte; at < bytes; at += kEntriesPerPalette * kPaletteEntryBytes) storage[at] = 0;
    // The picture now borrows `storage`, which must outlive its use.
    picture.palette = Bytes(storage).first(bytes);
}

}  // namespace qar
