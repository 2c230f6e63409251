#include "sampledisc/sample_fighters.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "engine/game_folder.h"
#include "graphics/fighter_sheet.h"
#include "sampledisc/fighter_sheet_writer.h"
#include "sampledisc/lz_compress.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sprite_figure.h"

namespace qar::sample {
namespace {

// Rows of the sheet size table: 0-51 are colored from DEF.PAL slots, 52 and up
// from the groups that FRONT.PAL's offset entries point at; row 97 borrows the
// DEF.PAL slot of row 45. Row 105 stands for a size in no row.
constexpr int kFirstObj2Row = 52;
constexpr int kBorrowingRow = 97;
constexpr int kBorrowedSlot = 45;
constexpr int kGroupCount = kSheetRowCount + 1;  // every row and the unknown one

// Palette groups: 8 palettes of 16 colours of 16 bits.
constexpr int kPalettesPerGroup = 8;
constexpr int kColoursPerPalette = 16;
constexpr std::size_t kPaletteBytes = kColoursPerPalette * 2;
constexpr std::size_t kGroupBytes = kPalettesPerGroup * kPaletteBytes;
static_assert(kGroupBytes == 256);

// DEF.PAL: one 1,024-byte slot per row 0-51, the group in its first bytes.
constexpr std::size_t kDefSlotBytes = 0x400;
static_assert(kFirstObj2Row * kDefSlotBytes <= kDefPaletteSize);

// FRONT.PAL: 4-byte offset entries for rows 52-105 (24-bit, the fourth byte not
// read), then the groups, spread out so that each lies at its own odd place.
constexpr std::size_t kFrontEntryBytes = 4;
constexpr int kFrontEntryCount = kGroupCount - kFirstObj2Row;
constexpr std::size_t kFrontFirstGroup = 0x400;
constexpr std::size_t kFrontGroupStride = 0x520;
constexpr std::size_t kFrontGroupJitter = 0x10;
static_assert(kFrontEntryCount * kFrontEntryBytes <= kFrontFirstGroup);
static_assert(kFrontFirstGroup + (kFrontEntryCount - 1) * kFrontGroupStride + 2 * kFrontGroupJitter + kGroupBytes <=
                  kFrontPaletteSize - kGroupBytes,
              "every group lies inside the FRONT.PAL image");

constexpr std::uint8_t kUnreadFiller = 0xA5;
// The 16-bit form keeps bits 0-14; bit 15 is set on some colours since the
// decoder must ignore it.
constexpr std::uint32_t kChannelMask = 0x1F;
constexpr std::uint32_t kIgnoredBit = 0x8000;
constexpr int kChannelShift = 3;
constexpr std::uint8_t kOpaque = 0xFF;

// Every colour of every group differs: an odd multiplier is a bijection on
// 15 bits, and each (group, palette, colour) has its own number below 2^15.
std::uint16_t Colour16(int group, int palette, int colour) {
    const auto serial = static_cast<std::uint32_t>((group * kPalettesPerGroup + palette) * kColoursPerPalette + colour);
    static_assert(kGroupCount * kPalettesPerGroup * kColoursPerPalette <= 0x8000);
    const std::uint32_t value = (serial * 0x2D1B + 0x1234) & 0x7FFF;
    return static_cast<std::uint16_t>(serial % 5 == 0 ? value | kIgnoredBit : value);
}

std::size_t FrontGroupOffset(int group) {
    const auto entry = static_cast<std::size_t>(group - kFirstObj2Row);
    return kFrontFirstGroup + entry * kFrontGroupStride + entry % 3 * kFrontGroupJitter;
}

// The group whose colours a row's sheets get.
int GroupOfRow(int row) {
    if (row == kBorrowingRow) return kBorrowedSlot;
    return row;
}

int FirstRowOfSize(std::uint32_t size) {
    for (int row = 0; row < kSheetRowCount; ++row) {
        if (kSheetSizeTable[row] == size) return row;
    }
    return kUnknownSheetRow;
}

std::string PrefixOfRow(int row) {
    char prefix[16];
    constexpr int kLastPlainRow = 50;
    constexpr int kSkippedPrefixRow = 51;  // named as if it were row 52
    if (row <= kLastPlainRow) {
        std::snprintf(prefix, sizeof prefix, "P%02X_A", row);
    } else if (row == kSkippedPrefixRow) {
        std::snprintf(prefix, sizeof prefix, "P%02X_A", row + 1);
    } else {
        std::snprintf(prefix, sizeof prefix, "P%02X_B", row - kFirstObj2Row);
    }
    return prefix;
}

int FileRow(int fighter, int sheet) {
    return sheet == kObjSheet ? fighter : kFirstObj2Row + fighter;
}

// Frame shapes in tiles (width, height): odd widths pad the byte masks, 8 and
// 9 rows sit on both sides of the mask-kind change, 16 fills a 16-bit mask.
struct Shape {
    int width;
    int height;
};
constexpr Shape kShapes[] = {
    {2, 4}, {3, 8}, {3, 9}, {1, 1}, {4, 12}, {5, 3}, {2, 16}, {1, 8}, {4, 6}, {3, 10}, {6, 2},
};
// One frame of the disc runs past 16 rows: its lowest rows are drawn from tile 0.
constexpr Shape kTallShape = {2, 18};
constexpr int kTallFighter = 0;
constexpr int kTallFrame = 3;

// How the sheets vary with their seed (fighter x 2 + sheet).
constexpr std::uint32_t kSeedBase = 0x5A5E;
constexpr int kBaseFrameCount = 9;  // and up to 3 more
constexpr int kExtraFrameVariety = 4;
constexpr int kMinZerosEvery = 3;  // a run of zeros before every 3rd to 7th tile number
constexpr int kZerosEveryVariety = 5;
constexpr int kEmptyEntryCycle = 5;        // an empty entry before about one frame in five
constexpr int kTrailingEmptyEveryNth = 3;  // fighters 0, 3, 6 ... end their tables with one

// Palette select bytes with bits 3-7 set as well on every third frame and
// some other.
constexpr std::uint8_t kSelectHighBits[] = {0x00, 0xF8, 0x48};

// Every frame shows one figure on index 0, the tiles it leaves blank absent
// (tile 0 is blank), with margins of its own on every side.
constexpr int kMaxMargin = 28;         // pixels
constexpr int kMinFighterHeight = 40;  // below this a frame holds a fireball
// A fighter with its arms out is 0.8 of its height wide; a box wider than
// 1.2 times its height holds a fireball.
constexpr int kFighterWidthOf5 = 4;
constexpr int kEffectAspectOf5 = 6;

struct SheetPlan {
    SheetModel model;
    std::vector<int> frameEntries;  // entry number of each non-empty entry
};

using TilePixels = std::array<std::uint8_t, kSheetTilePixels>;

// The tile at (column, row) of a frame.
TilePixels TileAt(const SheetFrame& frame, int column, int row) {
    TilePixels tile{};
    const int stride = frame.widthTiles * kSheetTileSide;
    for (int y = 0; y < kSheetTileSide; ++y) {
        std::copy_n(frame.pixels.data() + (row * kSheetTileSide + y) * stride + column * kSheetTileSide, kSheetTileSide,
                    tile.data() + y * kSheetTileSide);
    }
    return tile;
}

// Draws into `frame` (its size set, its pixels index 0) a fighter or, where
// the box is small or wide, a fireball, inside margins drawn from `random`;
// the picture is kept within the top `rows` tile rows.
void DrawFrame(SheetFrame& frame, int rows, std::mt19937& random, const FigureStyle& style, Action action, int phase) {
    const int width = frame.widthTiles * kSheetTileSide;
    const int height = rows * kSheetTileSide;
    Canvas canvas{width, height, frame.pixels};
    const auto margin = [&](int side) {
        return static_cast<int>(random() % static_cast<std::uint32_t>(std::clamp(side / 4, 1, kMaxMargin)));
    };
    const int left = margin(width);
    const int right = margin(width);
    const int top = margin(height);
    const int bottom = margin(height);
    const int boxWidth = width - left - right;
    const int boxHeight = height - top - bottom;
    const int fighter = std::min(boxHeight, boxWidth * 5 / kFighterWidthOf5);
    if (fighter < kMinFighterHeight || boxWidth * 5 > boxHeight * kEffectAspectOf5) {
        DrawEffect(canvas, left, top, boxWidth, boxHeight, style, phase);
        return;
    }
    // Standing on the bottom margin, somewhere across the box.
    const int slack = boxWidth - fighter * kFighterWidthOf5 / 5;
    const int across = slack * (1024 + Sine(phase / 3)) / 2048;
    DrawFighter(canvas, left + across, top + boxHeight - fighter, fighter, style, action, phase);
}

// After the frames that reach every corner of the format come poses: runs
// of kRunLength frames of one action, each a little further on, the fighter
// of 96 to 200 pixels in a frame as large as its margins make it, until the
// sheet's compressed form nearly fills its file. Of kListedEvery runs one
// is in the frame table; the others leave only their tiles in the pool (as
// a sheet keeps the tiles of poses it no longer lists), so that the sheet
// expands to what its size suggests while the pictures stay fewer.
constexpr int kRunLength = 8;
constexpr int kListedEvery = 10;
constexpr int kPhaseStep = 6;  // of 64 a turn
constexpr int kMinPoseHeight = 96;
constexpr int kPoseHeightVariety = 105;
constexpr int kMaxPoseRows = 16;
// Costs in thousandths of a byte. The compressed sheet fills its file up to
// nine tenths; the rest is filler.
constexpr std::int64_t kMilli = 1000;
constexpr std::int64_t kFilledTenths = 9;
// What a pose costs besides its new tiles, compressed: a tile number of two
// bytes for each present place (they seldom repeat), the masks, the header.
constexpr std::int64_t kPlaceCost = 2300;
constexpr std::int64_t kFrameCost = 40'000;
// New tiles compressed together to learn what a sheet's tiles cost each.
constexpr std::size_t kSampleTiles = 384;
// The pool's numbers are 16-bit; a sheet stops short of them.
constexpr std::size_t kMostTiles = 0xF000;

// Tiles are told apart by their packed form, two pixels a byte, as the pool
// holds them.
using PackedTile = std::array<std::uint8_t, kSheetTilePixels / 2>;
struct TileHash {
    std::size_t operator()(const PackedTile& tile) const {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(tile.data()), tile.size()));
    }
};

