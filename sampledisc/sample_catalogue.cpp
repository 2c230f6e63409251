/*
 * Lists a fixed set of files in two jobs, computes a picture or bank for each from its place in
 * the list, encodes it in the file's format and writes it below a root folder. A file's index is
 * both its position and the source of its seed, so the order in which the lists are built decides
 * what is drawn. DrawnPictures and CatalogueFileBytes draw through the same functions: the first
 * hands out the plain pixels and palettes that the second encodes. Nothing drawn is kept between
 * calls; only the two lists are, once built.
 */
#include "sampledisc/sample_catalogue.h"

#include <cstdio>
#include <fstream>

#include "sampledisc/block_picture_writer.h"
#include "sampledisc/image_bank_writer.h"
#include "sampledisc/mission_picture_writer.h"
#include "sampledisc/sample_disc.h"

namespace qar::sample {
namespace {

// ---------------------------------------------------------------------------
// The file list, spelled out folder by folder.

std::string Hex2(int value) {
    // The mask keeps the result to two digits, so the buffer has room for any value; 62 gives
    // "3E".
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value) & 0xFF);
    return text;
}

// The digit count is a minimum, filled with leading zeros: 7 in three digits is "007", but 100 in
// two digits stays "100".
std::string Decimal(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

// The order gives the numbers in the prefixes, from MENU00_ for BATTLE to MENU38_ for VIC, and
// through the list index also each bank's shape and seed.
constexpr const char* kMenuFiles[] = {
    "BATTLE",  "CHAL",    "COMMAND", "CONTINUE", "END",      "GAL_DC", "GAL_DEMO", "GAL_IN", "GAL_M", "GAL_PS",
    "GAL_PS2", "GRAPHIC", "HOWTO",   "HOWTOA",   "HOWTOE",   "HOWTOU", "KEY",      "KEY2",   "MAIN",  "MEMORY",
    "OPTION",  "ORANK",   "OSEL",    "OVER",     "PRACTICE", "PSEL",   "RAND",     "RAND2",  "RAND3", "RAND4",
    "RANK",    "RANKA",   "RANKC",   "RANKE",    "RANKS",    "RANKSY", "SOUND",    "STAGE",  "VIC",
};

// 67 + 80 + 30 = 177 pictures, steps 0-176. The special steps that GallerySize picks out count on
// these sizes: 66 is the last file of the first folder and 176 the last of all.
constexpr int kGalleryFolderSizes[] = {0x43, 0x50, 0x1E};  // ART0_0, ART1_0, ART2_0
constexpr int kBgumSets = 10;                              // 10-19, parts 01-03
constexpr int kBgumParts = 3;
constexpr int kLogoFiles = 6;
constexpr int kCharFiles = 0x40;  // MIDDLE CHAR00-3F, NEXT NEXT00-3F
constexpr int kMissionFiles = 30;
constexpr int kSecretFiles = 9;
constexpr int kVicBackFiles = 19;
constexpr int kVicCharSets = 0x40;
constexpr int kVicCharFilesPerSet = 8;

// Gives each added file the list's length so far as its index, so indices run from 0 without gaps
// and equal the position in the finished list.
class ListBuilder {
public:
    explicit ListBuilder(CatalogueJob job) : job_(job) {}
    void Add(const std::string& path, const std::string& prefix, CatalogueFormat format) {
        files_.push_back(CatalogueFile{job_, static_cast<int>(files_.size()), path, prefix, format});
    }
    // Moves the list out, so it is the last call on a builder.
    std::vector<CatalogueFile> Take() { return std::move(files_); }

private:
    CatalogueJob job_;
    std::vector<CatalogueFile> files_;
};

std::vector<CatalogueFile> BuildGalleryList() {
    ListBuilder list(CatalogueJob::Gallery);
    // Counts on across the folders while the file names start again at 00: ART1_0/00.GRC is
    // picture 67, with the prefix GA067_.
    int picture = 0;
    for (int folder = 0; folder < 3; ++folder) {
        for (int file = 0; file < kGalleryFolderSizes[folder]; ++file, ++picture) {
            list.Add("DATA/GALLERY/ART" + std::to_string(folder) + "_0/" + Hex2(file) + ".GRC",
                     "GA" + Decimal(picture, 3) + "_", CatalogueFormat::GalleryPicture);
        }
    }
    return list.Take();
}

// A file added anywhere but at the end shifts the index of all files after it, and with it their
// seeds, directory gaps and bank shapes. The prefix numbers are counted separately, by group.
std::vector<CatalogueFile> BuildOtherList() {
    ListBuilder list(CatalogueJob::Other);
    int step = 0;
    for (int set = 0; set < kBgumSets; ++set) {
        for (int part = 1; part <= kBgumParts; ++part, ++step) {
            list.Add("DATA/BGUM/" + Decimal(10 + set, 2) + "_" + Decimal(part, 2) + ".GRC",
                     "BGUN" + Decimal(step, 2) + "_", CatalogueFormat::CompressedImageBank);
        }
    }
    // These two continue the numbering after the 10 x 3 files above, which took 00-29.
    list.Add("DATA/BGUM/21_01.GRC", "BGUN30_", CatalogueFormat::CompressedImageBank);
    list.Add("DATA/BGUM/22_01.GRC", "BGUN31_", CatalogueFormat::CompressedImageBank);

    step = 0;
    for (const char* name : kMenuFiles) {
        list.Add(std::string("DATA/MENU/") + name + ".BIN", "MENU" + Decimal(step++, 2) + "_",
                 CatalogueFormat::ImageBank);
    }
    for (int logo = 0; logo < kLogoFiles; ++logo) {
        list.Add("DATA/LOGO/LOGO" + Decimal(logo, 2) + ".DAT", "LOGO" + Decimal(logo, 2) + "_",
                 CatalogueFormat::ScreenPicture);
    }
    // The path counts in hexadecimal and the prefix in decimal: CHAR3E.BIN has the prefix MID62_.
    for (int file = 0; file < kCharFiles; ++file) {
        list.Add("DATA/MIDDLE/CHAR" + Hex2(file) + ".BIN", "MID" + Decimal(file, 2) + "_", CatalogueFormat::ImageBank);
    }
    list.Add("DATA/MIDDLE/MIDDLE.BIN", "MID64_", CatalogueFormat::ImageBank);
    // Takes number 00 of the MIS prefixes, which the missions leave free by starting at 1.
    list.Add("DATA/MISSION/CLEAR.BIN", "MIS00_", CatalogueFormat::ImageBank);
    for (int mission = 1; mission <= kMissionFiles; ++mission) {
        list.Add("DATA/MISSION/MIS" + Decimal(mission, 2) + ".BIN", "MIS" + Decimal(mission, 2) + "_",
                 CatalogueFormat::MissionPicture);
    }
    for (int file = 0; file < kCharFiles; ++file) {
        list.Add("DATA/NEXT/NEXT" + Hex2(file) + ".BIN", "NEXT" + Decimal(file, 2) + "_", CatalogueFormat::ImageBank);
    }
    list.Add("DATA/NEXT/NEXT.BIN", "NEXT64_", CatalogueFormat::ImageBank);
    for (int file = 0; file < kSecretFiles; ++file) {
        list.Add("DATA/SECRET/NEW" + Decimal(file, 2) + ".DAT", "NEW" + Decimal(file, 2) + "_",
                 CatalogueFormat::ScreenPicture);
    }
    // One count runs through both loops: the backgrounds take 000-018 and the character files
    // 019-530, hence three digits.
    step = 0;
    for (int file = 0; file < kVicBackFiles; ++file, ++step) {
        list.Add("DATA/VIC/BACK" + Hex2(file) + ".BIN", "VIC" + Decimal(step, 3) + "_", CatalogueFormat::ImageBank);
    }
    for (int set = 0; set < kVicCharSets; ++set) {
        for (int file = 0; file < kVicCharFilesPerSet; ++file, ++step) {
            list.Add("DATA/VIC/CHAR" + Hex2(set) + Hex2(file) + ".BIN", "VIC" + Decimal(step, 3) + "_",
                     CatalogueFormat::ImageBank);
        }
    }
    return list.Take();
}

// ---------------------------------------------------------------------------
// What is drawn into each file. Everything follows from the file's job and
// step, so the same file is drawn the same way every time.

int SeedOf(const CatalogueFile& file) {
    // The 1000 keeps the two jobs apart: gallery seeds are 0-176, and the other list, with 778
    // files, has 1000-1777.
    return (file.job == CatalogueJob::Gallery ? 0 : 1000) + file.index;
}

std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// A true-colour pattern whose channels change from pixel to pixel and whose
// alpha runs over the whole range 0-255.
RgbaPicture DrawRgba(int width, int height, int seed) {
    RgbaPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    std::uint8_t* out = picture.rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = Byte(x * 5 + seed * 13);
            out[1] = Byte(y * 3 + x / 7 + seed);
            out[2] = Byte((x ^ y) + seed * 7);
            // 3 and 256 share no factor, so a row of 256 or more pixels passes through every alpha
            // value.
            out[3] = Byte(x * 3 + y * 5 + seed);
        }
    }
    return picture;
}

