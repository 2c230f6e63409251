#include "engine/game_folder.h"

#include <gtest/gtest.h>

#include "engine/messages.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

TEST(GameFolder, RefusesAnExecutableOfTheWrongSize) {
    test::TestContext context;
    test::TempDir game;
    const auto exe = game.path() / "DVKT_418.06";
    test::WriteFileBytes(exe, std::vector<std::uint8_t>(kGameExecutableSize - 1));
    EXPECT_EQ(OpenGameFolder(*context, exe.string().c_str()), -1);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0], (test::Warning{messages::kWrongVersion, exe.string()}));
}

}  // namespace
}  // namespace qar
