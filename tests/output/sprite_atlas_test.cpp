// The atlas's packer and trimming: every box inside the atlas and at least
// the gap away from every other, empty boxes taking no room, the width kept
// to its limit but for a frame wider than it; and a trimmed box that holds
// exactly the frame's pixels that are not index 0, in the indices of its
// palette select.
#include "output/sprite_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qar {
namespace {

struct PackCase {
    const char* name;
    std::vector<std::pair<int, int>> boxes;  // trimmed width and height of each frame
};

std::vector<PackCase> PackCases() {
    std::vector<PackCase> cases = {
        {"one frame", {{40, 70}}},
        {"only empty frames", {{0, 0}, {0, 0}, {0, 0}}},
        {"a frame wider than the limit", {{30, 20}, {3000, 16}, {2048, 5}, {17, 40}}},
        {"boxes that fill a shelf exactly", {{1023, 10}, {1024, 10}, {1, 9}}},
        {"empty frames among others", {{0, 0}, {12, 12}, {0, 0}, {5, 30}}},
    };
    PackCase tiny{"many tiny frames", {}};
    for (int i = 0; i < 3000; ++i) tiny.boxes.emplace_back(1 + i % 3, 1 + i % 5);
    cases.push_back(tiny);
    PackCase mixed{"many frames of mixed sizes", {}};
    for (int i = 0; i < 400; ++i) mixed.boxes.emplace_back(16 + (i * 37) % 300, 16 + (i * 53) % 250);
    cases.push_back(mixed);
    return cases;
}

bool Apart(const AtlasRect& a, const AtlasRect& b) {
    return a.x + a.w + kAtlasGap <= b.x || b.x + b.w + kAtlasGap <= a.x || a.y + a.h + kAtlasGap <= b.y ||
           b.y + b.h + kAtlasGap <= a.y;
}

TEST(SpriteAtlas, PacksEveryBoxInsideTheAtlasAndApartFromTheOthers) {
    for (const PackCase& pack : PackCases()) {
        SCOPED_TRACE(pack.name);
        std::vector<AtlasFrame> frames;
        int widest = 0;
        for (const auto& [w, h] : pack.boxes) {
            AtlasFrame frame;
            frame.trimmed = {0, 0, w, h};
            frames.push_back(frame);
            widest = std::max(widest, w);
        }
        const AtlasSize size = PackAtlas(frames);
        EXPECT_LE(size.width, std::max(kAtlasMaxWidth, widest));

        int right = 0, bottom = 0;
        std::vector<const AtlasRect*> placed;
        for (const AtlasFrame& frame : frames) {
            const AtlasRect& box = frame.placed;
            if (frame.trimmed.w == 0) {
                EXPECT_EQ(box, AtlasRect{}) << "an empty frame takes no room";
                continue;
            }
            EXPECT_EQ(box.w, frame.trimmed.w);
            EXPECT_EQ(box.h, frame.trimmed.h);
            EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= size.width && box.y + box.h <= size.height);
            right = std::max(right, box.x + box.w);
            bottom = std::max(bottom, box.y + box.h);
            placed.push_back(&box);
        }
        EXPECT_EQ(right, size.width) << "the atlas is no wider than its boxes";
        EXPECT_EQ(bottom, size.height) << "nor taller";
        // Boxes sorted by row then column: only neighbours close enough can meet.
        std::sort(placed.begin(), placed.end(), [](const AtlasRect* a, const AtlasRect* b) { return a->y < b->y; });
        for (std::size_t i = 0; i < placed.size(); ++i) {
            for (std::size_t j = i + 1; j < placed.size() && placed[j]->y <= placed[i]->y + placed[i]->h; ++j) {
                ASSERT_TRUE(Apart(*placed[i], *placed[j])) << i << " and " << j;
            }
        }
    }
}