struct Size {
    int width;
    int height;
};

// Most gallery pictures are small (one or two blocks, mostly filler, so the
// files stay small); three are full-sized: wider than the screen, 600 wide in
// five block columns, and exactly 640 x 448.
constexpr int kWideGalleryStep = 0;      // ART0_0/00.GRC: 700 x 450 in 6 x 4 blocks
constexpr int kNarrowGalleryStep = 66;   // ART0_0/42.GRC: 600 x 200 in 5 x 2 blocks
constexpr int kScreenGalleryStep = 176;  // ART2_0/1D.GRC: 640 x 448 in 5 x 4 blocks

Size GallerySize(int step) {
    switch (step) {
        case kWideGalleryStep: return {700, 450};
        case kNarrowGalleryStep: return {600, 200};
        case kScreenGalleryStep: return {kScreenPictureWidth, kScreenPictureHeight};
        // 16-128 wide (every twentieth one 100 wider, so two blocks across), 8-64 high.
        default: return {16 + step * 37 % 113 + (step % 20 == 10 ? 100 : 0), 8 + step * 53 % 57};
    }
}

// 256 distinct colours (red is the index), so that each pixel's colour names
// its index. Some entries have the alphas 0x7F and 0xFF, which count as opaque
// too; a translucent palette has one entry of half alpha.
std::array<ConsoleColour, kBankColours> BankPalette(int seed, bool translucent) {
    std::array<ConsoleColour, kBankColours> palette{};
    for (int colour = 0; colour < kBankColours; ++colour) {
        std::uint8_t alpha = kConsoleOpaque;
        if (colour % 17 == 0) alpha = kConsoleNearlyOpaque;
        // Comes after the test for 17, so colour 0, which both divide, ends up with this alpha.
        if (colour % 23 == 0) alpha = kConsoleBeyondOpaque;
        palette[colour] = {Byte(colour), Byte(colour * 7 + seed), Byte(colour * 13 + seed * 3), alpha};
    }
    // Set last, so that it replaces whatever alpha the loop chose. The seed must not be negative,
    // or the remainder could index before the palette. Seed 8032 picks entry 248,992 % 256 = 160.
    if (translucent) palette[seed * 31 % kBankColours].alpha = kConsoleHalf;
    return palette;
}

