#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/file_access.h"
#include "engine/messages.h"
#include "output/sound_out.h"
#include "output/wav_encoder.h"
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
    context->Output.OutputBytesOfInput = kMaxOutputBytesPerInput - 100;

    EXPECT_EQ(PutSound(*context, Sound{22050, 1, 0, {}, "adx", -1, "QAR9800_"}, std::vector<std::uint8_t>(200)),
              Fault::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(context.out() / "QAR9800_.WAV"));
    EXPECT_EQ(PutSound(*context, Sound{22050, 1, 0, {}, "adx", -1, "QAR9801_"}, std::vector<std::uint8_t>(2)),
              Fault::None)
        << "44 + 2 bytes still fit";
    EXPECT_EQ(PutSound(*context, Sound{22050, 1, 0, {}, "adx", -1, "QAR9802_"}, std::vector<std::uint8_t>(2)),
              Fault::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(context.out() / "QAR9802_.WAV"));
    const test::Warning limit{messages::kFileUnreadable, input.string()};
    // Told once for the game file, however many of its files meet the limit.
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{limit}));

    CloseInput(*context);
    ASSERT_EQ(OpenInput(*context, input.string().c_str()), 0);
    EXPECT_EQ(PutSound(*context, Sound{22050, 1, 0, {}, "adx", -1, "QAR9803_"}, std::vector<std::uint8_t>(200)),
              Fault::None);
    CloseInput(*context);
}

// A sheet of exactly 4,096 frames meets the limit of files with its atlas,
// and its map after it: the game file is told once.
TEST(OutputLimits, TheLimitOfFilesIsToldOnceAGameFile) {
    test::TestContext context;
    test::TempDir game;
    const std::filesystem::path input = game.path() / "P00.GRC";
    test::WriteFileBytes(input, {1, 2, 3});
    ASSERT_EQ(OpenInput(*context, input.string().c_str()), 0);
    context->Output.OutputFilesOfInput = kMaxOutputFilesPerInput;
    const std::string atlas = (context.out() / "P00_A.PNG").string();
    const std::string map = (context.out() / "P00_A.json").string();
    EXPECT_EQ(CreateOutput(*context, atlas.c_str()), Fault::OutputLimit);
    EXPECT_EQ(CreateOutput(*context, map.c_str()), Fault::OutputLimit);
    EXPECT_EQ(ListOutput(*context, 10), Fault::OutputLimit);
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kFileUnreadable, input.string()}}));
    EXPECT_FALSE(StopRequested(*context));
    CloseInput(*context);
}

// The limits of a whole run, met at the next file (files) or in the middle of
// one (bytes): told once like the limits of one game file, the file that
// passed them removed, and the run stopped; a listing is refused alike.
TEST(OutputLimits, TheRunLimitsStopTheRunAfterOneWarning) {
    struct Case {
        const char* what;
        std::uint32_t filesBefore;
        std::uint64_t bytesBefore;
        bool listing;
        bool firstFits;  // a file of 44 + 2 bytes still fits before the limit
    };
    const Case cases[] = {
        {"files, written", kMaxOutputFilesPerRun - 1, 0, false, true},
        {"bytes, written", 0, kMaxOutputBytesPerRun - 100, false, false},
        {"files, listed", kMaxOutputFilesPerRun - 1, 0, true, true},
        {"bytes, listed", 0, kMaxOutputBytesPerRun - 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestContext context;
        test::TempDir game;
        const std::filesystem::path input = game.path() / "QAR98BGM.AFS";
        test::WriteFileBytes(input, {1, 2, 3});
        ASSERT_EQ(OpenInput(*context, input.string().c_str()), 0);
        context->Output.OutputFilesOfRun = c.filesBefore;
        context->Output.OutputBytesOfRun = c.bytesBefore;
        const std::size_t samples = c.firstFits ? 2 : 200;
        const std::vector<std::uint8_t> pcm(samples);
        const bool first = c.listing
                               ? ListOutput(*context, 44 + samples) == Fault::None
                               : PutSound(*context, Sound{22050, 1, 0, {}, "adx", -1, "QAR9800_"}, pcm) == Fault::None;
        EXPECT_EQ(first, c.firstFits);
        if (c.firstFits) {
            EXPECT_FALSE(StopRequested(*context));
            const std::vector<std::uint8_t> two(2);
            const bool second =
                c.listing ? ListOutput(*context, 46) == Fault::None
                          : PutSound(*context, Sound{22050, 1, 0, {}, "adx", -1, "QAR9801_"}, two) == Fault::None;
            EXPECT_FALSE(second);
        }
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnreadable, input.string()}}));
        EXPECT_TRUE(StopRequested(*context));
        EXPECT_FALSE(std::filesystem::exists(context.out() / "QAR9801_.WAV"));
        EXPECT_EQ(std::filesystem::exists(context.out() / "QAR9800_.WAV"), c.firstFits && !c.listing);
        CloseInput(*context);
        BeginOutputRun(*context);
        EXPECT_EQ(context->Output.OutputFilesOfRun, 0u);
        EXPECT_EQ(context->Output.OutputBytesOfRun, 0u);
    }
}

}  // namespace
}  // namespace qar
