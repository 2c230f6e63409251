/*
 * Opens games as folders, as single executables and as disc images through OpenGameFolder, and
 * checks the result, the warning, GameRoot and the palette bank. Opening goes in steps: find the
 * executable, compare its size, set GameRoot, load DEF.PAL and then FRONT.PAL. A failure before
 * the third step leaves GameRoot empty, a palette failure leaves it set, and the tests tell the
 * steps apart by that. GameTree writes a game to a folder and GameImage writes one to an ISO file;
 * the recorder in the context collects warnings and opened paths.
 */
#include "engine/game_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "engine/file_access.h"
#include "engine/messages.h"
#include "tests/support/test_context.h"
#include "tests/support/tiny_iso.h"

namespace qar {
namespace {

constexpr char kSep = platform::kSeparator;

// A game folder with an executable of the given size and optional palettes.
struct GameTree {
    test::TempDir dir;
    std::string exe() const { return (dir.path() / "DVKT_418.06").string(); }
    // The path as a warning shows it, not as the file is written: folder() already ends in a
    // separator, so kSep doubles it.
    std::string palette(const char* name) const { return dir.folder() + kSep + "DATA" + kSep + name; }
    void WriteExe(std::int64_t size) const {
        // The file is all zeros, and the game opens with it: the size decides, not the content.
        test::WriteFileBytes(exe(), std::vector<std::uint8_t>(static_cast<std::size_t>(size)));
    }
    void WritePalette(const char* name, std::size_t size, std::uint8_t fill) const {
        test::WriteFileBytes(dir.path() / "DATA" / name, std::vector<std::uint8_t>(size, fill));
    }
};

TEST(GameFolder, AcceptsOnlyTheExactExecutableSize) {
    struct Case {
        std::int64_t size;
        int result;
    };
    // One byte short, one byte long, and exact; the palettes are there in every case, so the size
    // alone makes the difference.
    for (const Case& c :
         {Case{kGameExecutableSize - 1, -1}, Case{kGameExecutableSize + 1, -1}, Case{kGameExecutableSize, 0}}) {
        SCOPED_TRACE(c.size);
        test::TestContext context;
        GameTree game;
        game.WriteExe(c.size);
        game.WritePalette("DEF.PAL", 16, 1);
        game.WritePalette("FRONT.PAL", 16, 2);
        EXPECT_EQ(OpenGameFolder(*context, game.exe().c_str()), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(context.recorder().warnings.empty());
            EXPECT_EQ(std::string(context->Settings.GameRoot), game.dir.folder());
        } else {
            ASSERT_EQ(context.recorder().warnings.size(), 1u);
            EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kWrongVersion, game.exe()}));
            EXPECT_EQ(context->Settings.GameRoot[0], '\0');
        }
    }
}

TEST(GameFolder, AcceptsAnyNameOfTheRightSize) {
    test::TestContext context;
    GameTree game;
    const auto other = (game.dir.path() / "anything.bin").string();
    test::WriteFileBytes(other, std::vector<std::uint8_t>(kGameExecutableSize));
    game.WritePalette("DEF.PAL", 16, 1);
    game.WritePalette("FRONT.PAL", 16, 2);
    EXPECT_EQ(OpenGameFolder(*context, other.c_str()), 0);
}

TEST(GameFolder, MissingExecutableCannotBeRead) {
    test::TestContext context;
    GameTree game;
    EXPECT_EQ(OpenGameFolder(*context, game.exe().c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kFileUnreadable, game.exe()}));
}

TEST(GameFolder, MissingDefPaletteNamesItsBuiltPathAndLeavesTheBank) {
    test::TestContext context;
    GameTree game;
    game.WriteExe(kGameExecutableSize);
    // Filled with 7, so that a load of FRONT.PAL would show in the bank.
    game.WritePalette("FRONT.PAL", 64, 7);
    EXPECT_EQ(OpenGameFolder(*context, game.exe().c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    // GameRoot keeps its separator and the path goes on with one: doubled.
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kPaletteUnreadable, game.palette("DEF.PAL")}));
    // The executable was accepted before the palette failed, and GameRoot keeps that result.
    EXPECT_EQ(std::string(context->Settings.GameRoot), game.dir.folder());
    // FRONT.PAL is not tried after DEF.PAL failed.
    EXPECT_TRUE(std::all_of(context->Buffers.PaletteBank.begin(), context->Buffers.PaletteBank.end(),
                            [](auto b) { return b == 0; }));
}