BankPicture DrawBankPicture(int seed) {
    BankPicture picture{BankPalette(seed, seed % 5 == 2),
                        std::vector<std::uint8_t>(std::size_t{kBankPictureSide} * kBankPictureSide)};
    std::uint8_t* out = picture.pixels.data();
    for (int y = 0; y < kBankPictureSide; ++y) {
        // Each row holds all 256 indices once, shifted by 17 from the row above, so every palette
        // entry is visible in the picture, a translucent one included.
        for (int x = 0; x < kBankPictureSide; ++x) *out++ = Byte(x + y * 17 + seed);
    }
    return picture;
}

// The directory of a bank by its file: most hold one picture; MENU, CLEAR and
// BGUM hold several with empty entries between; a few are empty.
// 'P' a picture, '-' an empty entry.
constexpr char kEmpty = '-';

// The rfind calls with position 0 test only whether the path starts with the folder. The
// remainders use the index in the whole list, not within the folder: MENU begins at 32, so BATTLE
// gets the first shape, and the first empty VIC bank is index 288, CHAR0206.BIN.
std::string BankSlots(const CatalogueFile& file) {
    const std::string& path = file.path;
    if (path.rfind("DATA/MENU/", 0) == 0) {
        static const char* kMenuShapes[] = {"P-P", "P", "-PPP", "PP"};
        return kMenuShapes[file.index % 4];
    }
    if (path == "DATA/MISSION/CLEAR.BIN") return "P-PP";
    if (path == "DATA/MIDDLE/CHAR3E.BIN") return "";   // entryCount 0
    if (path == "DATA/NEXT/NEXT3E.BIN") return "---";  // only empty entries
    if (path.rfind("DATA/BGUM/", 0) == 0) return file.index % 5 == 4 ? "P-P" : "PP";
    // One VIC character file in 32 is an empty bank.
    if (path.rfind("DATA/VIC/CHAR", 0) == 0 && file.index % 32 == 0) return "";
    return "P";
}