// The tiles of a frame not seen before, in the order the pool takes them.
std::vector<TilePixels> NewTiles(const SheetFrame& frame, std::unordered_set<PackedTile, TileHash>& seen,
                                 std::size_t& places) {
    std::vector<TilePixels> fresh;
    for (int column = 0; column < frame.widthTiles; ++column) {
        for (int row = 0; row < frame.heightTiles; ++row) {
            const TilePixels tile = TileAt(frame, column, row);
            PackedTile packed{};
            std::uint8_t ink = 0;
            for (std::size_t i = 0; i < packed.size(); ++i) {
                packed[i] = static_cast<std::uint8_t>(tile[2 * i] | tile[2 * i + 1] << 4);
                ink |= packed[i];
            }
            if (ink == 0) continue;
            ++places;
            if (seen.insert(packed).second) fresh.push_back(tile);
        }
    }
    return fresh;
}

// What a tile costs compressed, in thousandths of a byte.
std::int64_t CompressedCost(const std::vector<TilePixels>& tiles) {
    std::vector<std::uint8_t> packed;
    packed.reserve(tiles.size() * kSheetTilePixels / 2);
    for (const TilePixels& tile : tiles) {
        for (std::size_t i = 0; i < tile.size(); i += 2) {
            packed.push_back(static_cast<std::uint8_t>(tile[i] | tile[i + 1] << 4));
        }
    }
    return static_cast<std::int64_t>(LzCompress(packed).size()) * kMilli / static_cast<std::int64_t>(tiles.size());
}

