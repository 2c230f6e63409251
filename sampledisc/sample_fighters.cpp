#include "sampledisc/sample_fighters.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "engine/game_folder.h"
#include "graphics/fighter_sheet.h"
#include "sampledisc/fighter_sheet_writer.h"
#include "sampledisc/lz_compress.h"
#include "sampledisc/sample_disc.h"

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
constexpr int kMotifCount = 4;
// Of every ten tile places: three absent, three a motif repeated across the
// sheet, four a tile of their own.
constexpr std::uint32_t kKindScale = 10;
constexpr std::uint32_t kAbsentKinds = 3;
constexpr std::uint32_t kMotifKinds = 3;
constexpr std::uint8_t kIndexMask = 0x0F;
constexpr int kTileZeroInkVariety = 15;  // the diagonal of tile 0 takes index 1 to 15

// Palette select bytes with bits 3-7 set as well on every third frame and
// some other.
constexpr std::uint8_t kSelectHighBits[] = {0x00, 0xF8, 0x48};

struct SheetPlan {
    SheetModel model;
    std::vector<int> frameEntries;  // entry number of each non-empty entry
};

std::array<std::uint8_t, kSheetTilePixels> RandomTile(std::mt19937& random) {
    std::array<std::uint8_t, kSheetTilePixels> tile{};
    for (auto& index : tile) index = static_cast<std::uint8_t>(random() & kIndexMask);
    return tile;
}

// Sprite-like tiles, as drawn sheets hold them: rows that are transparent,
// rows that repeat the one above, and rows drawn in runs of a few colours
// between transparent edges. They compress about as real sheets do, to a
// third or so of their size with the game's LZ scheme.
constexpr std::uint32_t kRowKindScale = 20;
constexpr std::uint32_t kTransparentRowKinds = 4;
constexpr std::uint32_t kRepeatedRowKinds = 9;
constexpr std::uint32_t kMaxEdge = 4;
constexpr std::uint32_t kColourChangeOdds = 4;  // one pixel in this many starts a new run
constexpr std::uint32_t kInkVariety = 11;       // a tile's first colour, from 1
constexpr std::uint32_t kInkSpan = 5;           // and the ones near it

// Each row takes one draw for its kind, edges and first colour, one for
// where runs start (two bits a pixel) and two for their colours (three bits
// a pixel), so that a disc of many tiles is drawn quickly.
constexpr unsigned kEdgeShift = 8;
constexpr unsigned kRightEdgeShift = 10;
constexpr unsigned kFirstColourShift = 12;
constexpr std::uint32_t kEdgeMask = 3;
constexpr unsigned kChangeBits = 2;
constexpr unsigned kColourBits = 3;
constexpr std::uint64_t kColourField = 7;
constexpr unsigned kHalfWord = 32;

std::array<std::uint8_t, kSheetTilePixels> SpriteTile(std::mt19937& random) {
    static_assert(kMaxEdge - 1 == kEdgeMask && kColourChangeOdds == 1u << kChangeBits);
    std::array<std::uint8_t, kSheetTilePixels> tile{};
    const std::uint32_t first = 1 + random() % kInkVariety;
    for (int y = 0; y < kSheetTileSide; ++y) {
        std::uint8_t* row = tile.data() + y * kSheetTileSide;
        const auto shape = static_cast<std::uint32_t>(random());
        const std::uint32_t kind = shape % kRowKindScale;
        if (kind < kTransparentRowKinds) continue;
        if (kind < kTransparentRowKinds + kRepeatedRowKinds && y > 0) {
            std::copy_n(row - kSheetTileSide, kSheetTileSide, row);
            continue;
        }
        const auto left = static_cast<int>(shape >> kEdgeShift & kEdgeMask);
        const auto right = kSheetTileSide - static_cast<int>(shape >> kRightEdgeShift & kEdgeMask);
        auto changes = static_cast<std::uint32_t>(random());
        std::uint64_t colours = random();
        colours |= static_cast<std::uint64_t>(random()) << kHalfWord;
        std::uint32_t colour = first + (shape >> kFirstColourShift) % kInkSpan;
        for (int x = left; x < right; ++x, changes >>= kChangeBits, colours >>= kColourBits) {
            if ((changes & kEdgeMask) == 0)
                colour = first + static_cast<std::uint32_t>(colours & kColourField) % kInkSpan;
            row[x] = static_cast<std::uint8_t>(colour & kIndexMask);
        }
    }
    return tile;
}

// After the frames that reach every corner of the format come poses: sprites
// of 6 to 12 tiles across and 6 to 16 down, transparent outside an oval,
// with now and then a tile of an earlier pose again (a limb that does not
// move), until the sheet's compressed form nearly fills its file. One pose
// in kListedEvery is in the frame table; the others leave only their tiles
// in the pool, so that the sheet expands to what its size suggests while the
// pictures stay fewer.
constexpr int kPoseMinWidth = 6;
constexpr int kPoseWidthVariety = 7;
constexpr int kPoseHeights[] = {6, 8, 10, 12, 14, 16};
constexpr std::uint32_t kReusedTileOdds = 12;
constexpr int kListedEvery = 4;
// The compressed sheet fills its file up to this share; the rest is filler.
constexpr double kFilledShare = 0.93;
// What a pose costs besides its tiles, compressed: a tile number of two bytes
// for each present place (they seldom repeat), the masks, the header.
constexpr double kPlaceCost = 2.3;
constexpr double kFrameCost = 40;
// Tiles compressed together to learn what a sheet's tiles cost each.
constexpr int kSampleTiles = 256;