TEST(GameFolder, MissingFrontPaletteKeepsTheDefImage) {
    test::TestContext context;
    GameTree game;
    game.WriteExe(kGameExecutableSize);
    game.WritePalette("DEF.PAL", kDefPaletteSize, 0x5A);
    EXPECT_EQ(OpenGameFolder(*context, game.exe().c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kPaletteUnreadable, game.palette("FRONT.PAL")}));
    EXPECT_EQ(context->Buffers.PaletteBank[kDefPaletteOffset], 0x5A);
    EXPECT_EQ(context->Buffers.PaletteBank[kDefPaletteOffset + kDefPaletteSize - 1], 0x5A);
}

TEST(GameFolder, PaletteImagesFillTheirAreasOnly) {
    test::TestContext context;
    auto bank = context->Buffers.PaletteBank;
    // 0xEE occurs in neither palette, so a byte still holding it was left alone.
    std::fill(bank.begin(), bank.end(), 0xEE);
    GameTree game;
    game.WriteExe(kGameExecutableSize);
    game.WritePalette("DEF.PAL", 1000, 0x11);                      // shorter than its area
    game.WritePalette("FRONT.PAL", kFrontPaletteSize + 50, 0x22);  // longer than its area
    ASSERT_EQ(OpenGameFolder(*context, game.exe().c_str()), 0);
    EXPECT_EQ(bank[0], 0x22);
    EXPECT_EQ(bank[kFrontPaletteSize - 1], 0x22);
    EXPECT_EQ(bank[kDefPaletteOffset], 0x11);         // 148,736
    EXPECT_EQ(bank[kDefPaletteOffset + 999], 0x11);   // 149,735
    EXPECT_EQ(bank[kDefPaletteOffset + 1000], 0xEE);  // the rest keeps its content
    EXPECT_EQ(bank[kDefPaletteOffset + kDefPaletteSize], 0xEE);
    EXPECT_EQ(bank[kVoiceScratchOffset], 0xEE);
}

// A folder given as the game, with or without its separator; the executable
// is the one that SYSTEM.CNF names, else DVKT_418.06.
TEST(GameFolder, FolderTakesTheExecutableThatSystemCnfNames) {
    struct Case {
        const char* config;  // nullptr: no SYSTEM.CNF
        const char* executable;
    };
    // The key ignores case and the blanks around it, the device prefix may be in either case, and
    // ;1 and the last line break may be missing. BOOT and BOOT2X are other keys, and an empty
    // value counts as no name; both fall back to DVKT_418.06.
    const Case cases[] = {
        {nullptr, "DVKT_418.06"},
        {"BOOT2 = cdrom0:\\GAME_001.EXE;1\r\nVER = 1.00\r\n", "GAME_001.EXE"},
        {"VER = 1.00\nboot2=CDROM0:\\GAME_001.EXE\n", "GAME_001.EXE"},
        {"  BOOT2\t=\tcdrom0:\\SUB\\GAME_001.EXE;1", "SUB/GAME_001.EXE"},
        {"BOOT = cdrom0:\\GAME_001.EXE;1\nBOOT2X = cdrom0:\\GAME_001.EXE;1\n", "DVKT_418.06"},
        {"BOOT2 = \n", "DVKT_418.06"},
    };
    for (const Case& c : cases) {
        for (const bool withSeparator : {false, true}) {
            SCOPED_TRACE(std::string(c.config ? c.config : "(none)") + (withSeparator ? " with separator" : ""));
            test::TestContext context;
            test::TempDir dir;
            // The other candidate is there too, at a size that would be refused.
            const bool named = std::string(c.executable) != "DVKT_418.06";
            // Nine bytes would be refused with a warning, so taking the wrong one of the two
            // cannot pass unseen.
            test::WriteFileBytes(dir.path() / (named ? "DVKT_418.06" : "GAME_001.EXE"), std::vector<std::uint8_t>(9));
            test::WriteFileBytes(dir.path() / c.executable, std::vector<std::uint8_t>(kGameExecutableSize));
            if (c.config != nullptr) {
                const std::string text = c.config;
                test::WriteFileBytes(dir.path() / "SYSTEM.CNF", std::vector<std::uint8_t>(text.begin(), text.end()));
            }
            test::WriteFileBytes(dir.path() / "DATA" / "DEF.PAL", std::vector<std::uint8_t>(4, 0x31));
            test::WriteFileBytes(dir.path() / "DATA" / "FRONT.PAL", std::vector<std::uint8_t>(4, 0x32));
            // folder() ends in the separator and path() does not; GameRoot must end in it either
            // way.
            const std::string folder = withSeparator ? dir.folder() : dir.path().string();
            EXPECT_EQ(OpenGameFolder(*context, folder.c_str()), 0);
            EXPECT_TRUE(context.recorder().warnings.empty());
            EXPECT_EQ(std::string(context->Settings.GameRoot), dir.folder());
            EXPECT_EQ(context->Buffers.PaletteBank[0], 0x32);
            EXPECT_EQ(context->Buffers.PaletteBank[kDefPaletteOffset], 0x31);
        }
    }
}