BankModel DrawBank(const CatalogueFile& file) {
    BankModel model;
    // Gaps of 0, 48 and 96 bytes take turns along the list.
    model.directoryGap = std::size_t(file.index % 3) * 0x30;
    const int seed = SeedOf(file);
    int picture = 0;
    for (char slot : BankSlots(file)) {
        if (slot == kEmpty) {
            model.entries.emplace_back();
        } else {
            // Steps of 8 leave each file its own block of seeds: file seed 1000 has 8000-8007 and
            // 1001 starts at 8008. A shape with more than 8 pictures would run into the next
            // file's block; the longest here has three. Empty slots use up no seed.
            model.entries.emplace_back(DrawBankPicture(seed * 8 + picture++));
        }
    }
    return model;
}

// 16 distinct colours; every third mission has one translucent entry.
MissionPicture DrawMission(int mission) {
    MissionPicture picture;
    for (int colour = 0; colour < kMissionColours; ++colour) {
        picture.palette[colour] = {Byte(colour * 16 + mission), Byte(255 - colour * 16),
                                   Byte(colour * 40 + mission * 3),
                                   colour == 3 ? kConsoleNearlyOpaque : kConsoleOpaque};
    }
    // Must follow the loop, which sets entry 5 to opaque.
    if (mission % 3 == 0) picture.palette[5].alpha = kConsoleQuarter;
    picture.pixels.resize(std::size_t{kMissionWidth} * kMissionHeight);
    std::uint8_t* out = picture.pixels.data();
    for (int y = 0; y < kMissionHeight; ++y) {
        // The remainder keeps indices within 0-15, as WriteMissionPicture demands. Halving y makes
        // rows come in equal pairs, each pair shifted by one pixel from the last.
        for (int x = 0; x < kMissionWidth; ++x) *out++ = Byte((x + y / 2 + mission) % kMissionColours);
    }
    return picture;
}

// nn of MISSION/MISnn.BIN.
int MissionNumber(const CatalogueFile& file) {
    // The last six characters of MIS07.BIN are "07.BIN", of which the first two give 7. This
    // relies on a two-digit number and a three-letter extension; std::stoi throws if no number
    // stands there. CLEAR.BIN does not come here, as its format is ImageBank.
    return std::stoi(file.path.substr(file.path.size() - 6, 2));
}

// Both callers get their pixels here, so the size and seed of a file are chosen in one place.
// Screen pictures have one fixed size; gallery sizes depend on the index.
RgbaPicture DrawTrueColour(const CatalogueFile& file) {
    if (file.format == CatalogueFormat::ScreenPicture) {
        return DrawRgba(kScreenPictureWidth, kScreenPictureHeight, SeedOf(file));
    }
    const Size size = GallerySize(file.index);
    return DrawRgba(size.width, size.height, SeedOf(file));
}

