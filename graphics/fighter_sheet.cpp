#include "graphics/fighter_sheet.h"

#include <cstring>

#include "engine/buffers.h"
#include "graphics/lz_decompress.h"
#include "graphics/palette.h"

namespace qar {

// Known sheets by file size. Rows 0-51 are the OBJ sheets, 52-104 the OBJ2
// sheets; the size alone names the character.
constexpr std::array<std::uint32_t, kSheetRowCount> kSheetSizeTable = {
    1'021'878,  //   0 P00_A
    635'724,    //   1 P01_A
    705'727,    //   2 P02_A
    800'185,    //   3 P03_A
    782'751,    //   4 P04_A
    721'789,    //   5 P05_A
    779'014,    //   6 P06_A
    654'220,    //   7 P07_A
    650'637,    //   8 P08_A
    822'419,    //   9 P09_A
    770'977,    //  10 P0A_A
    681'764,    //  11 P0B_A
    703'535,    //  12 P0C_A
    808'006,    //  13 P0D_A
    695'478,    //  14 P0E_A
    828'493,    //  15 P0F_A
    961'835,    //  16 P10_A
    489'127,    //  17 P11_A
    620'751,    //  18 P12_A
    1'030'916,  //  19 P13_A
    511'232,    //  20 P14_A
    1'037'603,  //  21 P15_A
    982'700,    //  22 P16_A
    988'171,    //  23 P17_A
    832'950,    //  24 P18_A
    897'193,    //  25 P19_A
    1'153'753,  //  26 P1A_A
    1'042'122,  //  27 P1B_A
    764'052,    //  28 P1C_A
    787'232,    //  29 P1D_A
    1'015'902,  //  30 P1E_A
    781'708,    //  31 P1F_A
    1'006'923,  //  32 P20_A
    884'399,    //  33 P21_A
    746'024,    //  34 P22_A
    877'060,    //  35 P23_A
    1'147'127,  //  36 P24_A
    793'987,    //  37 P25_A
    482'864,    //  38 P26_A
    966'754,    //  39 P27_A
    682'665,    //  40 P28_A
    776'339,    //  41 P29_A
    554'089,    //  42 P2A_A
    871'666,    //  43 P2B_A
    593'781,    //  44 P2C_A
    701'544,    //  45 P2D_A
    441'168,    //  46 P2E_A
    897'193,    //  47 P2F_A (never chosen: the size of row 25)
    283'419,    //  48 P30_A
    388'369,    //  49 P31_A
    1'641'686,  //  50 P32_A
    1'649'051,  //  51 P34_A
    1'027'595,  //  52 P00_B
    640'033,    //  53 P01_B
    706'168,    //  54 P02_B
    805'797,    //  55 P03_B
    852'247,    //  56 P04_B
    727'288,    //  57 P05_B
    780'319,    //  58 P06_B
    655'684,    //  59 P07_B
    651'408,    //  60 P08_B
    822'975,    //  61 P09_B
    772'763,    //  62 P0A_B
    815'451,    //  63 P0B_B
    746'433,    //  64 P0C_B
    808'488,    //  65 P0D_B
    699'912,    //  66 P0E_B
    837'343,    //  67 P0F_B
    1'071'445,  //  68 P10_B
    495'189,    //  69 P11_B
    621'206,    //  70 P12_B
    1'031'475,  //  71 P13_B
    511'877,    //  72 P14_B
    1'045'630,  //  73 P15_B
    990'856,    //  74 P16_B
    988'229,    //  75 P17_B
    946'887,    //  76 P18_B
    916'154,    //  77 P19_B
    1'179'239,  //  78 P1A_B
    1'056'969,  //  79 P1B_B
    774'179,    //  80 P1C_B
    788'556,    //  81 P1D_B
    1'016'542,  //  82 P1E_B
    784'540,    //  83 P1F_B
    1'007'342,  //  84 P20_B
    885'255,    //  85 P21_B
    755'607,    //  86 P22_B
    918'286,    //  87 P23_B
    1'159'641,  //  88 P24_B
    794'373,    //  89 P25_B
    692'295,    //  90 P26_B
    1'100'597,  //  91 P27_B
    1'238'961,  //  92 P28_B
    931'068,    //  93 P29_B
    678'911,    //  94 P2A_B
    874'598,    //  95 P2B_B
    604'340,    //  96 P2C_B
    785'633,    //  97 P2D_B
    534'358,    //  98 P2E_B
    938'666,    //  99 P2F_B
    307'241,    // 100 P30_B
    388'369,    // 101 P31_B (never chosen: the size of row 49)
    778'744,    // 102 P32_B
    257'247,    // 103 P33_B
    2'029'249,  // 104 P34_B
};

namespace {

// Rows and their names and palettes.
constexpr int kLastPlainRowA = 50;  // rows 0-50 are named after their own number
constexpr int kRowP34A = 51;        // the one OBJ row whose name skips a number
constexpr std::uint8_t kRowP34ANumber = 0x34;
constexpr int kFirstRowB = 52;  // rows from here on are the OBJ2 sheets, named row - 52
constexpr int kRowP2DB = 97;    // shares its palette group with row 45 (P2D_A)

// PaletteBank layout: the FRONT.PAL image at 0 begins with 4-byte offset
// entries (24-bit values) for the OBJ2 sheets; the DEF.PAL image at 0x24500
// holds a 1,024-byte slot per OBJ sheet whose first 256 bytes are its group.
constexpr std::uint32_t kDefPalSlotSize = 1024;
constexpr std::uint32_t kRowP2DBPaletteBase = 0x2F900;
constexpr std::uint32_t kOffsetEntrySize = 4;
static_assert(kRowP2DBPaletteBase == kDefPaletteOffset + std::size_t{45} * kDefPalSlotSize);

// A palette group: 8 palettes of 16 colours of 16 bits.
constexpr std::uint32_t kPalettesPerGroup = 8;
constexpr std::uint32_t kPaletteSize = 32;
constexpr std::uint32_t kPaletteGroupSize = kPalettesPerGroup * kPaletteSize;
constexpr std::uint32_t kPaletteSelectMask = kPalettesPerGroup - 1;
static_assert(kPaletteSize == PaletteSourceSize(kShort16Count));

// Sheet header, after expansion.
constexpr std::uint64_t kFrameTableOffsetField = 8;  // 24-bit
constexpr std::uint64_t kTilePoolOffsetField = 12;   // 24-bit

// Frame table entries: 24-bit offsets from the table's start in 4-byte slots,
// 0 for an empty entry. Entry 0 is also the table's length in bytes.
constexpr std::uint64_t kFrameEntrySize = 4;

// Frame header.
constexpr std::uint64_t kFramePaletteSelect = 0;
constexpr std::uint64_t kFrameWidthTiles = 2;
constexpr std::uint64_t kFrameHeightTiles = 3;
constexpr std::uint64_t kFrameMasks = 4;

// Up to this height a column's mask is one byte (top tile in bit 7); taller
// columns have 16-bit masks (top tile in bit 15) and tiles below the 16th are
// never present.
constexpr unsigned kByteMaskMaxHeight = 8;
constexpr unsigned kByteMaskTopBit = 0x80;
constexpr unsigned kWordMaskTopBit = 0x8000;
constexpr unsigned kWordMaskRows = 16;

// Tiles: 16 x 16 pixels of 4 bits, 16 lines of 8 bytes.
constexpr unsigned kTilePixels = 16;
constexpr unsigned kTileLineBytes = kTilePixels / 2;
constexpr std::uint64_t kTileBytes = std::uint64_t{kTilePixels} * kTileLineBytes;
static_assert(kTileBytes == 128);

// The largest frame (255 x 255 tiles) is built in the RawBuffer, which the
// compressed sheet no longer needs once it is expanded.
constexpr std::uint64_t kMaxFrameTiles = 0xFF;
constexpr std::uint64_t kMaxFrameBytes = kMaxFrameTiles * kMaxFrameTiles * kTileBytes;
static_assert(kMaxFrameBytes == 8'323'200);
static_assert(kMaxFrameBytes <= kRawBufferSize);

constexpr char kHexDigits[] = "0123456789ABCDEF";

// One frame as the frame table leads to it.
struct Frame {
    std::uint64_t start = 0;
    unsigned paletteSelect = 0;
    unsigned widthTiles = 0;
    unsigned heightTiles = 0;
};

struct Sheet {
    Bytes bytes;  // the expanded part of the DecodeBuffer
    std::uint64_t tilePool = 0;
};

// The frame header at `start`; Fault::Unreadable when it lies outside the sheet.
OrFault<Frame> ReadFrame(Bytes sheet, std::uint64_t start) {
    const auto select = ReadU8(sheet, start + kFramePaletteSelect);
    const auto width = ReadU8(sheet, start + kFrameWidthTiles);
    const auto height = ReadU8(sheet, start + kFrameHeightTiles);
    if (!select || !width || !height) return {{}, Fault::Unreadable};
    return {Frame{start, *select, *width, *height}};
}

// Builds the frame's picture at the start of `picture`, column by column, each
// column from the top down, one tile number from the stream per set mask bit.
// Fault::None, or Fault::Unreadable with the picture left half built when a
// mask, the stream or a tile lies outside the sheet; the frame is then skipped.
Fault BuildFramePicture(const Sheet& sheet, const Frame& frame, std::span<std::uint8_t> picture) {
    const bool wordMasks = frame.heightTiles > kByteMaskMaxHeight;
    // Byte masks are padded to an even count, so the stream starts on a 16-bit boundary.
    const std::uint64_t maskBytes = wordMasks ? 2 * std::uint64_t{frame.widthTiles} : (frame.widthTiles + 1u) & ~1u;
    const std::uint64_t mask = frame.start + kFrameMasks;
    if (!Holds(sheet.bytes, mask, maskBytes)) return Fault::Unreadable;
    ByteReader masks(sheet.bytes, mask);
    ByteReader stream(sheet.bytes, mask + maskBytes);

    const std::size_t rowBytes = std::size_t{frame.widthTiles} * kTileLineBytes;
    for (unsigned column = 0; column < frame.widthTiles; ++column) {
        const unsigned bits = wordMasks ? masks.Le16() : masks.U8();
        for (unsigned row = 0; row < frame.heightTiles; ++row) {
            bool present = false;
            if (wordMasks) {
                present = row < kWordMaskRows && (bits & (kWordMaskTopBit >> row)) != 0;
            } else {
                present = (bits & (kByteMaskTopBit >> row)) != 0;
            }
            std::uint32_t tile = 0;
            // Zeros in the stream are passed over for good: a present tile
            // takes the next non-zero number.
            while (present && tile == 0) {
                tile = stream.Le16();
                if (!stream.ok()) return Fault::Unreadable;
            }
            const std::uint64_t tileStart = sheet.tilePool + kTileBytes * tile;
            if (!Holds(sheet.bytes, tileStart, kTileBytes)) return Fault::Unreadable;
            const std::uint8_t* from = sheet.bytes.data() + tileStart;
            std::uint8_t* to =
                picture.data() + std::size_t{row} * kTilePixels * rowBytes + std::size_t{column} * kTileLineBytes;
            for (unsigned line = 0; line < kTilePixels; ++line, from += kTileLineBytes, to += rowBytes) {
                std::memcpy(to, from, kTileLineBytes);
            }
        }
    }
    return Fault::None;
}

}  // namespace

int FindSheetRow(std::int64_t fileSize) {
    for (int row = 0; row < kSheetRowCount; ++row) {
        if (kSheetSizeTable[static_cast<std::size_t>(row)] == fileSize) return row;
    }
    return kUnknownSheetRow;
}

void FormatSheetPrefix(int row, char (&prefix)[6]) {
    std::uint8_t number = 0;
    char half = 'A';
    if (row <= kLastPlainRowA) {
        number = static_cast<std::uint8_t>(row);
    } else if (row == kRowP34A) {
        number = kRowP34ANumber;
    } else {
        number = static_cast<std::uint8_t>(row - kFirstRowB);
        half = 'B';
    }
    prefix[0] = 'P';
    prefix[1] = kHexDigits[number >> 4];
    prefix[2] = kHexDigits[number & 0xF];
    prefix[3] = '_';
    prefix[4] = half;
    prefix[5] = '\0';
}

std::optional<std::uint32_t> SheetPaletteBase(int row, Bytes paletteBank) {
    if (row < 0 || row > kUnknownSheetRow) return std::nullopt;
    std::optional<std::uint32_t> base;
    if (row < kFirstRowB) {
        base = static_cast<std::uint32_t>(kDefPaletteOffset) + kDefPalSlotSize * static_cast<std::uint32_t>(row);
    } else if (row == kRowP2DB) {
        base = kRowP2DBPaletteBase;
    } else {
        base = ReadLe24(paletteBank, std::uint64_t{kOffsetEntrySize} * static_cast<std::uint32_t>(row - kFirstRowB));
    }
    if (!base || !Holds(paletteBank, *base, kPaletteGroupSize)) return std::nullopt;
    return base;
}

Fault ConvertSheetPaletteGroup(int row, Bytes paletteBank, std::span<std::uint8_t, kSheetGroupBytes> group) {
    static_assert(kSheetPalettes == kPalettesPerGroup);
    const std::optional<std::uint32_t> base = SheetPaletteBase(row, paletteBank);
    if (!base) return Fault::PaletteUnreadable;
    const std::size_t paletteBytes = PaletteBytes(PixelLayout::Indexed16);
    std::array<std::uint8_t, kWorkPaletteSize> converted{};
    for (std::uint32_t select = 0; select < kPalettesPerGroup; ++select) {
        ConvertPalette(paletteBank.subspan(*base + kPaletteSize * select, kPaletteSize), converted, kShort16Count);
        std::memcpy(group.data() + select * paletteBytes, converted.data(), paletteBytes);
    }
    return Fault::None;
}

// Limits and the reaction to each:
//   - a palette group that does not lie inside the PaletteBank: no colours
//     for any frame, so nothing is decoded; Fault::PaletteUnreadable
//     ("パレットファイルが読めません.");
//   - an expansion that stops at one of its limits: the expanded part is
//     decoded as it stands, and whatever lies beyond it counts as outside;
//   - a header or frame table entry outside the expanded sheet (an empty or
//     undecodable sheet among them): the sheet ends there (later entries lie
//     further out) with Fault::Unreadable, "ファイルが読めません." with the
//     sheet's path;
//   - a frame, its masks, its tile-number stream or a tile it names outside
//     the expanded sheet: that frame is skipped (its number stays used) and
//     the next entry follows; so is a frame whose picture would not fit the
//     RawBuffer (never with the fixed size, see kMaxFrameBytes).
// A skipped frame leaves the scratch palette as the last emitted frame set it.
Fault DecodeFighterSheetBytes(Scratch& scratch, Bytes file, int row, const PictureSink& sink) {
    const std::optional<std::uint32_t> paletteBase = SheetPaletteBase(row, scratch.paletteBank);
    if (!paletteBase) return Fault::PaletteUnreadable;
    // Only the palette images are loaded at the start; the scratch area
    // holds whatever a voice job left there.
    scratch.usedEarlierContent |= *paletteBase + kPaletteGroupSize > kVoiceScratchOffset;

    const LzResult expanded = LzDecompress(file, scratch.decode);
    scratch.usedEarlierContent |= expanded.keptHeldBytes;
    const Bytes sheetBytes = Bytes(scratch.decode).first(expanded.written);
    const auto frameTable = ReadLe24(sheetBytes, kFrameTableOffsetField);
    const auto tilePool = ReadLe24(sheetBytes, kTilePoolOffsetField);
    if (!frameTable || !tilePool) return Fault::Unreadable;
    const auto tableBytes = ReadLe24(sheetBytes, *frameTable);
    if (!tableBytes) return Fault::Unreadable;
    const Sheet sheet{sheetBytes, *tilePool};

    const std::uint32_t entryCount = *tableBytes / kFrameEntrySize;
    for (std::uint32_t entry = 0; entry < entryCount; ++entry) {
        const auto value = ReadLe24(sheetBytes, *frameTable + kFrameEntrySize * entry);
        if (!value) return Fault::Unreadable;
        if (*value == 0) continue;
        const OrFault<Frame> header = ReadFrame(sheetBytes, std::uint64_t{*frameTable} + *value);
        if (!header.ok()) {
            ++scratch.skippedEntries;
            continue;
        }
        const Frame& frame = header.value;

        const std::size_t pictureBytes = std::size_t{frame.widthTiles} * frame.heightTiles * kTileBytes;
        if (pictureBytes > scratch.raw.size()) {
            ++scratch.skippedEntries;
            continue;
        }
        const std::span<std::uint8_t> pixels = scratch.raw.first(pictureBytes);
        if (BuildFramePicture(sheet, frame, pixels) != Fault::None) {
            ++scratch.skippedEntries;
            continue;
        }

        const std::uint32_t paletteStart = *paletteBase + kPaletteSize * (frame.paletteSelect & kPaletteSelectMask);
        ConvertPalette(scratch.paletteBank.subspan(paletteStart, kPaletteSize), scratch.palette, kShort16Count);
        Picture picture{pixels,
                        static_cast<int>(frame.widthTiles * kTilePixels),
                        static_cast<int>(frame.heightTiles * kTilePixels),
                        PixelLayout::Indexed16,
                        Bytes(scratch.palette).first(PaletteBytes(PixelLayout::Indexed16)),
                        static_cast<int>(entry),
                        "",
                        static_cast<int>(frame.paletteSelect & kPaletteSelectMask),
                        true};
        const Fault fault = sink(picture);
        if (fault != Fault::None) return fault;
    }
    return Fault::None;
}

}  // namespace qar
