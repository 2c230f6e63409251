#include "engine/game_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/messages.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

constexpr char kSep = platform::kSeparator;

// A game folder with an executable of the given size and optional palettes.
struct GameTree {
    test::TempDir dir;
    std::string exe() const { return (dir.path() / "DVKT_418.06").string(); }
    std::string palette(const char* name) const { return dir.folder() + kSep + "DATA" + kSep + name; }
    void WriteExe(std::int64_t size) const {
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
            EXPECT_EQ(std::string(context->GameRoot), game.dir.folder());
        } else {
            ASSERT_EQ(context.recorder().warnings.size(), 1u);
            EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kWrongVersion, game.exe()}));
            EXPECT_EQ(context->GameRoot[0], '\0');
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
    game.WritePalette("FRONT.PAL", 64, 7);
    EXPECT_EQ(OpenGameFolder(*context, game.exe().c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    // GameRoot keeps its separator and the path goes on with one: doubled.
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kPaletteUnreadable, game.palette("DEF.PAL")}));
    EXPECT_EQ(std::string(context->GameRoot), game.dir.folder());
    // FRONT.PAL is not tried after DEF.PAL failed.
    EXPECT_TRUE(std::all_of(context->PaletteBank.begin(), context->PaletteBank.end(), [](auto b) { return b == 0; }));
}

TEST(GameFolder, MissingFrontPaletteKeepsTheDefImage) {
    test::TestContext context;
    GameTree game;
    game.WriteExe(kGameExecutableSize);
    game.WritePalette("DEF.PAL", kDefPaletteSize, 0x5A);
    EXPECT_EQ(OpenGameFolder(*context, game.exe().c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kPaletteUnreadable, game.palette("FRONT.PAL")}));
    EXPECT_EQ(context->PaletteBank[kDefPaletteOffset], 0x5A);
    EXPECT_EQ(context->PaletteBank[kDefPaletteOffset + kDefPaletteSize - 1], 0x5A);
}

TEST(GameFolder, PaletteImagesFillTheirAreasOnly) {
    test::TestContext context;
    auto bank = context->PaletteBank;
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

#ifndef _WIN32
TEST(GameFolder, FindsLowerCaseNamesOnTheDisc) {
    test::TestContext context;
    test::TempDir dir;
    const auto exe = (dir.path() / "dvkt_418.06").string();
    test::WriteFileBytes(exe, std::vector<std::uint8_t>(kGameExecutableSize));
    test::WriteFileBytes(dir.path() / "data" / "def.pal", std::vector<std::uint8_t>(4, 0x31));
    test::WriteFileBytes(dir.path() / "data" / "Front.Pal", std::vector<std::uint8_t>(4, 0x32));
    ASSERT_EQ(OpenGameFolder(*context, exe.c_str()), 0);
    EXPECT_EQ(context->PaletteBank[0], 0x32);
    EXPECT_EQ(context->PaletteBank[kDefPaletteOffset], 0x31);
}
#endif

}  // namespace
}  // namespace qar