DrawnPicture FromRgba(RgbaPicture picture) {
    // -1 stands where a bank picture has its number, as the file holds just this one picture. The
    // palette stays empty because the pixels carry their own colours.
    return DrawnPicture{-1, picture.width, picture.height, PixelLayout::TrueColour, std::move(picture.rgba), {}};
}

}  // namespace

const std::vector<CatalogueFile>& GalleryCatalogue() {
    // Built on the first call and kept until the program ends, so references to the list and its
    // files stay valid.
    static const std::vector<CatalogueFile> list = BuildGalleryList();
    return list;
}

const std::vector<CatalogueFile>& OtherCatalogue() {
    static const std::vector<CatalogueFile> list = BuildOtherList();
    return list;
}

std::vector<DrawnPicture> DrawnPictures(const CatalogueFile& file) {
    std::vector<DrawnPicture> pictures;
    switch (file.format) {
        case CatalogueFormat::GalleryPicture:
        case CatalogueFormat::ScreenPicture: pictures.push_back(FromRgba(DrawTrueColour(file))); break;
        case CatalogueFormat::ImageBank:
        case CatalogueFormat::CompressedImageBank: {
            // A fresh copy drawn for this call, which is why the pixels can be moved out of it
            // below.
            BankModel bank = DrawBank(file);
            for (auto& entry : bank.entries) {
                if (!entry) continue;
                // Counts only the pictures present, not directory slots: a bank of shape "P-P"
                // gives numbers 0 and 1. A bank without pictures gives an empty result.
                const int number = static_cast<int>(pictures.size());
                // The palette is handed out in colour order; the swap into storage order happens
                // only when the bank is written.
                pictures.push_back(DrawnPicture{number,
                                                kBankPictureSide,
                                                kBankPictureSide,
                                                PixelLayout::Indexed256,
                                                std::move(entry->pixels),
                                                {entry->palette.begin(), entry->palette.end()}});
            }
            break;
        }
        case CatalogueFormat::MissionPicture: {
            MissionPicture mission = DrawMission(MissionNumber(file));
            pictures.push_back(DrawnPicture{-1,
                                            kMissionWidth,
                                            kMissionHeight,
                                            PixelLayout::Indexed16,
                                            std::move(mission.pixels),
                                            {mission.palette.begin(), mission.palette.end()}});
            break;
        }
    }
    return pictures;
}

std::vector<std::uint8_t> CatalogueFileBytes(const CatalogueFile& file) {
    switch (file.format) {
        case CatalogueFormat::GalleryPicture: return WriteGalleryPicture(DrawTrueColour(file));
        case CatalogueFormat::ScreenPicture: return WriteScreenPicture(DrawTrueColour(file));
        case CatalogueFormat::ImageBank: return BuildImageBank(DrawBank(file));
        case CatalogueFormat::CompressedImageBank: return WriteCompressedImageBank(DrawBank(file));
        case CatalogueFormat::MissionPicture: return WriteMissionPicture(DrawMission(MissionNumber(file)));
    }
    // Reached only when the format is none of the values above; WriteCatalogueFile takes the empty
    // result as a failure.
    return {};
}

int WriteCatalogueFile(const std::filesystem::path& root, const CatalogueFile& file) {
    const std::vector<std::uint8_t> bytes = CatalogueFileBytes(file);
    // Tested before the disk is touched, so a refused model leaves no folder or empty file behind.
    // An empty bank still passes, since its header and directory have bytes.
    if (bytes.empty()) return -1;
    const std::filesystem::path path = root / std::filesystem::path(file.path);
    std::error_code error;
    // The error code is not looked at here: if the folder is missing afterwards, the stream does
    // not open and the test at the end returns -1.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : -1;
}

// Stops at the first file that fails and returns -1; files written before it stay on the disk. A
// second run replaces existing files, as each is opened with trunc.
int WriteSampleCatalogue(const std::filesystem::path& root) {
    for (const auto* list : {&GalleryCatalogue(), &OtherCatalogue()}) {
        for (const CatalogueFile& file : *list) {
            if (WriteCatalogueFile(root, file) != 0) return -1;
        }
    }
    return 0;
}

}  // namespace qar::sample
