#include "engine/output_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/messages.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

// The length rule counts the folder with its one separator, whether or not
// the caller gave it: 239 characters pass, 240 do not.
TEST(OutputFolder, TheLengthCountsOneSeparatorWhetherGivenOrNot) {
    test::TempDir work;
    const std::string base = work.folder();
    ASSERT_LT(base.size() + 2, kLongestOutputFolder);
    struct Case {
        std::size_t length;  // of the whole path as given
        bool separated;
        OutputFolderVerdict verdict;
    };
    const Case cases[] = {
        {kLongestOutputFolder, true, OutputFolderVerdict::Creatable},
        {kLongestOutputFolder - 1, false, OutputFolderVerdict::Creatable},
        {kLongestOutputFolder + 1, true, OutputFolderVerdict::TooLong},
        {kLongestOutputFolder, false, OutputFolderVerdict::TooLong},
    };
    for (const Case& c : cases) {
        const std::size_t name = c.length - base.size() - (c.separated ? 1 : 0);
        std::string folder = base + std::string(name, 'o');
        if (c.separated) folder += platform::kSeparator;
        SCOPED_TRACE(folder.size());
        EXPECT_EQ(JudgeOutputFolder(folder.c_str()), c.verdict);
    }
}

// Each verdict and the text a window shows for it; the command line words
// its own message from the same verdict.
TEST(OutputFolder, EachRefusalHasItsTextAndTheRestNone) {
    test::TempDir work;
    const std::filesystem::path file = work.path() / "plain-file";
    test::WriteFileBytes(file, {1});
    struct Case {
        std::string folder;
        OutputFolderVerdict verdict;
        const char* text;
    };
    const Case cases[] = {
        {work.path().string(), OutputFolderVerdict::Usable, nullptr},
        {(work.path() / "new" / "deeper").string(), OutputFolderVerdict::Creatable, nullptr},
        {file.string(), OutputFolderVerdict::NotAFolder, messages::kOutputFolderNotAFolder},
        {(file / "below").string(), OutputFolderVerdict::NotAFolder, messages::kOutputFolderNotAFolder},
        {work.folder() + std::string(kLongestOutputFolder, 'o'), OutputFolderVerdict::TooLong,
         messages::kOutputFolderTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(JudgeOutputFolder(c.folder.c_str()), c.verdict);
        EXPECT_EQ(OutputFolderWarning(c.verdict), c.text);
    }
    EXPECT_EQ(OutputFolderWarning(OutputFolderVerdict::ReadOnly), messages::kOutputFolderReadOnly);
    EXPECT_FALSE(std::filesystem::exists(work.path() / "new")) << "judging makes nothing";
}

}  // namespace
}  // namespace qar