// A boot name that climbs out of the game folder, or names a drive or a
// device, is refused even where a file of the executable's size waits there:
// nothing outside the game is opened.
TEST(GameFolder, BootNameStaysInsideTheGame) {
    // The second name goes down one level and up two, so it ends beside the game folder like the
    // first. The third has no device prefix, and the fourth has a drive in its place.
    const char* configs[] = {
        "BOOT2 = cdrom0:\\..\\OUTSIDE.EXE;1\n",
        "BOOT2 = cdrom0:\\SUB\\..\\..\\OUTSIDE.EXE;1\n",
        "BOOT2 = ../OUTSIDE.EXE\n",
        "BOOT2 = C:\\OUTSIDE.EXE\n",
    };
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        test::TestContext context;
        test::TempDir dir;
        const auto game = dir.path() / "game";
        // It has the right size, so if it were opened it would pass the size check.
        test::WriteFileBytes(dir.path() / "OUTSIDE.EXE", std::vector<std::uint8_t>(kGameExecutableSize));
        // SUB has to exist, or the path through it could fail for that reason alone.
        test::WriteFileBytes(game / "SUB" / "X", std::vector<std::uint8_t>(1));
        // The default executable would be accepted too: the -1 shows that a refused boot name does
        // not fall back to it.
        test::WriteFileBytes(game / "DVKT_418.06", std::vector<std::uint8_t>(kGameExecutableSize));
        const std::string text = config;
        test::WriteFileBytes(game / "SYSTEM.CNF", std::vector<std::uint8_t>(text.begin(), text.end()));
        test::WriteFileBytes(game / "DATA" / "DEF.PAL", std::vector<std::uint8_t>(4, 0x31));
        test::WriteFileBytes(game / "DATA" / "FRONT.PAL", std::vector<std::uint8_t>(4, 0x32));
        EXPECT_EQ(OpenGameFolder(*context, game.string().c_str()), -1);
        ASSERT_EQ(context.recorder().warnings.size(), 1u);
        EXPECT_EQ(context.recorder().warnings[0].text, std::string(messages::kFileUnreadable));
        EXPECT_TRUE(context.recorder().warnings[0].caption.ends_with("OUTSIDE.EXE"));
        EXPECT_EQ(context->Settings.GameRoot[0], '\0');
    }
}

TEST(GameFolder, FolderWithoutTheGameCannotBeRead) {
    test::TestContext context;
    test::TempDir dir;
    // The right size under another name: a folder is not searched for a file that fits.
    test::WriteFileBytes(dir.path() / "OTHER.BIN", std::vector<std::uint8_t>(kGameExecutableSize));
    const std::string folder = dir.path().string();
    EXPECT_EQ(OpenGameFolder(*context, folder.c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    // With neither SYSTEM.CNF nor DVKT_418.06 there, the caption is the folder as it was given.
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kFileUnreadable, folder}));
    EXPECT_EQ(context->Settings.GameRoot[0], '\0');
}

