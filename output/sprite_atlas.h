// Sprite sheets as sprite artists use them: every frame of a sheet trimmed to
// the box of its pixels that are not index 0, packed into one 8-bit palette
// PNG whose palette is the sheet's whole palette group, and a JSON map (the
// "hash" form that engines and editors read) of where each frame lies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/byte_out.h"
#include "engine/conversion_context.h"
#include "engine/media.h"
#include "output/png_encoder.h"

namespace qar {

// Limits of an atlas, each with one reaction:
//   - its shelves are kAtlasMaxWidth pixels wide at most; a trimmed frame
//     wider than that (a frame may be 4,080 pixels wide) has a shelf of its
//     own as wide as itself, the atlas's one way past the width;
//   - a sheet whose trimmed frames or whose packed atlas would take more than
//     kMaxAtlasBytes gets no atlas: "ファイルが書けません." with the atlas's
//     path (its frame files and its map are written all the same). Real
//     sheets take a few hundred kilobytes, while a hostile one could ask for
//     4,096 frames of 16 MB.
inline constexpr int kAtlasMaxWidth = 2048;
inline constexpr int kAtlasGap = 1;  // pixels between two boxes, across and down
inline constexpr std::uint64_t kMaxAtlasBytes = std::uint64_t{64} << 20;
// An atlas palette holds at most as many entries as an 8-bit PNG.
inline constexpr int kMaxAtlasEntries = 256;

struct AtlasRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const AtlasRect&, const AtlasRect&) = default;
};

// One frame of the sheet. `trimmed` is the box of its pixels whose index is
// not 0, within the whole frame (all zero for a frame of index 0 alone);
// `placed` where PackAtlas put that box in the atlas (all zero for an empty
// box). Its box's atlas indices lie in SheetAtlas::pixels from `pixelStart`,
// row after row.
struct AtlasFrame {
    int index = -1;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int paletteSelect = 0;
    AtlasRect trimmed;
    AtlasRect placed;
    std::size_t pixelStart = 0;
};

struct AtlasSize {
    int width = 0;
    int height = 0;
};

// Places every box on shelves, the tallest first (frame order among equals),
// left to right with kAtlasGap between boxes and between shelves, a new shelf
// where the next box would pass the shelf width. Deterministic; empty boxes
// take no room. The atlas's size is that of the boxes' union with the origin.
AtlasSize PackAtlas(std::span<AtlasFrame> frames);

// The frames of one sheet as they come, and the palette group they index.
// An atlas index is a frame's 4-bit index + 16 x its palette select, so the
// group's entries 16 x s to 16 x s + 15 are the colours of palette select s.
struct SheetAtlas {
    std::vector<AtlasFrame> frames;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, std::size_t{kMaxAtlasEntries} * kPaletteEntryBytes> palette{};
    int entries = 0;
    bool tooLarge = false;  // the trimmed boxes passed kMaxAtlasBytes
};

// Starts `atlas` over with the group of `entries` (at most 256) blue, green,
// red, alpha entries of `palette`.
void BeginSheetAtlas(SheetAtlas& atlas, Bytes palette, int entries);

// Adds one Indexed16 frame (left pixel of a pair in the low nibble, as the
// decoder hands it over, before PutPicture swaps the nibbles), trimmed. A picture
// of another layout, of too few pixels or of no palette select is not taken.
void CollectAtlasFrame(SheetAtlas& atlas, const Picture& picture);

// The atlas `stem`.PNG and its map `stem`.json, to the run's destination as
// two more files: each frame is named `framePrefix` + its suffix, as its own
// file is. An atlas whose frames have no pixel at all is not written (PNG
// cannot hold it); its map is. Fault::None, or the fault after its warning.
Fault FinishSheetAtlas(ConversionContext& context, SheetAtlas& atlas, const char* stem, const char* framePrefix);

// The atlas picture of packed frames: 8-bit palette PNG rows, each box drawn
// at its place and index 0 around them. Fault::WriteFailed for boxes that
// lie outside the atlas, or as EncodeIndexedPng.
Fault EncodeAtlasPicture(const SheetAtlas& atlas, AtlasSize size, PngScratch& scratch, const ByteOut& out);

// The map of a packed atlas as FinishSheetAtlas writes it: `image` is the
// atlas's file name, `source` the sheet's game file.
std::string AtlasMapJson(const SheetAtlas& atlas, AtlasSize size, const char* image, const char* framePrefix,
                         const char* source);

}  // namespace qar
