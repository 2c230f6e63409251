// Decodes arbitrary bytes as a fighter sheet with the real buffers, and
// gathers its frames into a sprite atlas as --sheets does: every box packed
// inside the atlas, its indices all in the atlas's store. The first byte
// chooses the sheet's row (and with it the palette group; the bank is all
// zero), the last choice being a size found in no row; the rest is the sheet.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "graphics/fighter_sheet.h"
#include "output/sprite_atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr int kChoices = qar::kUnknownSheetRow + 1;
    const int row = data[0] % kChoices;
    static qar::SheetAtlas atlas;
    static const qar::PictureSink sink = [](qar::Picture& picture) {
        qar::CollectAtlasFrame(atlas, picture);
        return qar::fuzz::CheckPicture(picture);
    };
    std::array<std::uint8_t, qar::kSheetGroupBytes> group{};
    qar::ConvertSheetPaletteGroup(row, qar::fuzz::TheContext().Buffers.PaletteBank, group);
    qar::BeginSheetAtlas(atlas, group, qar::kSheetGroupEntries);
    qar::DecodeFighterSheetBytes(qar::fuzz::TheScratch(), qar::Bytes(data + 1, size - 1), row, sink);

    const qar::AtlasSize packed = qar::PackAtlas(atlas.frames);
    std::size_t boxes = 0;
    for (const qar::AtlasFrame& frame : atlas.frames) {
        const qar::AtlasRect& box = frame.placed;
        if (box.x < 0 || box.y < 0 || box.x + box.w > packed.width || box.y + box.h > packed.height) std::abort();
        boxes += static_cast<std::size_t>(box.w) * static_cast<std::size_t>(box.h);
    }
    if (!atlas.tooLarge && boxes != atlas.pixels.size()) std::abort();
    qar::fuzz::TouchEdges(atlas.pixels);
    return 0;
}