// Pixels of an Indexed16 picture, left pixel of a pair in the low nibble,
// from one index per pixel.
std::vector<std::uint8_t> Nibbles(const std::vector<int>& indices) {
    std::vector<std::uint8_t> pairs(indices.size() / 2);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i] = static_cast<std::uint8_t>(indices[2 * i] | indices[2 * i + 1] << 4);
    }
    return pairs;
}

struct TrimCase {
    const char* name;
    int width;
    int height;
    std::vector<int> indices;
    int select;
    AtlasRect box;
    std::vector<int> boxIndices;  // as the atlas holds them: index + 16 x select
};

TEST(SpriteAtlas, TrimsToThePixelsThatAreNotIndexZero) {
    const TrimCase cases[] = {
        {"one pixel in a left nibble", 4, 2, {0, 0, 0, 0, 0, 0, 5, 0}, 0, {2, 1, 1, 1}, {5}},
        {"one pixel in a right nibble", 4, 2, {0, 9, 0, 0, 0, 0, 0, 0}, 3, {1, 0, 1, 1}, {57}},
        {"zeros inside the box stay", 4, 3, {0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0}, 7, {1, 1, 3, 1}, {113, 112, 114}},
        {"the whole frame", 2, 2, {1, 2, 3, 4}, 1, {0, 0, 2, 2}, {17, 18, 19, 20}},
        {"only index 0", 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}, 2, {0, 0, 0, 0}, {}},
        {"corners of rows apart",
         6,
         3,
         {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0},
         0,
         {0, 0, 6, 3},
         {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0}},
    };
    std::vector<std::uint8_t> group(std::size_t{128} * kPaletteEntryBytes, 0xFF);
    for (const TrimCase& trim : cases) {
        SCOPED_TRACE(trim.name);
        SheetAtlas atlas;
        BeginSheetAtlas(atlas, group, 128);
        std::vector<std::uint8_t> pixels = Nibbles(trim.indices);
        Picture picture{pixels, trim.width, trim.height, PixelLayout::Indexed16, {}, 7, "P00_A", trim.select};
        CollectAtlasFrame(atlas, picture);
        ASSERT_EQ(atlas.frames.size(), 1u);
        const AtlasFrame& frame = atlas.frames[0];
        EXPECT_EQ(frame.trimmed, trim.box);
        EXPECT_EQ(frame.sourceWidth, trim.width);
        EXPECT_EQ(frame.paletteSelect, trim.select);
        const std::vector<int> held(atlas.pixels.begin(), atlas.pixels.end());
        // Index 0 inside the box is index 0 of the frame's own palette.
        std::vector<int> expected = trim.boxIndices;
        for (int& index : expected) index = index % 16 + 16 * trim.select;
        EXPECT_EQ(held, expected);
    }
}

TEST(SpriteAtlas, TakesNoFrameItCannotHoldExactly) {
    std::vector<std::uint8_t> group(std::size_t{128} * kPaletteEntryBytes, 0xFF);
    std::vector<std::uint8_t> pixels(8, 0x11);
    const Picture pictures[] = {
        {pixels, 4, 4, PixelLayout::Indexed256, {}, 0, "", 0},  // another layout
        {pixels, 4, 4, PixelLayout::Indexed16, {}, 0, "", -1},  // no palette select
        {pixels, 4, 4, PixelLayout::Indexed16, {}, 0, "", 8},   // a select past the group
        {pixels, 4, 6, PixelLayout::Indexed16, {}, 0, "", 0},   // fewer pixels than its size
        {pixels, 3, 2, PixelLayout::Indexed16, {}, 0, "", 0},   // an odd width
    };
    for (const Picture& picture : pictures) {
        SheetAtlas atlas;
        BeginSheetAtlas(atlas, group, 128);
        CollectAtlasFrame(atlas, picture);
        EXPECT_TRUE(atlas.frames.empty()) << picture.width << "x" << picture.height << " " << picture.paletteSelect;
    }
}

}  // namespace
}  // namespace qar