// True for the places of a pose that its oval leaves transparent.
bool OutsideOval(int column, int row, int width, int height) {
    const double x = (column + 0.5) / width * 2 - 1;
    const double y = (row + 0.5) / height * 2 - 1;
    return x * x + y * y > 1.1;
}

void PutTile(SheetFrame& frame, int column, int row, const std::array<std::uint8_t, kSheetTilePixels>& tile) {
    const int stride = frame.widthTiles * kSheetTileSide;
    for (int y = 0; y < kSheetTileSide; ++y) {
        std::copy_n(tile.data() + y * kSheetTileSide, kSheetTileSide,
                    frame.pixels.data() + (row * kSheetTileSide + y) * stride + column * kSheetTileSide);
    }
}

// Appends poses to the plan, entries numbered on from the frames drawn so
// far. How many: the sheet's own first tiles, compressed together, tell what
// a tile costs; the poses take what the file's size leaves after the frames
// before them, up to kFilledShare of it. The poses come from a generator of
// their own, so the count never changes what they hold.
void AddPoses(SheetPlan& plan, int seed, int frameNumber, std::size_t placesBefore) {
    std::mt19937 random(kSeedBase * 3 + static_cast<std::uint32_t>(seed));
    const std::uint32_t fileSize = kSheetSizeTable[static_cast<std::size_t>(FileRow(seed / 2, seed % 2))];

    std::mt19937 sampler = random;
    std::vector<std::uint8_t> sample;
    for (int i = 0; i < kSampleTiles; ++i) {
        const auto tile = SpriteTile(sampler);
        for (int y = 0; y < kSheetTileSide; ++y) {
            for (int x = 0; x < kSheetTileSide; x += 2) {
                sample.push_back(
                    static_cast<std::uint8_t>(tile[static_cast<std::size_t>(y * kSheetTileSide + x)] |
                                              tile[static_cast<std::size_t>(y * kSheetTileSide + x + 1)] << 4));
            }
        }
    }
    const double tileCost = static_cast<double>(LzCompress(sample).size()) / kSampleTiles;
    // The frames before the poses: about a tile's cost for each of their places.
    double budget = kFilledShare * fileSize - static_cast<double>(placesBefore) * (tileCost + kPlaceCost);

    std::vector<std::array<std::uint8_t, kSheetTilePixels>> drawnTiles;
    for (int pose = 0;; ++pose) {
        const int width = kPoseMinWidth + static_cast<int>(random() % kPoseWidthVariety);
        const int height = kPoseHeights[random() % std::size(kPoseHeights)];
        SheetFrame frame;
        frame.paletteSelect = static_cast<std::uint8_t>((frameNumber + pose + seed) % kPalettesPerGroup);
        frame.widthTiles = width;
        frame.heightTiles = height;
        frame.pixels.assign(static_cast<std::size_t>(width * height * kSheetTilePixels), 0);
        double cost = kFrameCost;
        std::ptrdiff_t newTiles = 0;
        for (int column = 0; column < width; ++column) {
            for (int row = 0; row < height; ++row) {
                if (OutsideOval(column, row, width, height)) {
                    PutTile(frame, column, row, plan.model.tileZero);
                    continue;
                }
                cost += kPlaceCost;
                if (!drawnTiles.empty() && random() % kReusedTileOdds == 0) {
                    PutTile(frame, column, row, drawnTiles[random() % drawnTiles.size()]);
                    continue;
                }
                drawnTiles.push_back(SpriteTile(random));
                ++newTiles;
                PutTile(frame, column, row, drawnTiles.back());
                cost += tileCost;
            }
        }
        if (cost > budget) return;
        budget -= cost;
        if (pose % kListedEvery != 0) {
            plan.model.spareTiles.insert(plan.model.spareTiles.end(), drawnTiles.end() - newTiles, drawnTiles.end());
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

    // Tile 0 is not blank, so that a decoder drawing zeros for absent tiles shows.
    model.tileZero.fill(0);
    for (int i = 0; i < kSheetTileSide; ++i) {
        model.tileZero[static_cast<std::size_t>(i * kSheetTileSide + i)] =
            static_cast<std::uint8_t>(1 + seed % kTileZeroInkVariety);
    }
    model.zerosEvery = kMinZerosEvery + seed % kZerosEveryVariety;
    std::array<std::array<std::uint8_t, kSheetTilePixels>, kMotifCount> motifs;
    for (auto& motif : motifs) motif = RandomTile(random);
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
        for (int row = 0; row < shape.height; ++row) {
            for (int column = 0; column < shape.width; ++column) {
                const std::uint32_t kind = random() % kKindScale;
                std::array<std::uint8_t, kSheetTilePixels> tile;
                if (row >= kSheetMaxPresentRows || kind < kAbsentKinds) {
                    tile = model.tileZero;
                } else if (kind < kAbsentKinds + kMotifKinds) {
                    tile = motifs[random() % kMotifCount];
                } else {
                    tile = RandomTile(random);
                }
                PutTile(frame, column, row, tile);
            }
        }
        placesDrawn += static_cast<std::size_t>(shape.width * shape.height);
        plan.frameEntries.push_back(static_cast<int>(model.entries.size()));
        model.entries.emplace_back(std::move(frame));
    }
    AddPoses(plan, seed, frameCount, placesDrawn);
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