// Appends poses to the plan, entries numbered on from the frames drawn so
// far. How many: the first new tiles, compressed together, tell what a tile
// costs; the poses take what the file's size leaves after the frames before
// them, up to kFilledShare of it. The poses come from a generator of their
// own, so the count never changes what they hold.
void AddPoses(SheetPlan& plan, int seed, const FigureStyle& style, std::unordered_set<PackedTile, TileHash>& seen,
              std::vector<TilePixels> drawnTiles, std::size_t placesBefore) {
    std::mt19937 random(kSeedBase * 3 + static_cast<std::uint32_t>(seed));
    const std::uint32_t fileSize = kSheetSizeTable[static_cast<std::size_t>(FileRow(seed / 2, seed % 2))];
    const int figure = kMinPoseHeight + static_cast<int>(random() % kPoseHeightVariety);
    std::int64_t tileCost = 0;
    std::int64_t budget = std::int64_t{fileSize} * kMilli * kFilledTenths / 10 -
                          kFrameCost * static_cast<std::int64_t>(plan.frameEntries.size()) -
                          kPlaceCost * static_cast<std::int64_t>(placesBefore);
    std::size_t tiles = seen.size();
    int phase = 0;
    for (int pose = 0; tiles < kMostTiles; ++pose, phase += kPhaseStep) {
        const int run = pose / kRunLength;
        const bool listed = run % kListedEvery == 0;
        const auto action = static_cast<Action>(run / kListedEvery % 4);
        SheetFrame frame;
        frame.paletteSelect = static_cast<std::uint8_t>((seed + run) % kPalettesPerGroup);
        const int width = figure * kFighterWidthOf5 / 5 + 2 * kMaxMargin;
        frame.widthTiles = (width + kSheetTileSide - 1) / kSheetTileSide;
        frame.heightTiles = std::min(kMaxPoseRows, (figure + 2 * kMaxMargin + kSheetTileSide - 1) / kSheetTileSide);
        frame.pixels.assign(static_cast<std::size_t>(frame.widthTiles * frame.heightTiles * kSheetTilePixels), 0);
        DrawFrame(frame, frame.heightTiles, random, style, action, phase);
        std::size_t places = 0;
        std::vector<TilePixels> fresh = NewTiles(frame, seen, places);
        drawnTiles.insert(drawnTiles.end(), fresh.begin(), fresh.end());
        const auto freshCount = static_cast<std::int64_t>(fresh.size());
        const std::int64_t listing = listed ? kFrameCost + kPlaceCost * static_cast<std::int64_t>(places) : 0;
        if (tileCost == 0 && drawnTiles.size() >= kSampleTiles) {
            tileCost = CompressedCost(drawnTiles);
            budget -= tileCost * (static_cast<std::int64_t>(drawnTiles.size()) - freshCount);
        }
        if (tileCost > 0) {
            const std::int64_t cost = tileCost * freshCount + listing;
            if (cost > budget) return;
            budget -= cost;
        } else {
            budget -= listing;
        }
        tiles += fresh.size();
        if (!listed) {
            plan.model.spareTiles.insert(plan.model.spareTiles.end(), fresh.begin(), fresh.end());
            continue;
        }
        plan.frameEntries.push_back(static_cast<int>(plan.model.entries.size()));
        plan.model.entries.emplace_back(std::move(frame));
    }
}

