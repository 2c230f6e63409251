/*
 * Runs conversion jobs against a temporary game folder and compares what the context's recorder
 * saw of them: files opened, warnings, progress and the order of these events. A test lays out the
 * files a job should find, or leaves them out, sets any flag or setting it needs, and only then
 * runs the job, which finishes before the checks begin. Missing files, an early stop and overlong
 * paths are covered this way. The last tests call the path and file helpers directly, without a
 * job.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/file_access.h"
#include "engine/messages.h"
#include "jobs/jobs.h"
#include "sampledisc/lz_compress.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

constexpr char kSep = platform::kSeparator;

// A game folder the jobs read from; GameRoot ends with the separator.
struct JobFixture {
    test::TestContext context;
    test::TempDir game;

    JobFixture() {
        std::snprintf(context->Settings.GameRoot, sizeof context->Settings.GameRoot, "%s", game.folder().c_str());
    }

    // The path as the job builds it: GameRoot, then a second separator.
    std::string Built(const std::string& folder, const std::string& name) const {
        // game.folder() already ends with a separator, so the result holds two in a row before
        // DATA. Paths are compared as plain strings, so the doubling has to be kept.
        return game.folder() + kSep + "DATA" + kSep + folder + kSep + name;
    }
    // Leaves an empty file: enough for tests that look only at which paths were opened, not at how
    // decoding went.
    void Touch(const std::string& folder, const std::string& name) {
        test::WriteFileBytes(game.path() / "DATA" / folder / name, {});
    }
    // A sheet that decodes without a frame or a warning: its header and its
    // one-entry frame table lie inside, the frame they lead to does not.
    void TouchSheet(const std::string& folder, const std::string& name) {
        // These 20 bytes are the sheet after expansion; the file on disk holds them packed by
        // LzCompress.
        const std::vector<std::uint8_t> expanded = {0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0};
        test::WriteFileBytes(game.path() / "DATA" / folder / name, sample::LzCompress(expanded));
    }
    // The job runs on the calling thread, so the recorder is complete once this returns and needs
    // no waiting.
    void Run(JobCommand command) {
        context->Job.ConvertCommand = command;
        RunJobOnThisThread(*context);
    }
};

TEST(FighterJob, OpensBothSheetsAndReportsEachAfterItOpened) {
    JobFixture f;
    f.TouchSheet("OBJ", "P0A.GRC");
    f.TouchSheet("OBJ2", "P0A.GRC");
    f.Run(FighterCommand(10));
    // Progress counts from 0 and follows the open it belongs to, so two sheets give 0/2 and then
    // 1/2.
    const std::vector<std::string> expected = {"open " + f.Built("OBJ", "P0A.GRC"), "progress 0/2",
                                               "open " + f.Built("OBJ2", "P0A.GRC"), "progress 1/2"};
    EXPECT_EQ(f.context.recorder().events, expected);
    EXPECT_EQ(f.context->Input.InputHandle, platform::kNoFile);
}

TEST(FighterJob, NamesFightersInTwoUpperCaseHexDigits) {
    struct Case {
        int fighter;
        const char* name;
    };
    // 0 shows the padding to two digits, 10 gives 0A and 47, being 2 * 16 + 15, gives 2F. The
    // files are empty, so only the opened paths are compared.
    for (const Case& c : {Case{0, "P00.GRC"}, Case{10, "P0A.GRC"}, Case{47, "P2F.GRC"}}) {
        JobFixture f;
        f.Touch("OBJ", c.name);
        f.Touch("OBJ2", c.name);
        f.Run(FighterCommand(c.fighter));
        EXPECT_EQ(f.context.recorder().opened,
                  (std::vector<std::string>{f.Built("OBJ", c.name), f.Built("OBJ2", c.name)}));
    }
}

TEST(FighterJob, MissingFirstSheetWarnsAndGoesOnWithTheSecond) {
    JobFixture f;
    f.TouchSheet("OBJ2", "P00.GRC");
    f.Run(FighterCommand(0));
    // The first sheet's failure must not end the job: the second is still opened and keeps its own
    // index, 1 of 2.
    const auto& r = f.context.recorder();
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], (test::Warning{messages::kFileNotFound, f.Built("OBJ", "P00.GRC")}));
    // Index 0 is never reported.
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(f.context->Input.InputHandle, platform::kNoFile);
}

TEST(FighterJob, BothSheetsMissingGiveTwoWarningsAndNoProgress) {
    JobFixture f;
    f.Run(FighterCommand(5));
    const auto& r = f.context.recorder();
    EXPECT_EQ(r.warnings, (std::vector<test::Warning>{{messages::kFileNotFound, f.Built("OBJ", "P05.GRC")},
                                                      {messages::kFileNotFound, f.Built("OBJ2", "P05.GRC")}}));
    // Progress follows a successful open, so with neither sheet present there is none.
    EXPECT_TRUE(r.progress.empty());
    EXPECT_EQ(f.context->Input.InputHandle, platform::kNoFile);
}

// The files a job reads are what its progress counts: the total it reports
// for a fighter and the catalogue jobs, the one archive that Voice opens.
TEST(Jobs, FileCountIsWhatProgressCounts) {
    for (const JobCommand command : {FighterCommand(0), FighterCommand(47), JobCommand::Gallery, JobCommand::Other}) {
        SCOPED_TRACE(static_cast<int>(command));
        JobFixture f;
        char sheet[8];
        // The command's number is the fighter's number here, so 47 gives P2F.GRC. Two hex digits
        // make seven characters, which with the terminator fill the buffer exactly.
        std::snprintf(sheet, sizeof sheet, "P%02X.GRC", static_cast<int>(command));
        // With only the OBJ2 sheet present, a fighter's first progress entry is 1/2; its second
        // number is still the full total.
        f.TouchSheet("OBJ2", sheet);
        f.Run(command);
        const auto& progress = f.context.recorder().progress;
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front().second, JobFileCount(command));
    }
    JobFixture f;
    f.Touch("ZDX", "QAR98BGM.AFS");
    f.Run(JobCommand::Voice);
    // For Voice the opened files are counted instead of progress; the empty archive is enough to
    // be opened.
    EXPECT_EQ(f.context.recorder().opened.size(), static_cast<std::size_t>(JobFileCount(JobCommand::Voice)));
}

TEST(VoiceJob, MissingArchiveWarnsOnceAndWritesNothing) {
    JobFixture f;
    f.Run(JobCommand::Voice);
    const auto& r = f.context.recorder();
    EXPECT_EQ(r.warnings, (std::vector<test::Warning>{{messages::kFileNotFound, f.Built("ZDX", "QAR98BGM.AFS")}}));
    EXPECT_TRUE(r.progress.empty());
    EXPECT_TRUE(std::filesystem::is_empty(f.context.out()));
    EXPECT_EQ(f.context->Input.InputHandle, platform::kNoFile);
}

TEST(Jobs, AStoppedJobOpensNothingAndShowsNothing) {
    for (JobCommand command :
         {FighterCommand(0), FighterCommand(47), JobCommand::Gallery, JobCommand::Other, JobCommand::Voice}) {
        SCOPED_TRACE(static_cast<int>(command));
        JobFixture f;
        // Gives fighter 0 a sheet it could open, so an empty event list is not just the result of
        // a missing file.
        f.Touch("OBJ", "P00.GRC");
        // Has to be set before Run, which returns only when the job is over.
        f.context->Control.StopRequested = true;
        f.Run(command);
        EXPECT_TRUE(f.context.recorder().events.empty());
        EXPECT_EQ(f.context->Input.InputHandle, platform::kNoFile);
    }
}

TEST(Paths, AGameRootTooLongForAPathGivesTheNotFoundWarning) {
    JobFixture f;
    // Short enough for GameRoot, too long once the sheet's path is added.
    const std::size_t padding = 248 - f.game.folder().size();
    // The root comes to 249 characters: 248 for folder and padding, plus the separator. The first
    // sheet adds 17 more, making 266. The padding is an unsigned difference, so the temporary
    // folder's own path must not be longer than 248.
    std::string root = f.game.folder() + std::string(padding, 'a') + kSep;
    std::snprintf(f.context->Settings.GameRoot, sizeof f.context->Settings.GameRoot, "%s", root.c_str());
    f.Run(FighterCommand(0));
    const auto& r = f.context.recorder();
    // One warning for each sheet: the first failure does not keep the second from being tried.
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0].text, messages::kFileNotFound);
    // The caption shows the whole path, not a cut one.
    EXPECT_EQ(r.warnings[0].caption, root + kSep + "DATA" + kSep + "OBJ" + kSep + "P00.GRC");
    EXPECT_TRUE(r.opened.empty());
}

TEST(Paths, OutputFolderIsCutBehindTheLastSeparator) {
    struct Case {
        const char* executable;
        const char* folder;
    };
#ifdef _WIN32
    // The separator stays part of the folder, a drive's colon counts as one too, and a bare file
    // name gives an empty folder.
    const Case cases[] = {{"C:\\TOOLS\\qarconv-gui.exe", "C:\\TOOLS\\"}, {"D:tool.exe", "D:"}, {"tool.exe", ""}};
#else
    const Case cases[] = {{"/opt/tools/qarconv", "/opt/tools/"}, {"/qarconv", "/"}, {"qarconv", ""}};
#endif
    for (const Case& c : cases) {
        ConversionContext context;
        DeriveOutputFolder(context, c.executable);
        EXPECT_STREQ(context.Job.OutputFolder, c.folder);
    }
}

TEST(FileAccess, ReadsStopAtTheStopFlagAndWritesFail) {
    JobFixture f;
    test::WriteFileBytes(f.game.path() / "big.bin", std::vector<std::uint8_t>(4 << 20, 0x42));
    ASSERT_EQ(OpenInput(*f.context, (f.game.path() / "big.bin").string().c_str()), 0);
    // Set only after the file is open, so that it is the read that meets the flag.
    f.context->Control.StopRequested = true;
    const OrFault<std::size_t> read = ReadInput(*f.context, f.context->Buffers.RawBuffer.first(4 << 20));
    EXPECT_EQ(read.value, 0u);
    EXPECT_EQ(read.fault, Fault::Stopped);
    // The refusal has to come before the file is made, as the next check finds nothing on disk.
    EXPECT_EQ(CreateOutput(*f.context, (f.context.out() / "x.bin").string().c_str()), Fault::Stopped);
    EXPECT_FALSE(std::filesystem::exists(f.context.out() / "x.bin"));
    // The test opened this file itself, outside any job, so it also closes it.
    CloseInput(*f.context);
}

}  // namespace
}  // namespace qar
