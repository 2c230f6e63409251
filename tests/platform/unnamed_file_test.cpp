// Output files that appear only whole: what the folder holds before, during
// and after each step, for every kind of thing that may stand under the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/test_context.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qar::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Fill(UnnamedFile& file, const Bytes& bytes) {
    return file.handle != kNoFile && WriteAll(file.handle, bytes.data(), bytes.size());
}

const Bytes kNew = {'n', 'e', 'w'};
const Bytes kOld = {'o', 'l', 'd', '!'};

enum class Stand { Nothing, File, Symlink, DanglingSymlink, HardLink };

// Whatever stands under the name, the name ends up holding a plain file of
// the new bytes, nothing else appears in the folder, and nothing outside it
// changes (a link is replaced, never written through).
TEST(UnnamedFile, NamingReplacesWhateverStandsUnderTheName) {
    struct Case {
        const char* what;
        Stand stand;
        NameCheck check;
    };
    const Case cases[] = {
        {"free name", Stand::Nothing, NameCheck::Free},
        {"a file", Stand::File, NameCheck::Taken},
#ifndef _WIN32
        {"a symlink to a file outside", Stand::Symlink, NameCheck::Link},
        {"a dangling symlink", Stand::DanglingSymlink, NameCheck::Link},
        {"a file of two names", Stand::HardLink, NameCheck::Link},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir outside;
        test::TempDir dir;
        const fs::path target = outside.path() / "target";
        const fs::path name = dir.path() / "OUT.BMP";
        switch (c.stand) {
            case Stand::Nothing: break;
            case Stand::File: test::WriteFileBytes(name, kOld); break;
            case Stand::Symlink:
                test::WriteFileBytes(target, kOld);
                fs::create_symlink(target, name);
                break;
            case Stand::DanglingSymlink: fs::create_symlink(target, name); break;
            case Stand::HardLink:
                test::WriteFileBytes(target, kOld);
                fs::create_hard_link(target, name);
                break;
        }
        EXPECT_EQ(CheckOutputName(name.string().c_str()), c.check);
        UnnamedFile file = CreateUnnamed(name.string().c_str());
        ASSERT_TRUE(Fill(file, kNew));
        ASSERT_TRUE(NameUnnamed(file, name.string().c_str()));
        EXPECT_EQ(file.handle, kNoFile);
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_EQ(test::ReadFileBytes(name), kNew);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"OUT.BMP"});
        if (c.stand == Stand::Symlink || c.stand == Stand::HardLink) {
            EXPECT_EQ(test::ReadFileBytes(target), kOld);
        }
        if (c.stand == Stand::DanglingSymlink) {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

// Naming refuses what checking refuses, when the name turns out to be taken,
// for a file still without a name and for a parked one alike, and leaves the
// folder as it was.
TEST(UnnamedFile, CheckingCreatesNothingAndNamingRefusesWhatCannotBeReplaced) {
    test::TempDir dir;
    const fs::path free = dir.path() / "FREE.BMP";
    EXPECT_EQ(CheckOutputName(free.string().c_str()), NameCheck::Free);
    const fs::path folder = dir.path() / "DIR.BMP";
    fs::create_directory(folder);
    EXPECT_EQ(CheckOutputName(folder.string().c_str()), NameCheck::Refused);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIR.BMP"});
    for (const bool parked : {false, true}) {
        SCOPED_TRACE(parked ? "parked" : "without a name");
        UnnamedFile file = CreateUnnamed(folder.string().c_str());
        ASSERT_TRUE(Fill(file, kNew));
        if (parked) {
            ASSERT_TRUE(ParkUnnamed(file, folder.string().c_str()));
        }
        EXPECT_FALSE(NameUnnamed(file, folder.string().c_str()));
        EXPECT_EQ(file.handle, kNoFile);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIR.BMP"});
    }
}

#ifndef _WIN32
// A program that is running may not be written, not even by root, though a
// rename would put a file over it: naming must ask, as checking does.
TEST(UnnamedFile, NamingRefusesAFileThatMayNotBeWritten) {
    test::TempDir dir;
    const fs::path name = dir.path() / "OUT.BMP";
    fs::copy_file("/bin/sleep", name);
    fs::permissions(name, fs::perms::owner_all);
    const pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        execl(name.c_str(), "OUT.BMP", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The program is running once its file may no longer be written.
    for (int wait = 0; wait < 500 && CheckOutputName(name.c_str()) != NameCheck::Refused; ++wait) usleep(10'000);
    EXPECT_EQ(CheckOutputName(name.c_str()), NameCheck::Refused);
    UnnamedFile file = CreateUnnamed(name.c_str());
    ASSERT_TRUE(Fill(file, kNew));
    EXPECT_FALSE(NameUnnamed(file, name.c_str()));
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    EXPECT_EQ(fs::file_size(name), fs::file_size("/bin/sleep"));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"OUT.BMP"});
}
#endif

// A file that is not named, or whose folder went away, leaves nothing.
TEST(UnnamedFile, DiscardedOrUnnameableFilesLeaveNothing) {
    test::TempDir dir;
    const fs::path name = dir.path() / "OUT.BMP";
    UnnamedFile file = CreateUnnamed(name.string().c_str());
    ASSERT_TRUE(Fill(file, kNew));
    DiscardUnnamed(file);
    EXPECT_EQ(file.handle, kNoFile);
    EXPECT_TRUE(Names(dir.path()).empty());

    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    file = CreateUnnamed((gone / "OUT.BMP").string().c_str());
    ASSERT_TRUE(Fill(file, kNew));
    ASSERT_EQ(CheckOutputName((gone / "OUT.BMP").string().c_str()), NameCheck::Free);
    // The folder is removed while the file is being filled (on Windows the
    // hidden file keeps its folder; it is removed after closing instead).
#ifndef _WIN32
    fs::remove(gone);
    EXPECT_FALSE(NameUnnamed(file, (gone / "OUT.BMP").string().c_str()));
    EXPECT_FALSE(fs::exists(gone));
#else
    DiscardUnnamed(file);
    fs::remove(gone);
#endif
    EXPECT_EQ(file.handle, kNoFile);
    EXPECT_TRUE(Names(dir.path()).empty());
}

// A parked file has a hidden name and no handle, and is named later all the same.
TEST(UnnamedFile, AParkedFileIsNamedLater) {
    test::TempDir dir;
    const fs::path name = dir.path() / "OUT.BMP";
    test::WriteFileBytes(name, kOld);
    UnnamedFile file = CreateUnnamed(name.string().c_str());
    ASSERT_TRUE(Fill(file, kNew));
    ASSERT_TRUE(ParkUnnamed(file, name.string().c_str()));
    EXPECT_EQ(file.handle, kNoFile);
    EXPECT_FALSE(file.hiddenName.empty());
    EXPECT_EQ(Names(dir.path()).size(), 2u);
    ASSERT_TRUE(NameUnnamed(file, name.string().c_str()));
    EXPECT_EQ(test::ReadFileBytes(name), kNew);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"OUT.BMP"});
}