// A game image: root with DATA/ and DVKT_418.06, DATA with both palettes and
// OBJ/, OBJ with P00.GRC, followed on the image by a sector of 'Z'.
struct GameImage {
    static constexpr std::uint32_t kDataSector = 19;
    static constexpr std::uint32_t kObjSector = 20;
    static constexpr std::uint32_t kDefSector = 21;
    static constexpr std::uint32_t kFrontSector = 22;
    static constexpr std::uint32_t kGrcSector = 23;
    static constexpr std::uint32_t kMarkSector = 24;
    static constexpr std::uint32_t kConfigSector = 25;
    static constexpr std::uint32_t kExeSector = 26;
    static constexpr std::uint32_t kGrcSize = 100;
    // Rounds the executable up to whole sectors: a size of 2049 would take (2049 + 2047) / 2048 =
    // 2. It comes last, so its length moves no other sector.
    static constexpr std::uint32_t kSectors = kExeSector + (kGameExecutableSize + 2047) / 2048;

    test::TinyIso iso{kSectors};
    // Kept as a list until Write() lays it out, so a test can still rename or resize an entry:
    // root[0] is DATA and root[1] the executable.
    std::vector<test::IsoRecord> root{{"DATA", kDataSector, 2048, true},
                                      {"DVKT_418.06;1", kExeSector, kGameExecutableSize, false}};

    GameImage() {
        iso.Descriptor();
        iso.Directory(kDataSector, test::TinyIso::kRootSector,
                      {{"DEF.PAL;1", kDefSector, 16, false},
                       {"FRONT.PAL;1", kFrontSector, 16, false},
                       {"OBJ", kObjSector, 2048, true}});
        iso.Directory(kObjSector, kDataSector, {{"P00.GRC;1", kGrcSector, kGrcSize, false}});
        iso.File(kDefSector, std::string(16, '\x11'));
        iso.File(kFrontSector, std::string(16, '\x22'));
        // Byte i holds i, so a value read back gives its position in the file.
        for (std::uint32_t i = 0; i < kGrcSize; ++i) iso.At(kGrcSector)[i] = static_cast<std::uint8_t>(i);
        // A 4096-byte read from the start of P00.GRC that did not stop would run through its
        // sector and all of this one.
        iso.File(kMarkSector, std::string(2048, 'Z'));
    }
    // To be called before Write(), which lays the root out, and once per image: the text has one
    // sector, 2048 bytes, and a second call would write over it.
    void Config(const std::string& text) {
        iso.File(kConfigSector, text);
        root.push_back({"SYSTEM.CNF;1", kConfigSector, static_cast<std::uint32_t>(text.size()), false});
    }
    std::uint8_t nameLengthOfFirstRootRecord = 0;  // 0: as written

    std::string Write(const test::TempDir& dir) {
        // The root is laid out last, so damage to the bytes of a root record has to come after
        // this line, while other sectors can be damaged earlier.
        iso.Directory(test::TinyIso::kRootSector, test::TinyIso::kRootSector, root);
        // The first record behind the two of 34 bytes is DATA's, and byte 32 is its name length.
        if (nameLengthOfFirstRootRecord != 0) iso.At(test::TinyIso::kRootSector, 68)[32] = nameLengthOfFirstRootRecord;
        const std::string path = (dir.path() / "game.iso").string();
        test::WriteFileBytes(path, iso.bytes);
        return path;
    }
};

