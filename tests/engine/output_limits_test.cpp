#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "audio/wav_writer.h"
#include "engine/file_access.h"
#include "engine/messages.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

// The byte limit of one game file, met in the middle of a file: the file is
// cut off, removed, and the game file named once; nothing more is written for
// it, while a newly opened game file starts from nothing again.
TEST(OutputLimits, TheByteLimitStopsTheGameFileAndRemovesTheCutFile) {
    test::TestContext context;
    test::TempDir game;
    const std::filesystem::path input = game.path() / "QAR98BGM.AFS";
    test::WriteFileBytes(input, {1, 2, 3});
    ASSERT_EQ(OpenInput(*context, input.string().c_str()), 0);
    context->OutputBytesOfInput = kMaxOutputBytesPerInput - 100;

    EXPECT_EQ(WriteWav(*context, Sound{std::vector<std::uint8_t>(200), 1, 22050, -1, "QAR9800_", {}}),
              Fault::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(context.out() / "QAR9800_.WAV"));
    EXPECT_EQ(WriteWav(*context, Sound{std::vector<std::uint8_t>(2), 1, 22050, -1, "QAR9801_", {}}), Fault::None)
        << "44 + 2 bytes still fit";
    EXPECT_EQ(WriteWav(*context, Sound{std::vector<std::uint8_t>(2), 1, 22050, -1, "QAR9802_", {}}),
              Fault::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(context.out() / "QAR9802_.WAV"));
    const test::Warning limit{messages::kFileUnreadable, input.string()};
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{limit, limit}));

    CloseInput(*context);
    ASSERT_EQ(OpenInput(*context, input.string().c_str()), 0);
    EXPECT_EQ(WriteWav(*context, Sound{std::vector<std::uint8_t>(200), 1, 22050, -1, "QAR9803_", {}}), Fault::None);
    CloseInput(*context);
}

}  // namespace
}  // namespace qar
