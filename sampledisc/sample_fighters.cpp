#include "sampledisc/sample_fighters.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>

#include "engine/game_folder.h"
#include "graphics/fighter_sheet.h"
#include "sampledisc/fighter_sheet_writer.h"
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
        const int stride = shape.width * kSheetTileSide;
        frame.pixels.assign(static_cast<std::size_t>(stride * shape.height * kSheetTileSide), 0);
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
                for (int y = 0; y < kSheetTileSide; ++y) {
                    for (int x = 0; x < kSheetTileSide; ++x) {
                        frame.pixels[static_cast<std::size_t>((row * kSheetTileSide + y) * stride +
                                                              column * kSheetTileSide + x)] =
                            tile[static_cast<std::size_t>(y * kSheetTileSide + x)];
                    }
                }
            }
        }
        plan.frameEntries.push_back(static_cast<int>(model.entries.size()));
        model.entries.emplace_back(std::move(frame));
    }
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

int WriteSampleFighters(const std::filesystem::path& root) {
    if (!WriteFile(root / kSampleExecutableName, std::vector<std::uint8_t>(kSampleExecutableSize, 0))) return -1;
    if (!WriteFile(root / "DATA" / "DEF.PAL", DefPalette())) return -1;
    if (!WriteFile(root / "DATA" / "FRONT.PAL", FrontPalette())) return -1;
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        for (int sheet : {kObjSheet, kObj2Sheet}) {
            const auto size = kSheetSizeTable[static_cast<std::size_t>(FileRow(fighter, sheet))];
            const std::vector<std::uint8_t> bytes = WriteFighterSheet(PlanSheet(fighter, sheet).model, size);
            if (bytes.empty()) return -1;
            char name[32];
            std::snprintf(name, sizeof name, "P%02X.GRC", fighter);
            if (!WriteFile(root / "DATA" / (sheet == kObjSheet ? "OBJ" : "OBJ2") / name, bytes)) return -1;
        }
    }
    return 0;
}

}  // namespace qar::sample