TEST(GameImage, OpensInPlaceAndKeepsReadsInsideTheFile) {
    test::TestContext context;
    test::TempDir dir;
    GameImage image;
    const std::string path = image.Write(dir);
    ASSERT_EQ(OpenGameFolder(*context, path.c_str()), 0);
    EXPECT_TRUE(context.recorder().warnings.empty());
    // The colon divides the image's own path from the path inside it.
    EXPECT_EQ(std::string(context->Settings.GameRoot), path + ":");
    EXPECT_EQ(context->Buffers.PaletteBank[kFrontPaletteOffset], 0x22);
    EXPECT_EQ(context->Buffers.PaletteBank[kDefPaletteOffset + 15], 0x11);
    // DEF.PAL has 16 bytes here, 0 to 15; the next one was not written.
    EXPECT_EQ(context->Buffers.PaletteBank[kDefPaletteOffset + 16], 0);

    char grc[kPathCapacity];
    // GameRoot ends in a colon and the format goes on with a backslash, yet the path shown has no
    // separator between them; in a folder the two separators would stand side by side.
    ASSERT_EQ(FormatGamePath(*context, grc, "%s\\DATA\\OBJ\\P%02X.GRC", context->Settings.GameRoot, 0), Fault::None);
    ASSERT_EQ(OpenInput(*context, grc), 0);
    const std::string shown = path + ":DATA" + kSep + "OBJ" + kSep + "P00.GRC";
    EXPECT_EQ(std::string(context->Input.InputPath), shown);
    EXPECT_EQ(context.recorder().opened, std::vector<std::string>{shown});
    EXPECT_NE(context->Input.InputHandle, platform::kNoFile);
    EXPECT_EQ(InputSize(*context).value, GameImage::kGrcSize);
    // Asked for more than the file holds, the read stops at its end, before the 'Z's.
    auto buffer = context->Buffers.RawBuffer.first(4096);
    ASSERT_EQ(ReadInput(*context, buffer).value, GameImage::kGrcSize);
    EXPECT_EQ(buffer[99], 99);
    EXPECT_EQ(ReadInput(*context, buffer).value, 0u);
    // Positions count from the start of the file inside the image: 100 - 90 leaves 10 bytes.
    ASSERT_EQ(SeekInput(*context, 90), Fault::None);
    ASSERT_EQ(ReadInput(*context, buffer).value, 10u);
    EXPECT_EQ(buffer[0], 90);
    // A seek past the end is no fault; the read after it is empty.
    ASSERT_EQ(SeekInput(*context, 5000), Fault::None);
    EXPECT_EQ(ReadInput(*context, buffer).value, 0u);
    CloseInput(*context);
    EXPECT_EQ(context->Input.InputHandle, platform::kNoFile);

    // A file that is not there is named inside the image.
    ASSERT_EQ(FormatGamePath(*context, grc, "%s\\DATA\\OBJ\\P%02X.GRC", context->Settings.GameRoot, 1), Fault::None);
    EXPECT_EQ(OpenInput(*context, grc), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0],
              (test::Warning{messages::kFileNotFound, path + ":DATA" + kSep + "OBJ" + kSep + "P01.GRC"}));
}

TEST(GameImage, TakesTheExecutableThatSystemCnfNames) {
    test::TestContext context;
    test::TempDir dir;
    GameImage image;
    // The image has the name in capitals and SYSTEM.CNF in small letters, so the match must ignore
    // case.
    image.root[1].name = "SLPM_001.23;1";
    image.Config("BOOT2 = cdrom0:\\slpm_001.23;1\r\nVER = 1.00\r\n");
    const std::string path = image.Write(dir);
    EXPECT_EQ(OpenGameFolder(*context, path.c_str()), 0);
    EXPECT_TRUE(context.recorder().warnings.empty());
}