// The frames of one sheet, drawn from a generator seeded by the sheet alone
// (the Mersenne twister's sequence is fixed by the standard, so every build
// draws the same disc).
SheetPlan PlanSheet(int fighter, int sheet) {
    const int seed = fighter * 2 + sheet;
    std::mt19937 random(kSeedBase + static_cast<std::uint32_t>(seed));
    SheetPlan plan;
    SheetModel& model = plan.model;
    model.tileZero.fill(0);
    model.zerosEvery = kMinZerosEvery + seed % kZerosEveryVariety;
    const FigureStyle style = StyleOf(static_cast<std::uint32_t>(fighter));
    std::unordered_set<PackedTile, TileHash> seen;
    std::vector<TilePixels> drawnTiles;
    std::size_t placesDrawn = 0;

    const int frameCount = kBaseFrameCount + seed % kExtraFrameVariety;
    for (int j = 0; j < frameCount; ++j) {
        if (j > 0 && (j * 7 + seed) % kEmptyEntryCycle == 0) model.entries.emplace_back();
        const bool tall = fighter == kTallFighter && sheet == kObjSheet && j == kTallFrame;
        const Shape shape = tall ? kTallShape : kShapes[(j + seed) % std::size(kShapes)];
        SheetFrame frame;
        frame.paletteSelect =
            static_cast<std::uint8_t>((j + seed) % kPalettesPerGroup | kSelectHighBits[j % std::size(kSelectHighBits)]);
        frame.widthTiles = shape.width;
        frame.heightTiles = shape.height;
        frame.pixels.assign(static_cast<std::size_t>(shape.width * shape.height * kSheetTilePixels), 0);
        // Tiles below the 16th row cannot be present: the figure stays above them.
        DrawFrame(frame, std::min(shape.height, kSheetMaxPresentRows), random, style, static_cast<Action>(j % 4),
                  j * kPhaseStep);
        std::vector<TilePixels> fresh = NewTiles(frame, seen, placesDrawn);
        drawnTiles.insert(drawnTiles.end(), fresh.begin(), fresh.end());
        plan.frameEntries.push_back(static_cast<int>(model.entries.size()));
        model.entries.emplace_back(std::move(frame));
    }
    AddPoses(plan, seed, style, seen, std::move(drawnTiles), placesDrawn);
    // Some tables end with an empty entry.
    if (fighter % kTrailingEmptyEveryNth == 0) model.entries.emplace_back();
    return plan;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void PutGroup(std::vector<std::uint8_t>& image, std::size_t offset, int group) {
    for (int palette = 0; palette < kPalettesPerGroup; ++palette) {
        for (int colour = 0; colour < kColoursPerPalette; ++colour) {
            const std::uint16_t value = Colour16(group, palette, colour);
            const std::size_t at = offset + palette * kPaletteBytes + colour * 2;
            image[at] = static_cast<std::uint8_t>(value);
            image[at + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
}

std::vector<std::uint8_t> DefPalette() {
    std::vector<std::uint8_t> image(kDefPaletteSize, kUnreadFiller);
    for (int row = 0; row < kFirstObj2Row; ++row) PutGroup(image, row * kDefSlotBytes, row);
    return image;
}

std::vector<std::uint8_t> FrontPalette() {
    std::vector<std::uint8_t> image(kFrontPaletteSize, kUnreadFiller);
    for (int group = kFirstObj2Row; group < kGroupCount; ++group) {
        const std::size_t entry = static_cast<std::size_t>(group - kFirstObj2Row) * kFrontEntryBytes;
        const std::size_t offset = FrontGroupOffset(group);
        image[entry] = static_cast<std::uint8_t>(offset);
        image[entry + 1] = static_cast<std::uint8_t>(offset >> 8);
        image[entry + 2] = static_cast<std::uint8_t>(offset >> 16);
        PutGroup(image, offset, group);
    }
    return image;
}

}  // namespace

DrawnSheet SampleFighterSheet(int fighter, int sheet) {
    DrawnSheet drawn;
    char path[32];
    std::snprintf(path, sizeof path, "DATA/%s/P%02X.GRC", sheet == kObjSheet ? "OBJ" : "OBJ2", fighter);
    drawn.path = path;
    drawn.fileRow = FileRow(fighter, sheet);
    drawn.decodedRow = FirstRowOfSize(kSheetSizeTable[static_cast<std::size_t>(drawn.fileRow)]);
    drawn.prefix = PrefixOfRow(drawn.decodedRow);
    const int group = GroupOfRow(drawn.decodedRow);

    SheetPlan plan = PlanSheet(fighter, sheet);
    for (int entry : plan.frameEntries) {
        SheetFrame& frame = *plan.model.entries[static_cast<std::size_t>(entry)];
        DrawnFrame out;
        out.number = entry;
        out.width = frame.widthTiles * kSheetTileSide;
        out.height = frame.heightTiles * kSheetTileSide;
        out.indices = std::move(frame.pixels);
        const int palette = frame.paletteSelect % kPalettesPerGroup;
        out.palette = palette;
        for (int colour = 0; colour < kColoursPerPalette; ++colour) {
            const std::uint32_t value = Colour16(group, palette, colour);
            out.colours[static_cast<std::size_t>(colour)] = {
                static_cast<std::uint8_t>((value & kChannelMask) << kChannelShift),
                static_cast<std::uint8_t>((value >> 5 & kChannelMask) << kChannelShift),
                static_cast<std::uint8_t>((value >> 10 & kChannelMask) << kChannelShift),
                kOpaque,
            };
        }
        drawn.frames.push_back(std::move(out));
    }
    return drawn;
}

// The sheets are drawn and compressed on several threads, each taking the
// next sheet not yet taken; each sheet depends on its seed alone, so the
// files are the same however the work is shared.
int WriteSampleFighters(const std::filesystem::path& root) {
    if (!WriteFile(root / kSampleExecutableName, std::vector<std::uint8_t>(kSampleExecutableSize, 0))) return -1;
    if (!WriteFile(root / "DATA" / "DEF.PAL", DefPalette())) return -1;
    if (!WriteFile(root / "DATA" / "FRONT.PAL", FrontPalette())) return -1;
    std::error_code error;
    for (const char* folder : {"OBJ", "OBJ2"}) std::filesystem::create_directories(root / "DATA" / folder, error);

    constexpr int kSheets = kFighterCount * 2;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (int seed = next++; seed < kSheets && !failed; seed = next++) {
            const int fighter = seed / 2;
            const int sheet = seed % 2 == 0 ? kObjSheet : kObj2Sheet;
            const auto size = kSheetSizeTable[static_cast<std::size_t>(FileRow(fighter, sheet))];
            const std::vector<std::uint8_t> bytes = WriteFighterSheet(PlanSheet(fighter, sheet).model, size);
            char name[32];
            std::snprintf(name, sizeof name, "P%02X.GRC", fighter);
            if (bytes.empty() || !WriteFile(root / "DATA" / (sheet == kObjSheet ? "OBJ" : "OBJ2") / name, bytes)) {
                failed = true;
            }
        }
    };
    constexpr unsigned kMostThreads = 8;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    return failed ? -1 : 0;
}

}  // namespace qar::sample