#ifndef _WIN32
// The directory operations the folder sees, as inotify reports them: a file
// under a free name is one link; a name that is taken, a link under a hidden
// name and a rename over it. While being filled the file shows nowhere.
TEST(UnnamedFile, AFreeNameCostsOneDirectoryOperation) {
    struct Case {
        bool taken;
        std::vector<std::uint32_t> events;
    };
    for (const Case& c : {Case{false, {IN_CREATE}}, Case{true, {IN_CREATE, IN_MOVED_FROM, IN_MOVED_TO}}}) {
        SCOPED_TRACE(c.taken ? "taken" : "free");
        test::TempDir dir;
        const fs::path name = dir.path() / "OUT.BMP";
        if (c.taken) test::WriteFileBytes(name, kOld);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVE | IN_DELETE), 0);
        UnnamedFile file = CreateUnnamed(name.string().c_str());
        if (!file.hiddenName.empty()) GTEST_SKIP() << "this file system has no unnamed files";
        ASSERT_TRUE(Fill(file, kNew));
        EXPECT_EQ(Names(dir.path()).size(), c.taken ? 1u : 0u);
        ASSERT_TRUE(NameUnnamed(file, name.string().c_str()));
        std::vector<std::uint32_t> seen;
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            seen.push_back(event->mask & (IN_CREATE | IN_MOVE | IN_DELETE));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        close(watch);
        EXPECT_EQ(seen, c.events);
        EXPECT_EQ(test::ReadFileBytes(name), kNew);
    }
}

// A process killed while it fills a file leaves nothing in the folder.
TEST(UnnamedFile, AKilledWriterLeavesNothing) {
    test::TempDir dir;
    const std::string name = (dir.path() / "OUT.BMP").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UnnamedFile file = CreateUnnamed(name.c_str());
        const Bytes big(1 << 20, 0x5A);
        if (file.handle != kNoFile && file.hiddenName.empty()) WriteAll(file.handle, big.data(), big.size());
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Names(dir.path()).empty());
}

// Past the process's file size limit (with SIGXFSZ ignored, as the command
// line does) a write fails as on a full disk.
TEST(UnnamedFile, TheFileSizeLimitFailsLikeAFullDisk) {
    test::TempDir dir;
    const std::string name = (dir.path() / "OUT.BMP").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        UnnamedFile file = CreateUnnamed(name.c_str());
        const Bytes big(8192, 0x5A);
        const bool wrote = file.handle != kNoFile && WriteAll(file.handle, big.data(), big.size());
        const bool full = !wrote && LastFailureWasDiskFull();
        DiscardUnnamed(file);
        _exit(full ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Names(dir.path()).empty());
}
#endif

}  // namespace
}  // namespace qar::platform