TEST(GameImage, RefusalsNameTheImage) {
    struct Case {
        const char* name;
        std::function<void(GameImage&)> damage;
        const char* message;
        std::string inside;  // after "game.iso"; empty for the image itself
        bool keepsRoot;
    };
    const std::string deep = "A\\B\\C\\D\\E\\F\\G\\H\\GAME.EXE";
    // Changes to the root list take effect when Write() lays it out; changes to other sectors stay
    // as made. "root cut short" moves the root to sector kSectors, the first past the end, and
    // names the image alone because nothing inside can be looked up. The damaged record turns up
    // while SYSTEM.CNF is looked for, before the executable, so the caption has that name. The
    // missing palette is DEF.PAL renamed to XEF.PAL, and as the executable was accepted by then,
    // GameRoot stays.
    const Case cases[] = {
        {"no executable", [](GameImage& g) { g.root[1].name = "OTHER.BIN;1"; }, messages::kFileNotFound, ":DVKT_418.06",
         false},
        {"executable of another size", [](GameImage& g) { --g.root[1].size; }, messages::kWrongVersion, ":DVKT_418.06",
         false},
        {"SYSTEM.CNF names a missing file", [](GameImage& g) { g.Config("BOOT2 = cdrom0:\\GAME.EXE;1\n"); },
         messages::kFileNotFound, ":GAME.EXE", false},
        {"SYSTEM.CNF names a path of nine levels",
         [&deep](GameImage& g) { g.Config("BOOT2 = cdrom0:\\" + deep + ";1\n"); }, messages::kImageTooDeep, ":" + deep,
         false},
        {"SYSTEM.CNF climbs out of the image", [](GameImage& g) { g.Config("BOOT2 = cdrom0:\\..\\DVKT_418.06;1\n"); },
         messages::kFileUnreadable, ":..\\DVKT_418.06", false},
        {"SYSTEM.CNF names another device", [](GameImage& g) { g.Config("BOOT2 = host0:DVKT_418.06\n"); },
         messages::kFileUnreadable, ":host0:DVKT_418.06", false},
        {"root cut short", [](GameImage& g) { test::TinyIso::Both32(g.iso.At(16, 156 + 2), GameImage::kSectors); },
         messages::kImageCutShort, "", false},
        {"damaged record in the root", [](GameImage& g) { g.nameLengthOfFirstRootRecord = 200; },
         messages::kImageBadRecord, ":SYSTEM.CNF", false},
        {"missing palette", [](GameImage& g) { g.iso.At(GameImage::kDataSector, 68 + 33)[0] = 'X'; },
         messages::kPaletteUnreadable, std::string(":DATA") + kSep + "DEF.PAL", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestContext context;
        test::TempDir dir;
        GameImage image;
        c.damage(image);
        const std::string path = image.Write(dir);
        EXPECT_EQ(OpenGameFolder(*context, path.c_str()), -1);
        // One refusal, one warning: a fault in looking up SYSTEM.CNF must not be followed by a
        // second message about the default executable.
        ASSERT_EQ(context.recorder().warnings.size(), 1u);
        // SYSTEM.CNF's '\' become the platform's separator, as in every game path.
        std::string inside = c.inside;
        std::replace(inside.begin(), inside.end(), '\\', kSep);
        EXPECT_EQ(context.recorder().warnings[0], (test::Warning{c.message, path + inside}));
        EXPECT_EQ(context->Settings.GameRoot[0] != '\0', c.keepsRoot);
        EXPECT_EQ(context->Input.InputHandle, platform::kNoFile);
    }
}

#ifndef _WIN32
// Off Windows a path can be case-sensitive, so the folder lookup has to match names itself: DATA,
// DEF.PAL and FRONT.PAL are found as data, def.pal and Front.Pal. The executable is passed by its
// real name, so it does not test this.
TEST(GameFolder, FindsLowerCaseNamesOnTheDisc) {
    test::TestContext context;
    test::TempDir dir;
    const auto exe = (dir.path() / "dvkt_418.06").string();
    test::WriteFileBytes(exe, std::vector<std::uint8_t>(kGameExecutableSize));
    test::WriteFileBytes(dir.path() / "data" / "def.pal", std::vector<std::uint8_t>(4, 0x31));
    test::WriteFileBytes(dir.path() / "data" / "Front.Pal", std::vector<std::uint8_t>(4, 0x32));
    ASSERT_EQ(OpenGameFolder(*context, exe.c_str()), 0);
    EXPECT_EQ(context->Buffers.PaletteBank[0], 0x32);
    EXPECT_EQ(context->Buffers.PaletteBank[kDefPaletteOffset], 0x31);
}
#endif

}  // namespace
}  // namespace qar
