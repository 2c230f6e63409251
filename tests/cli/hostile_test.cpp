// The command-line converter against hostile game folders and hostile disks,
// each case on a copy of the sample disc: what it exits with, what it says,
// and what is and is not left in the output folder.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/byte_writer.h"
#include "engine/file_access.h"
#include "engine/game_folder.h"
#include "engine/messages.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/afs_writer.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "tests/support/cli_run.h"
#include "tests/support/sample_suite.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;
using Bytes8 = std::vector<std::uint8_t>;

using Outcome = test::CliOutcome;
using test::Quoted;
using test::ReadText;

// Runs `qarconv convert` on the game folder's executable into `out`, with
// messages in English and its input closed (RunCli); a timeout of 60
// seconds turns a hang into a failure.
Outcome Convert(const fs::path& game, const fs::path& out, const std::string& jobs) {
    return test::RunCli(
        "convert --game " + Quoted(game / sample::kSampleExecutableName) + " --out " + Quoted(out) + " " + jobs,
        {.timeoutSeconds = 60});
}

// The warning and error lines of a run, without the progress lines between
// them and the closing summary.
std::vector<std::string> Warnings(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("qarconv: warning: ", 0) == 0 || line.rfind("qarconv: error: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// A fixed engine message as the converter prints it in English.
std::string MessageLine(const char* label, const char* message, const std::string& path) {
    const char* english = messages::EnglishText(message);
    return std::string("qarconv: ") + label + ": " + (english != nullptr ? english : "(no English text)") + ": " + path;
}
std::string WarningLine(const char* message, const std::string& path) {
    return MessageLine("warning", message, path);
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::size_t CountWithPrefix(const std::vector<std::string>& names, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.rfind(prefix, 0) == 0; }));
}

// A tmpfs mounted for one test, or nothing when this process may not mount.
class Tmpfs {
public:
    explicit Tmpfs(const char* options) { mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options) == 0; }
    ~Tmpfs() {
        if (mounted_) umount(dir_.path().c_str());
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const fs::path& path() const { return dir_.path(); }

private:
    test::TempDir dir_;
    bool mounted_ = false;
};

// The whole sample disc, written once; every case works on its own copy.
class Hostile : public test::SampleDiscSuite {
protected:
    // A copy of the executable, the palettes and the named files.
    static void CopyParts(const fs::path& to, const std::vector<std::string>& parts) {
        std::vector<std::string> all = {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL"};
        all.insert(all.end(), parts.begin(), parts.end());
        for (const std::string& part : all) {
            fs::create_directories((to / part).parent_path());
            fs::copy_file(Disc() / part, to / part, fs::copy_options::overwrite_existing);
        }
    }
};

enum class Stand { Fifo, Folder, SymlinkLoop };

void PutInPlace(const fs::path& file, Stand stand) {
    fs::remove(file);
    fs::create_directories(file.parent_path());
    switch (stand) {
        case Stand::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); break;
        case Stand::Folder: fs::create_directory(file); break;
        case Stand::SymlinkLoop: fs::create_symlink(file.filename(), file); break;
    }
}

// A pipe, a folder or a symlink loop in place of each kind of game file: the
// open never waits, the warning of a file that cannot be opened names it, and
// the job goes on as it does for a missing file.
TEST_F(Hostile, NothingButARegularFileIsRead) {
    struct Case {
        const char* file;  // replaced in the copy
        const char* job;
        int status;
        const char* message;
        std::vector<std::string> otherParts;  // copied as they are
        const char* stillWritten;             // a name the job writes after the bad file, or ""
    };
    const std::vector<Case> cases = {
        {sample::kSampleExecutableName, "fighter:0", 2, messages::kFileUnreadable, {}, ""},
        {"DATA/DEF.PAL", "fighter:0", 2, messages::kPaletteUnreadable, {}, ""},
        {"DATA/FRONT.PAL", "fighter:0", 2, messages::kPaletteUnreadable, {}, ""},
        {"DATA/OBJ/P00.GRC", "fighter:0", 1, messages::kFileNotFound, {"DATA/OBJ2/P00.GRC"}, "P00_B000.BMP"},
        {"DATA/GALLERY/ART0_0/00.GRC", "gallery", 1, messages::kFileNotFound, {}, ""},
        {"DATA/BGUM/10_01.GRC", "other", 1, messages::kFileNotFound, {"DATA/MISSION/MIS01.BIN"}, "MIS01_.BMP"},
        {"DATA/MENU/BATTLE.BIN", "other", 1, messages::kFileNotFound, {"DATA/MISSION/MIS01.BIN"}, "MIS01_.BMP"},
        {"DATA/LOGO/LOGO00.DAT", "other", 1, messages::kFileNotFound, {"DATA/MISSION/MIS01.BIN"}, "MIS01_.BMP"},
        {"DATA/MISSION/MIS01.BIN", "other", 1, messages::kFileNotFound, {"DATA/MISSION/MIS02.BIN"}, "MIS02_.BMP"},
        {"DATA/ZDX/QAR98BGM.AFS", "voice", 1, messages::kFileNotFound, {}, ""},
    };
    for (const Case& c : cases) {
        for (const Stand stand : {Stand::Fifo, Stand::Folder, Stand::SymlinkLoop}) {
            SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(static_cast<int>(stand)));
            test::TempDir game;
            test::TempDir out;
            CopyParts(game.path(), c.otherParts);
            PutInPlace(game.path() / c.file, stand);
            const Outcome outcome = Convert(game.path(), out.path(), c.job);
            EXPECT_EQ(outcome.status, c.status) << outcome.err;
            const std::string shown = game.folder() + c.file;
            // A refused game folder ends the run: its message is an error.
            // A folder given as the game is told as a folder that holds no game.
            const bool gameFolder = std::string(c.file) == sample::kSampleExecutableName && stand == Stand::Folder;
            const std::string line = MessageLine(c.status == 2 ? "error" : "warning",
                                                 gameFolder ? messages::kNoGameInFolder : c.message, shown);
            const std::vector<std::string> warnings = Warnings(outcome.err);
            EXPECT_TRUE(std::find(warnings.begin(), warnings.end(), line) != warnings.end()) << outcome.err;
            if (*c.stillWritten != '\0') {
                EXPECT_TRUE(Has(Names(out.path()), c.stillWritten)) << outcome.err;
            }
        }
    }
}

std::string ArchivePath(const test::TempDir& game) {
    return game.folder() + "DATA/ZDX/QAR98BGM.AFS";
}

// The voice archive empty, cut to half, and grown to 3 GiB of holes: the
// first two say the archive cannot be read (after what arrived whole of the
// half archive was written), the sparse one converts as the real one does
// without reading the holes.
TEST_F(Hostile, BrokenVoiceArchivesAreToldAndWhatArrivedIsWritten) {
    test::TempDir whole;
    test::TempDir game;
    CopyParts(game.path(), {"DATA/ZDX/QAR98BGM.AFS"});
    ASSERT_EQ(Convert(game.path(), whole.path(), "voice").status, 0);
    const std::vector<std::string> all = Names(whole.path());
    ASSERT_FALSE(all.empty());
    const fs::path archive = ArchivePath(game);
    const std::uintmax_t size = fs::file_size(archive);

    struct Case {
        const char* what;
        std::uintmax_t size;
        int status;
    };
    constexpr std::uintmax_t kThreeGiB = std::uintmax_t{3} << 30;
    for (const Case& c : {Case{"empty", 0, 1}, Case{"cut to half", size / 2, 1}, Case{"3 GiB sparse", kThreeGiB, 0}}) {
        SCOPED_TRACE(c.what);
        test::TempDir copy;
        test::TempDir out;
        CopyParts(copy.path(), {"DATA/ZDX/QAR98BGM.AFS"});
        fs::resize_file(ArchivePath(copy), c.size);
        const Outcome outcome = Convert(copy.path(), out.path(), "voice");
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        const std::vector<std::string> names = Names(out.path());
        if (c.status == 0) {
            EXPECT_TRUE(Warnings(outcome.err).empty()) << outcome.err;
            EXPECT_EQ(names, all);
            continue;
        }
        EXPECT_EQ(Warnings(outcome.err),
                  std::vector<std::string>{WarningLine(messages::kFileUnreadable, ArchivePath(copy))});
        EXPECT_LT(names.size(), all.size());
        for (const std::string& name : names) {
            EXPECT_TRUE(Has(all, name)) << name;
            EXPECT_EQ(test::ReadFileBytes(out.path() / name), test::ReadFileBytes(whole.path() / name)) << name;
        }
        if (c.size == 0) {
            EXPECT_TRUE(names.empty());
        }
    }
}

TEST_F(Hostile, AnEmptyFighterSheetIsToldAndTheSecondStillConverted) {
    test::TempDir game;
    test::TempDir out;
    CopyParts(game.path(), {"DATA/OBJ2/P00.GRC"});
    test::WriteFileBytes(game.path() / "DATA/OBJ/P00.GRC", {});
    const Outcome outcome = Convert(game.path(), out.path(), "fighter:0");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(Warnings(outcome.err),
              std::vector<std::string>{WarningLine(messages::kFileUnreadable, game.folder() + "DATA/OBJ/P00.GRC")});
    const std::vector<std::string> names = Names(out.path());
    EXPECT_EQ(CountWithPrefix(names, "P00_A"), 0u);
    EXPECT_TRUE(Has(names, "P00_B000.BMP"));
}

// The note lines of a run and its closing summary, or "" when it gave none.
std::vector<std::string> NoteLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("qarconv: note: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}
std::string SummaryLine(const std::string& err) {
    std::istringstream in(err);
    std::string summary;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" files written (") != std::string::npos) summary = line;
    }
    return summary;
}

// What the converter does quietly by the rules all the same is told in notes:
// in one-worker order with any number of workers, counted in the summary,
// hidden by --quiet, and with the files and the status of a run without them.
TEST_F(Hostile, NotesTellWhatIsConvertedQuietly) {
    struct Case {
        const char* what;
        const char* file;  // the game file damaged in the copy
        std::function<void(const fs::path& file)> damage;
        std::vector<const char*> notes;
    };
    const auto sheetSize = fs::file_size(Disc() / "DATA/OBJ/P00.GRC");
    const std::vector<Case> cases = {
        {"a sheet one byte longer",
         "DATA/OBJ/P00.GRC",
         [](const fs::path& file) { std::ofstream(file, std::ios::app | std::ios::binary).put('\0'); },
         {messages::kNoteUnknownSheet}},
        {"a sheet of zeros of a known size",
         "DATA/OBJ/P00.GRC",
         [sheetSize](const fs::path& file) { test::WriteFileBytes(file, Bytes8(sheetSize, 0)); },
         {messages::kNoteNoPicture}},
        {"a sheet cut to a tenth",
         "DATA/OBJ/P00.GRC",
         [sheetSize](const fs::path& file) { fs::resize_file(file, sheetSize / 10); },
         {messages::kNoteUnknownSheet, messages::kNoteFramesSkipped}},
        {"a sheet cut to a thousandth",
         "DATA/OBJ/P00.GRC",
         [sheetSize](const fs::path& file) { fs::resize_file(file, sheetSize / 1000); },
         {messages::kNoteUnknownSheet, messages::kNoteFramesSkipped, messages::kNoteNoPicture}},
        {"a short DEF.PAL",
         "DATA/DEF.PAL",
         [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
         {messages::kNoteShortPalette}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        CopyParts(game.path(), {"DATA/OBJ/P00.GRC", "DATA/OBJ2/P00.GRC"});
        c.damage(game.path() / c.file);
        std::vector<std::string> expected;
        for (const char* note : c.notes) expected.push_back(MessageLine("note", note, game.folder() + c.file));
        const std::string counted = std::to_string(c.notes.size()) + (c.notes.size() == 1 ? " note, " : " notes, ");

        test::TempDir quiet;
        const Outcome hushed = Convert(game.path(), quiet.path(), "-q fighter:0");
        EXPECT_EQ(hushed.status, 0) << hushed.err;
        EXPECT_EQ(hushed.err, "");
        for (const char* jobs : {"--jobs 1 fighter:0", "--jobs 8 fighter:0"}) {
            SCOPED_TRACE(jobs);
            test::TempDir out;
            const Outcome outcome = Convert(game.path(), out.path(), jobs);
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_TRUE(Warnings(outcome.err).empty()) << outcome.err;
            EXPECT_EQ(NoteLines(outcome.err), expected) << outcome.err;
            EXPECT_NE(SummaryLine(outcome.err).find(" 0 warnings, " + counted), std::string::npos) << outcome.err;
            EXPECT_EQ(Names(out.path()), Names(quiet.path()));
        }
    }
    // Without notes no note line is shown, and the summary tells 0 warnings.
    test::TempDir out;
    const Outcome clean = Convert(Disc(), out.path(), "fighter:0");
    EXPECT_TRUE(NoteLines(clean.err).empty()) << clean.err;
    EXPECT_NE(SummaryLine(clean.err).find(" 0 warnings, 0."), std::string::npos) << clean.err;
}

// A bank whose 65,535 directory entries all name its one picture.
Bytes8 BankOfOnePictureNamedByEveryEntry() {
    constexpr std::uint32_t kEntries = 0xFFFF;
    constexpr std::uint32_t kDirectory = 4;
    constexpr std::uint32_t kImage = 4 + 4 * kEntries;  // counted from the directory
    constexpr std::size_t kImageBytes = 0x400 + 0x10000;
    Bytes8 bank(kDirectory + kImage + kImageBytes, 0);
    ByteWriter writer(bank);
    writer.Le32(kDirectory).Le16(kEntries).Le16(0);
    for (std::uint32_t entry = 0; entry < kEntries; ++entry) writer.Le32(kImage);
    // An opaque palette, so that each picture is written indexed, the smallest form.
    writer.Fill(0xFF, 0x400);
    EXPECT_TRUE(writer.ok());
    return bank;
}

// An archive of one entry: a stream table of 65,535 rows that all name one
// short stream.
Bytes8 ArchiveOfOneStreamNamedByEveryRow() {
    constexpr std::uint32_t kRows = 0xFFFF;
    constexpr std::uint32_t kStream = 8 + 8 * kRows;
    const std::vector<std::int16_t> samples(64, 1000);
    const Bytes8 stream = sample::EncodeAdx(samples, 1, 22050);
    Bytes8 entry(kStream + stream.size(), 0);
    ByteWriter writer(entry, 6);
    writer.Be16(kRows);
    for (std::uint32_t row = 0; row < kRows; ++row) writer.Be32(kStream).Be32(0);
    writer.Put(stream);
    EXPECT_TRUE(writer.ok());
    return sample::WriteAfs(std::vector<Bytes8>{entry});
}

// At 4,096 files of one game file that file stops with its one warning and
// the job goes on with the next.
TEST_F(Hostile, OneGameFileWritesAtMost4096Files) {
    {
        test::TempDir game;
        test::TempDir out;
        CopyParts(game.path(), {"DATA/MENU/CHAL.BIN"});
        test::WriteFileBytes(game.path() / "DATA/MENU/BATTLE.BIN", BankOfOnePictureNamedByEveryEntry());
        const Outcome outcome = Convert(game.path(), out.path(), "other");
        EXPECT_EQ(outcome.status, 1);
        const std::vector<std::string> warnings = Warnings(outcome.err);
        const std::string bank = WarningLine(messages::kFileUnreadable, game.folder() + "DATA/MENU/BATTLE.BIN");
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), bank), 1) << outcome.err;
        const std::vector<std::string> names = Names(out.path());
        EXPECT_EQ(CountWithPrefix(names, "MENU00_"), kMaxOutputFilesPerInput);
        EXPECT_TRUE(Has(names, "MENU00_FFF.BMP"));
        EXPECT_GT(CountWithPrefix(names, "MENU01_"), 0u) << "the next bank is converted";
    }
    {
        test::TempDir game;
        test::TempDir out;
        CopyParts(game.path(), {});
        test::WriteFileBytes(game.path() / "DATA/ZDX/QAR98BGM.AFS", ArchiveOfOneStreamNamedByEveryRow());
        const Outcome outcome = Convert(game.path(), out.path(), "voice");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(Warnings(outcome.err),
                  std::vector<std::string>{WarningLine(messages::kFileUnreadable, ArchivePath(game))});
        const std::vector<std::string> names = Names(out.path());
        EXPECT_EQ(names.size(), kMaxOutputFilesPerInput);
        EXPECT_TRUE(Has(names, "QAR9800_4095.WAV"));
    }
}

// A read-only folder: a read-only tmpfs when this process may mount one (root
// passes over mode bits), else a folder without write permission.
TEST_F(Hostile, AReadOnlyOutputFolderIsRefusedBeforeAnyJob) {
    Tmpfs readOnly("ro,size=64k");
    test::TempDir plain;
    fs::path folder = readOnly.path();
    if (!readOnly.mounted()) {
        if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere and cannot mount here";
        folder = plain.path() / "ro";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    for (const fs::path& out : {folder, folder / "made" / "deeper"}) {
        SCOPED_TRACE(out);
        const Outcome outcome = Convert(Disc(), out, "fighter:0 voice");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "qarconv: error: the output folder cannot be written: " + out.string() + "\n");
        EXPECT_TRUE(fs::is_empty(folder));
    }
    if (!readOnly.mounted()) fs::permissions(folder, fs::perms::owner_all);
}

// The BMP files left in `folder`, each of the size its header states, and none empty.
void ExpectOnlyWholeFiles(const fs::path& folder) {
    for (const std::string& name : Names(folder)) {
        const Bytes8 bytes = test::ReadFileBytes(folder / name);
        ASSERT_GE(bytes.size(), 6u) << name;
        EXPECT_EQ(bytes.size(), ReadLe32(bytes, 2).value_or(0)) << name << " is cut short";
    }
}

// A full disk: the file that did not fit is removed, the disk is told full
// once with its name, and the run stops there (the later jobs write nothing).
TEST_F(Hostile, AFullDiskStopsTheRunAfterOneWarning) {
    // A small file system that fills in the middle of the fighter's sheets.
    test::TempDir measure;
    ASSERT_EQ(Convert(Disc(), measure.path(), "fighter:0").status, 0);
    std::uintmax_t total = 0;
    for (const std::string& name : Names(measure.path())) total += fs::file_size(measure.path() / name);
    const std::string size = "size=" + std::to_string(std::max<std::uintmax_t>(total / 2, 8192));
    Tmpfs small(size.c_str());
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const Outcome outcome = Convert(Disc(), small.path(), "fighter:0 fighter:1");
    EXPECT_EQ(outcome.status, 1);
    const std::vector<std::string> warnings = Warnings(outcome.err);
    ASSERT_EQ(warnings.size(), 1u) << outcome.err;
    EXPECT_EQ(warnings[0].rfind(WarningLine(messages::kDiskFull, small.path().string()), 0), 0u) << warnings[0];
    const std::vector<std::string> names = Names(small.path());
    EXPECT_LT(names.size(), Names(measure.path()).size());
    EXPECT_EQ(CountWithPrefix(names, "P01_"), 0u);
    ExpectOnlyWholeFiles(small.path());
}

// ---- Faults of the environment ----------------------------------------------

// Runs `script` under bash with QARCONV, GAME (the sample disc's folder), EXE
// (its executable) and OUT set, messages in English and the standard input
// closed; the status is bash's (128 + N for a run ended by signal N).
Outcome RunScript(const fs::path& game, const fs::path& out, const std::string& script) {
    test::TempDir logs;
    const fs::path file = logs.path() / "script.sh";
    std::ofstream(file) << "QARCONV=" << Quoted(test::CliPath()) << "\nGAME=" << Quoted(game)
                        << "\nEXE=" << Quoted(game / sample::kSampleExecutableName) << "\nOUT=" << Quoted(out) << "\n"
                        << script << "\n";
    return test::RunShell("env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 timeout 60 bash " + Quoted(file));
}

// Shell lines that hold the run ($run) by a stop once it has every one of
// its threads stopped, or, when it has ended before, say so (kOutran) and
// end the script: a signal sent to a run that may already have ended would
// test nothing.
std::string HoldOrOutran() {
    return "held || " + test::OutranLines() + "\n";
}

// Starts a run in the background, waits for its first file to show, holds
// it, then sends it `signal`, lets it go on and waits for its end.
std::string SignalAfterFirstFile(const std::string& run, const char* signal) {
    return test::HeldFunction() + run +
           " & run=$!\nuntil [ -n \"$(ls -A \"$OUT\")\" ] || ! kill -0 $run 2>/dev/null; do :; done\n" +
           HoldOrOutran() + "kill -" + signal + " $run\nkill -CONT $run\nwait $run";
}

// Shell lines that wait, the run going at full speed, until `files` less
// `kNearMargin` names show in the output folder: holding the run for each
// count would slow it to a crawl on a loaded machine.
constexpr int kNearMargin = 40;
std::string WaitNearFiles(const std::string& files) {
    return "until [ \"$(ls -A \"$OUT\" | wc -l)\" -ge $((" + files + " - " + std::to_string(kNearMargin) +
           ")) ] || ! kill -0 $run 2>/dev/null; do sleep 0.005; done\n";
}

// Starts a run in the background and, near the end, counts its files with
// the run held, so that it cannot end between the count and the signal;
// once `files` names show in the output folder it is sent `signal`.
std::string SignalAfterFiles(const std::string& run, int files, const char* signal) {
    return test::HeldFunction() + run + " & run=$!\n" + WaitNearFiles(std::to_string(files)) + "while :; do\n  " +
           HoldOrOutran() + "  [ \"$(ls -A \"$OUT\" | wc -l)\" -ge " + std::to_string(files) +
           " ] && break\n  kill -CONT $run\ndone\nkill -" + signal + " $run\nkill -CONT $run\nwait $run";
}

// Runs `script` (RunScript) until its run is met by the signal it sends:
// an attempt whose run ended first (kOutran) is made again, up to
// kAttempts times, on an output folder emptied and made ready by `prepare`.
constexpr int kAttempts = 5;
Outcome RunUntilTheSignalMeetsTheRun(const fs::path& game, const fs::path& out, const std::string& script,
                                     const std::function<void()>& prepare) {
    Outcome outcome = RunScript(game, out, script);
    for (int attempt = 1; attempt < kAttempts && outcome.out.find(test::kOutran) != std::string::npos; ++attempt) {
        fs::remove_all(out);
        fs::create_directories(out);
        prepare();
        outcome = RunScript(game, out, script);
    }
    EXPECT_EQ(outcome.out.find(test::kOutran), std::string::npos) << "each run ended before its signal";
    return outcome;
}

// The converter built with a sanitizer reserves more address space than any
// limit of a test leaves, and counts threads of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::size_t HiddenFiles(const fs::path& folder) {
    return CountWithPrefix(Names(folder), ".qc");
}

// Each fault: the script that meets it, the status, the messages, and what
// must and must not be on disk afterwards. A run ended by a signal leaves
// only whole files and no hidden ones, and the next run succeeds as on an
// empty folder.
TEST_F(Hostile, FaultsOfTheEnvironmentLoseNothingUntold) {
    const std::string fighter = "\"$QARCONV\" convert -q --game \"$EXE\" --out \"$OUT\" --jobs 1 ";
    const std::string many = "\"$QARCONV\" convert -q --game \"$EXE\" --out \"$OUT\" --jobs 8 ";
    const std::string unbounded = "\"$QARCONV\" convert -q --game \"$EXE\" --out \"$OUT\" ";
    // As root a limit of processes holds only for another user: the run
    // then becomes a user of its own, on folders that anyone may use. A
    // user shared with other programs (nobody) counts their processes too,
    // which on a busy machine may leave the run none at all.
    const std::string asLimitedUser =
        "if [ \"$(id -u)\" = 0 ]; then chmod -R a+rwX \"$GAME\" \"$OUT\"; user=$((1000000 + $$)); "
        "as=\"setpriv --reuid=$user --regid=$user --clear-groups\"; else as=; fi\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path& game, const fs::path& out)> prepare;
        std::string script;
        int status;
        // The warning and error lines, or, when it starts with '~', the
        // number of lines ("~+": at least one) and the start that each has.
        std::function<std::vector<std::string>(const fs::path& game, const fs::path& out)> messages;
        std::function<void(const fs::path& game, const fs::path& out)> check;
    };
    const auto nothing = [](const fs::path&, const fs::path&) {};
    const auto noMessages = [](const fs::path&, const fs::path&) { return std::vector<std::string>{}; };
    const auto noFiles = [](const fs::path&, const fs::path& out) { EXPECT_TRUE(Names(out).empty()); };
    const auto wholeAndRerun = [fighter](const fs::path& game, const fs::path& out) {
        EXPECT_EQ(HiddenFiles(out), 0u);
        ExpectOnlyWholeFiles(out);
        const std::vector<std::string> left = Names(out);
        EXPECT_FALSE(left.empty());
        const Outcome again = RunScript(game, out, fighter + "gallery other");
        EXPECT_EQ(again.status, 0) << again.err;
        test::TempDir fresh;
        ASSERT_EQ(RunScript(game, fresh.path(), fighter + "gallery other").status, 0);
        EXPECT_EQ(Names(out), Names(fresh.path()));
    };
    // A run killed before its first file may leave nothing at all.
    const auto rerunOf = [fighter, many](const std::string& set) {
        return [fighter, many, set](const fs::path& game, const fs::path& out) {
            EXPECT_EQ(HiddenFiles(out), 0u);
            ExpectOnlyWholeFiles(out);
            const Outcome again = RunScript(game, out, many + set);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_TRUE(Warnings(again.err).empty()) << again.err;
            test::TempDir fresh;
            ASSERT_EQ(RunScript(game, fresh.path(), fighter + set).status, 0);
            EXPECT_EQ(Names(out), Names(fresh.path()));
        };
    };
    const auto rerunLikeFresh = rerunOf("gallery other");
    // The files, name for name and byte for byte, of one worker's run.
    const auto sameAsOneWorker = [fighter](const fs::path& game, const fs::path& out) {
        test::TempDir fresh;
        ASSERT_EQ(RunScript(game, fresh.path(), fighter + "gallery other").status, 0);
        const std::vector<std::string> names = Names(fresh.path());
        std::vector<std::string> made = Names(out);
        made.erase(
            std::remove_if(made.begin(), made.end(), [](const std::string& name) { return name.rfind(".qc", 0) == 0; }),
            made.end());
        ASSERT_EQ(made, names);
        for (const std::string& name : names) {
            EXPECT_EQ(test::ReadFileBytes(out / name), test::ReadFileBytes(fresh.path() / name)) << name;
        }
    };
    const auto fewerWorkers = [](const fs::path&, const fs::path&) {
        return std::vector<std::string>{"~1", WarningLine(messages::kFewerWorkers, "")};
    };
    const fs::path outside = Disc().parent_path();
    std::vector<Case> cases = {
        {"list into a full file system", nothing,
         "\"$QARCONV\" list -q --game \"$EXE\" --out \"$OUT\" fighter:0 >/dev/full", 1,
         [](const fs::path&, const fs::path&) {
             return std::vector<std::string>{"qarconv: error: cannot write to standard output"};
         },
         noFiles},
        {"version into a full file system", nothing, "\"$QARCONV\" --version >/dev/full", 1,
         [](const fs::path&, const fs::path&) {
             return std::vector<std::string>{"qarconv: error: cannot write to standard output"};
         },
         noFiles},
        {"a BOOT2 line that climbs out of the game",
         [](const fs::path& game, const fs::path&) {
             std::ofstream(game / "SYSTEM.CNF") << "BOOT2 = cdrom0:\\..\\..\\etc\\passwd;1\r\n";
         },
         "\"$QARCONV\" convert --game \"$GAME\" --out \"$OUT\" fighter:0", 2,
         [](const fs::path& game, const fs::path&) {
             return std::vector<std::string>{
                 MessageLine("error", messages::kFileUnreadable, game.string() + "/../../etc/passwd")};
         },
         noFiles},
        {"a file size limit", nothing, "ulimit -f 200\n" + fighter + "gallery other", 1,
         [](const fs::path&, const fs::path& out) {
             return std::vector<std::string>{"~1", WarningLine(messages::kDiskFull, out.string() + "/")};
         },
         [](const fs::path&, const fs::path& out) {
             EXPECT_EQ(HiddenFiles(out), 0u);
             ExpectOnlyWholeFiles(out);
         }},
        {"SIGINT with one worker", nothing, SignalAfterFirstFile(fighter + "gallery other", "INT"), 128 + SIGINT,
         noMessages, wholeAndRerun},
        {"SIGTERM with one worker", nothing, SignalAfterFirstFile(fighter + "gallery other", "TERM"), 128 + SIGTERM,
         noMessages, wholeAndRerun},
        {"SIGKILL with one worker", nothing, SignalAfterFirstFile(fighter + "gallery other", "KILL"), 128 + SIGKILL,
         noMessages, wholeAndRerun},
        {"SIGKILL soon after eight workers start", nothing,
         test::HeldFunction() + many + "gallery other & run=$!\nsleep 0.02\n" + HoldOrOutran() +
             "kill -KILL $run\nwait $run",
         128 + SIGKILL, noMessages, rerunLikeFresh},
        {"SIGKILL after the first file of eight workers", nothing, SignalAfterFirstFile(many + "gallery other", "KILL"),
         128 + SIGKILL, noMessages, rerunLikeFresh},
        // Late in the run: a larger set, so that the run surely outlives its 1,000th file.
        {"SIGKILL late in a run of eight workers", nothing,
         SignalAfterFiles(many + "fighter:0-9 gallery other", 1000, "KILL"), 128 + SIGKILL, noMessages,
         rerunOf("fighter:0-9 gallery other")},
        {"SIGINT with eight workers", nothing, SignalAfterFirstFile(many + "gallery other", "INT"), 128 + SIGINT,
         noMessages, rerunLikeFresh},
        {"hidden names of another pattern (.qcXXXXXXXX.tmp) fill the folder",
         [](const fs::path&, const fs::path& out) {
             for (unsigned n = 0; n < 64; ++n) {
                 char name[32];
                 std::snprintf(name, sizeof name, ".qc%08X.tmp", n);
                 test::WriteFileBytes(out / name, {});
             }
         },
         many + "gallery other", 0, noMessages,
         [sameAsOneWorker](const fs::path& game, const fs::path& out) {
             EXPECT_EQ(HiddenFiles(out), 64u) << "what was there before stays";
             sameAsOneWorker(game, out);
         }},
        {"two runs of eight workers into one folder", nothing,
         many + "gallery other & one=$!\n" + many + "gallery other & two=$!\nwait $one; a=$?\nwait $two; b=$?\n" +
             "exit $((a + b))",
         0, noMessages,
         [sameAsOneWorker](const fs::path& game, const fs::path& out) {
             EXPECT_EQ(HiddenFiles(out), 0u);
             sameAsOneWorker(game, out);
         }},
        {"two runs of eight workers with a catalogue into one folder", nothing,
         many + "--catalogue gallery other & one=$!\n" + many +
             "--catalogue gallery other & two=$!\nwait $one; a=$?\nwait $two; b=$?\nexit $((a + b))",
         0, noMessages,
         [sameAsOneWorker, fighter](const fs::path& game, const fs::path& out) {
             EXPECT_EQ(HiddenFiles(out), 0u);
             test::TempDir fresh;
             ASSERT_EQ(RunScript(game, fresh.path(), fighter + "--catalogue gallery other").status, 0);
             EXPECT_EQ(ReadText(out / "index.html"), ReadText(fresh.path() / "index.html"));
             fs::remove(out / "index.html");
             sameAsOneWorker(game, out);
         }},
        // Once every file has its name the run is making its page: an
        // interrupt then leaves the whole page or none, and no hidden file.
        {"SIGINT while the page is made", nothing,
         fighter + "--catalogue --out \"$OUT.all\" gallery other\nfiles=$(($(ls -A \"$OUT.all\" | wc -l) - 1))\n" +
             "rm -rf \"$OUT.all\"\n" + fighter + "--catalogue gallery other & run=$!\n" + WaitNearFiles("$files") +
             "while kill -STOP $run 2>/dev/null; do\n  [ \"$(ls -A \"$OUT\" | wc -l)\" -ge $files ] && break\n"
             "  kill -CONT $run\ndone\nkill -INT $run\nkill -CONT $run\nwait $run\nstatus=$?\n"
             "[ $status = 0 ] || [ $status = 130 ]",
         0, noMessages,
         [fighter](const fs::path& game, const fs::path& out) {
             EXPECT_EQ(HiddenFiles(out), 0u);
             EXPECT_FALSE(fs::exists(out / ".index.html.tmp"));
             if (!fs::exists(out / "index.html")) return;
             test::TempDir fresh;
             ASSERT_EQ(RunScript(game, fresh.path(), fighter + "--catalogue gallery other").status, 0);
             EXPECT_EQ(ReadText(out / "index.html"), ReadText(fresh.path() / "index.html"));
         }},
        {"a descriptor limit under eight workers", nothing, "ulimit -n 16\n" + many + "gallery other", 1, fewerWorkers,
         sameAsOneWorker},
        {"a limit of processes under eight workers", nothing,
         asLimitedUser + "ulimit -u 3\n$as " + many + "gallery other", 1, fewerWorkers, sameAsOneWorker},
        {"the output folder removed while eight workers write", nothing,
         fighter + "--out \"$OUT.all\" gallery other\nfiles=$(ls -A \"$OUT.all\" | wc -l)\nrm -rf \"$OUT.all\"\n" +
             test::HeldFunction() + many +
             "gallery other & run=$!\nuntil [ -n \"$(ls -A \"$OUT\")\" ] || ! kill -0 $run 2>/dev/null; do :; done\n" +
             // Held with files still to come, no thread of the run adds a
             // file while the folder goes, and the run must meet its loss.
             "held && [ \"$(ls -A \"$OUT\" | wc -l)\" -lt $files ] || " + test::OutranLines() +
             "\nrm -rf \"$OUT\"\nkill -CONT $run\nwait $run",
         1,
         [](const fs::path&, const fs::path& out) {
             return std::vector<std::string>{"~+", WarningLine(messages::kFileUnwritable, out.string() + "/")};
         },
         [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::exists(out)); }},
    };
    if (!kSanitized) {
        // Eight workers asked for where there is room for none beside the
        // run's own buffers: the run goes on alone and says so.
        cases.push_back({"an address space limit of 200 MB under eight workers", nothing,
                         "ulimit -v 200000\n" + many + "gallery other", 1, fewerWorkers, sameAsOneWorker});
        // The default count of workers keeps within the address space left.
        for (const char* kilobytes : {"400000", "1000000"}) {
            cases.push_back({"an address space limit", nothing,
                             std::string("ulimit -v ") + kilobytes + "\n" + unbounded + "gallery other", 0, noMessages,
                             sameAsOneWorker});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        test::TempDir out;
        fs::copy(Disc(), game.path(), fs::copy_options::recursive);
        c.prepare(game.path(), out.path());
        const Outcome outcome = RunUntilTheSignalMeetsTheRun(game.path(), out.path(), c.script,
                                                             [&] { c.prepare(game.path(), out.path()); });
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        const std::vector<std::string> expected = c.messages(game.path(), out.path());
        const std::vector<std::string> lines = Warnings(outcome.err);
        if (!expected.empty() && expected[0].rfind('~', 0) == 0) {
            // "~+": one line or more.
            if (expected[0] == "~+") {
                EXPECT_FALSE(lines.empty()) << outcome.err;
            } else {
                EXPECT_EQ(lines.size(), std::stoul(expected[0].substr(1))) << outcome.err;
            }
            for (const std::string& line : lines) EXPECT_EQ(line.rfind(expected[1], 0), 0u) << line;
        } else {
            EXPECT_EQ(lines, expected) << outcome.err;
        }
        c.check(game.path(), out.path());
    }
}

// ---- Every count of workers gives the one-worker result -----------------------

// What a run leaves and says, with the output folder's path made "OUT", so
// that runs into different folders compare.
struct RunResult {
    int status = -1;
    std::vector<std::string> messages;           // warning and error lines
    std::vector<std::string> listed;             // a listing's lines on standard output
    std::map<std::string, std::string> entries;  // each name below OUT: its bytes, or what it is
    friend bool operator==(const RunResult&, const RunResult&) = default;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

RunResult ResultOf(const Outcome& outcome, const fs::path& out) {
    RunResult result;
    result.status = outcome.status;
    for (const std::string& line : Warnings(outcome.err))
        result.messages.push_back(Replaced(line, out.string(), "OUT"));
    std::istringstream listed(outcome.out);
    for (std::string line; std::getline(listed, line);) result.listed.push_back(line);
    for (const auto& item : fs::recursive_directory_iterator(out)) {
        const std::string name = fs::relative(item.path(), out).string();
        const fs::file_status status = fs::symlink_status(item.path());
        if (fs::is_symlink(status)) {
            result.entries[name] = "symlink to " + fs::read_symlink(item.path()).string();
        } else if (fs::is_directory(status)) {
            result.entries[name] = "folder";
        } else if (fs::is_fifo(status)) {
            result.entries[name] = "pipe";
        } else {
            result.entries[name] = ReadText(item.path());
        }
    }
    return result;
}

// Runs `arguments` (a command, its options and jobs; the game and the output
// folder are added) with `workers` ("--jobs 1", "--jobs 8", or "" for the
// default), messages in English.
Outcome RunWith(const fs::path& game, const fs::path& out, const std::string& arguments, const std::string& workers) {
    const std::size_t command = arguments.find(' ');
    return test::RunCli(arguments.substr(0, command) + " -q --game " + Quoted(game / sample::kSampleExecutableName) +
                            " --out " + Quoted(out) + " " + workers + arguments.substr(command),
                        {.timeoutSeconds = 120});
}

// Each case runs with one worker, eight and the default count: the status,
// the messages, a listing's lines and every entry of the output folder, byte
// for byte, are those of one worker, and one worker's are as the case says.
TEST_F(Hostile, EveryCountOfWorkersGivesTheOneWorkerResult) {
    const bool root = geteuid() == 0;
    using Prepare = std::function<void(const fs::path& folder)>;
    struct Case {
        const char* what;
        std::vector<std::string> parts;  // the game files copied
        Prepare game;                    // changes the copy of the game once
        Prepare out;                     // prepares each output folder
        std::string arguments;
        int status;  // one worker's
        std::function<std::vector<std::string>(const fs::path& game)> messages;
        std::function<void(const RunResult& result)> check;  // on one worker's result
        bool tensOfThousands = false;                        // of files: run only in memory
    };
    const Prepare asIs = [](const fs::path&) {};
    const auto unwritable = [](const std::string& name) {
        return [name](const fs::path&) {
            return std::vector<std::string>{WarningLine(messages::kFileUnwritable, "OUT/" + name)};
        };
    };
    const auto folderAt = [](const std::string& name) {
        return [name](const fs::path& out) { fs::create_directory(out / name); };
    };
    const std::vector<std::string> sheets = {"DATA/OBJ/P00.GRC", "DATA/OBJ2/P00.GRC"};
    // The first sheet stops at its first frame: none of its frames, no atlas
    // or map of it, and the second sheet whole.
    const auto firstSheetStopped = [](const RunResult& result) {
        EXPECT_EQ(result.entries.count("P00_A001.BMP"), 0u);
        EXPECT_EQ(result.entries.count("P00_A.PNG"), 0u);
        EXPECT_EQ(result.entries.count("P00_B000.BMP"), 1u);
    };
    const auto pageWithoutTheRefused = [firstSheetStopped](const RunResult& result) {
        firstSheetStopped(result);
        ASSERT_EQ(result.entries.count("index.html"), 1u);
        EXPECT_EQ(result.entries.at("index.html").find("P00_A000.BMP"), std::string::npos);
    };
    const auto archive = [](const fs::path& game) { return game.string() + "/DATA/ZDX/QAR98BGM.AFS"; };
    const auto writeArchive = [](const fs::path& game) {
        test::WriteFileBytes(game / "DATA/ZDX/QAR98BGM.AFS", ArchiveOfOneStreamNamedByEveryRow());
    };
    // Seventeen walks of an archive that gives 4,096 files each: the
    // seventeenth passes the run's 65,536 files at its first file.
    std::string seventeenWalks;
    for (int walk = 0; walk < 17; ++walk) seventeenWalks += " voice";
    const auto limitOfFiles = [archive](const fs::path& game) {
        return std::vector<std::string>(17, WarningLine(messages::kFileUnreadable, archive(game)));
    };
    // What lies outside the output folder, under links of it.
    test::TempDir outside;
    const Bytes8 kept = {'k', 'e', 'p', 't'};
    test::WriteFileBytes(outside.path() / "linked", kept);
    const auto outsideKept = [&outside, kept](const RunResult& result) {
        EXPECT_EQ(test::ReadFileBytes(outside.path() / "linked"), kept);
        ASSERT_EQ(result.entries.count("index.html"), 1u);
        EXPECT_NE(result.entries.at("index.html").find("</html>"), std::string::npos);
    };
    const std::vector<Case> cases = {
        {".index.html.tmp a symbolic link", sheets, asIs,
         [&outside](const fs::path& out) { fs::create_symlink(outside.path() / "linked", out / ".index.html.tmp"); },
         "convert --catalogue fighter:0", 0, [](const fs::path&) { return std::vector<std::string>{}; }, outsideKept},
        {".index.html.tmp a second name of a file", sheets, asIs,
         // Both names on one file system: the other lies in a folder of its own.
         [kept](const fs::path& out) {
             fs::create_directory(out / "elsewhere");
             test::WriteFileBytes(out / "elsewhere" / "named twice", kept);
             fs::create_hard_link(out / "elsewhere" / "named twice", out / ".index.html.tmp");
         },
         "convert --catalogue fighter:0", 0, [](const fs::path&) { return std::vector<std::string>{}; },
         [](const RunResult& result) {
             EXPECT_EQ(result.entries.at("elsewhere/named twice"), "kept");
             EXPECT_NE(result.entries.at("index.html").find("</html>"), std::string::npos);
         }},
        // The page is refused where a frame would be (root may write any file).
        {"a read-only page", sheets, asIs,
         [](const fs::path& out) {
             test::WriteFileBytes(out / "index.html", {'o', 'l', 'd'});
             fs::permissions(out / "index.html", fs::perms::owner_read);
         },
         "convert --catalogue fighter:0", root ? 0 : 1,
         [root](const fs::path&) {
             return root ? std::vector<std::string>{}
                         : std::vector<std::string>{"qarconv: warning: cannot write the catalogue OUT/index.html"};
         },
         [root](const RunResult& result) {
             ASSERT_EQ(result.entries.count("index.html"), 1u);
             EXPECT_EQ(result.entries.at("index.html") == "old", !root);
         }},
        {"a folder under a frame's name", sheets, asIs, folderAt("P00_A000.BMP"),
         "convert --sheets --catalogue fighter:0", 1, unwritable("P00_A000.BMP"), pageWithoutTheRefused},
        {"a pipe under a frame's name", sheets, asIs,
         [](const fs::path& out) { ASSERT_EQ(mkfifo((out / "P00_A000.BMP").c_str(), 0644), 0); },
         "convert --sheets --catalogue fighter:0", 1, unwritable("P00_A000.BMP"), pageWithoutTheRefused},
        // Root may write any file: there the file is replaced, elsewhere refused.
        {"a read-only file under a frame's name", sheets, asIs,
         [](const fs::path& out) {
             test::WriteFileBytes(out / "P00_A000.BMP", {'o', 'l', 'd'});
             fs::permissions(out / "P00_A000.BMP", fs::perms::owner_read);
         },
         "convert --sheets fighter:0", root ? 0 : 1,
         [root, unwritable](const fs::path& game) {
             return root ? std::vector<std::string>{} : unwritable("P00_A000.BMP")(game);
         },
         [root, firstSheetStopped](const RunResult& result) {
             if (!root) firstSheetStopped(result);
         }},
        {"a folder under a map's name", sheets, asIs, folderAt("P00_A.json"), "convert --sheets fighter:0", 1,
         unwritable("P00_A.json"),
         [](const RunResult& result) {
             // The sheet's last frame is written all the same.
             char last[16];
             std::snprintf(
                 last, sizeof last, "P00_A%03X.BMP",
                 static_cast<unsigned>(sample::SampleFighterSheet(0, sample::kObjSheet).frames.back().number));
             EXPECT_EQ(result.entries.count(last), 1u) << last;
             EXPECT_EQ(result.entries.count("P00_B.json"), 1u);
         }},
        {"a frame's name and its map's refused", sheets, asIs,
         [](const fs::path& out) {
             fs::create_directory(out / "P00_A000.BMP");
             fs::create_directory(out / "P00_A.json");
         },
         "convert --sheets fighter:0", 1, unwritable("P00_A000.BMP"), firstSheetStopped},
        {"a folder under a WAV's name",
         {"DATA/ZDX/QAR98BGM.AFS"},
         asIs,
         folderAt("QAR9801_.WAV"),
         "convert voice",
         1,
         unwritable("QAR9801_.WAV"),
         [](const RunResult& result) {
             EXPECT_EQ(result.entries.size(), 2u);
             EXPECT_EQ(result.entries.count("QAR9800_.WAV"), 1u);
         }},
        // A valid header that tells 100,000 samples over one frame.
        {"a stream with too little data",
         {},
         [](const fs::path& game) {
             Bytes8 tooShort = sample::EncodeAdx(std::vector<std::int16_t>(32, 1000), 1, 22050);
             ByteWriter(tooShort, 0x0C).Be32(100'000);
             const Bytes8 whole = sample::EncodeAdx(std::vector<std::int16_t>(64, 1000), 1, 22050);
             test::WriteFileBytes(game / "DATA/ZDX/QAR98BGM.AFS",
                                  sample::WriteAfs(std::vector<Bytes8>{tooShort, whole}));
         },
         asIs,
         "convert voice",
         1,
         [archive](const fs::path& game) {
             return std::vector<std::string>{WarningLine(messages::kFileUnreadable, archive(game) + " (QAR9800_)")};
         },
         [](const RunResult& result) {
             EXPECT_EQ(result.entries.size(), 1u);
             EXPECT_EQ(result.entries.count("QAR9801_.WAV"), 1u);
         }},
        {"the run's limit of files",
         {},
         writeArchive,
         asIs,
         "convert" + seventeenWalks,
         1,
         limitOfFiles,
         [](const RunResult& result) { EXPECT_EQ(result.entries.size(), kMaxOutputFilesPerInput); },
         true},
        {"the run's limit of files with a catalogue",
         {},
         writeArchive,
         asIs,
         "convert --catalogue" + seventeenWalks,
         1,
         limitOfFiles,
         [](const RunResult& result) { EXPECT_EQ(result.entries.count("index.html"), 0u); },
         true},
        // Eighteen walks of an archive of one stream of 10^9 bytes as WAV
        // (its frames holes of a sparse file): the eighteenth passes 16 GiB.
        {"the run's limit of bytes listed",
         {},
         [](const fs::path& game) {
             constexpr std::uint32_t kSamples = 500'000'000;
             Bytes8 stream = sample::EncodeAdx(std::vector<std::int16_t>(32, 1000), 1, 22050);
             const std::size_t header = std::size_t{ReadBe16(stream, 2).value_or(0)} + 4;  // where the frames begin
             ByteWriter(stream, 0x0C).Be32(kSamples);
             const std::uint64_t entry = header + std::uint64_t{kSamples} / 32 * 18;
             Bytes8 archive(sample::kAfsAlignment, 0);
             ByteWriter(archive)
                 .Put(std::vector<std::uint8_t>{'A', 'F', 'S', 0})
                 .Le32(1)
                 .Le32(static_cast<std::uint32_t>(sample::kAfsAlignment))
                 .Le32(static_cast<std::uint32_t>(entry));
             archive.insert(archive.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(header));
             const fs::path file = game / "DATA/ZDX/QAR98BGM.AFS";
             test::WriteFileBytes(file, archive);
             fs::resize_file(file, sample::kAfsAlignment + entry);
         },
         asIs,
         "list" + seventeenWalks + " voice",
         1,
         [archive](const fs::path& game) {
             return std::vector<std::string>{WarningLine(messages::kFileUnreadable, archive(game))};
         },
         [](const RunResult& result) { EXPECT_EQ(result.listed.size(), 17u); }},
        {"the run's limit of files listed",
         {},
         writeArchive,
         asIs,
         "list" + seventeenWalks,
         1,
         limitOfFiles,
         [](const RunResult& result) {
             EXPECT_EQ(result.listed.size(), kMaxOutputFilesPerRun);
             EXPECT_TRUE(result.entries.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        CopyParts(game.path(), c.parts);
        c.game(game.path());
        RunResult one;
        for (const char* workers : {"--jobs 1", "--jobs 8", ""}) {
            SCOPED_TRACE(workers);
            // Tens of thousands of files are made and replaced far faster
            // in memory than on a disk, where this process may mount.
            Tmpfs memory("size=256m,nr_inodes=80000");
            test::TempDir disk;
            if (c.tensOfThousands && !memory.mounted()) {
                std::printf("skipped \"%s\": no tmpfs can be mounted here, and on a disk it takes minutes\n", c.what);
                break;
            }
            const fs::path out = memory.mounted() ? memory.path() : disk.path();
            c.out(out);
            const RunResult result = ResultOf(RunWith(game.path(), out, c.arguments, workers), out);
            if (std::string(workers) == "--jobs 1") {
                one = result;
                EXPECT_EQ(one.status, c.status);
                EXPECT_EQ(one.messages, c.messages(game.path()));
                c.check(one);
            } else {
                EXPECT_EQ(result.status, one.status);
                EXPECT_EQ(result.messages, one.messages);
                EXPECT_EQ(result.listed, one.listed);
                EXPECT_EQ(result.entries.size(), one.entries.size());
                EXPECT_TRUE(result.entries == one.entries);
            }
        }
    }
}

// Whether `text` is well-formed UTF-8 holding no control byte but its line ends.
bool SafeForATerminal(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
            ++i;
            continue;
        }
        // Two- to four-byte characters, none a C1 control.
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Names holding control bytes and bytes that are no UTF-8, from the disc (a
// BOOT2 name) and from the user (the output folder, a job): every message
// shows them escaped, and well-formed text as it is.
TEST_F(Hostile, NamesWithControlBytesAreEscapedInEveryMessage) {
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
        bool onTheDisc;  // also as a BOOT2 name (a line end would end the line)
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a line wiped and the cursor moved up", "A\x1b[2K\x1b[1AB", "A\\x1B[2K\\x1B[1AB", true},
        {"a bell and DEL", "A\x07\x7f" "B", "A\\x07\\x7FB", true},
        {"a tab, a carriage return and a line feed", "A\tB\rC\nD", "A\\x09B\\x0DC\\x0AD", false},
        {"a C1 control sequence introducer", "A\xc2\x9b" "2JB", "A\\xC2\\x9B2JB", true},
        {"bytes that are no UTF-8", "A\xff\x80\xc0\xaf\xed\xa0\x80" "B", "A\\xFF\\x80\\xC0\\xAF\\xED\\xA0\\x80B", true},
        {"well-formed text", "音声\xc2\xa0" "A", "音声\xc2\xa0" "A", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onTheDisc) {
            test::TempDir game;
            CopyParts(game.path(), {});
            std::ofstream(game.path() / "SYSTEM.CNF", std::ios::binary) << "BOOT2 = cdrom0:\\" << c.name << ";1\r\n";
            test::TempDir out;
            const Outcome outcome =
                test::RunShell("env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 '" QAR_CLI_PATH "' convert --game " +
                               Quoted(game.path()) + " --out " + Quoted(out.path()) + " fighter:0");
            EXPECT_EQ(outcome.status, 2) << outcome.err;
            EXPECT_TRUE(SafeForATerminal(outcome.err)) << outcome.err;
            EXPECT_NE(outcome.err.find(game.folder() + c.shown), std::string::npos) << outcome.err;
        }
        // From the user: an output folder below a file, and a job of that name.
        test::TempDir out;
        test::WriteFileBytes(out.path() / "file", {});
        const fs::path folder = out.path() / "file" / c.name;
        const Outcome refused = Convert(Disc(), folder, "fighter:0");
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_TRUE(SafeForATerminal(refused.err)) << refused.err;
        EXPECT_NE(refused.err.find((out.path() / "file").string() + "/" + c.shown), std::string::npos) << refused.err;
        const Outcome job = Convert(Disc(), out.path(), Quoted(c.name));
        EXPECT_EQ(job.status, 2) << job.err;
        EXPECT_TRUE(SafeForATerminal(job.err)) << job.err;
        EXPECT_NE(job.err.find(c.shown), std::string::npos) << job.err;
    }
}

// An exFAT file system of an image, through FUSE on a loop device: one
// without files that have no name, where every waiting file has a hidden
// name. Empty `reason` when it is mounted.
class ExfatMount {
public:
    ExfatMount() {
        if (!fs::exists("/dev/fuse")) {
            reason_ = "no /dev/fuse";
            return;
        }
        if (geteuid() != 0) {
            reason_ = "a loop device for the image needs root";
            return;
        }
        const fs::path image = dir_.path() / "exfat.img";
        mount_ = dir_.path() / "mount";
        fs::create_directory(mount_);
        const Outcome made = test::RunShell("truncate -s 512M " + Quoted(image) + " && mkfs.exfat " + Quoted(image) +
                                            " >/dev/null && losetup -f --show " + Quoted(image));
        if (made.status != 0 || made.out.empty()) {
            reason_ = "no exFAT image on a loop device: " + made.err;
            return;
        }
        loop_ = made.out.substr(0, made.out.find('\n'));
        const Outcome mounted = test::RunShell("mount.exfat-fuse " + Quoted(loop_) + " " + Quoted(mount_));
        if (mounted.status != 0) reason_ = "mount.exfat-fuse failed: " + mounted.err;
    }
    ~ExfatMount() {
        if (reason_.empty()) test::RunShell("umount " + Quoted(mount_));
        if (!loop_.empty()) test::RunShell("losetup -d " + Quoted(loop_));
    }
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;
    const std::string& reason() const { return reason_; }
    const fs::path& path() const { return mount_; }

private:
    test::TempDir dir_;
    fs::path mount_;
    std::string loop_;
    std::string reason_;
};

// A run of eight workers killed at three moments on exFAT leaves only whole
// files and few hidden ones, and the next run removes those (its own
// process gone) and writes what a fresh run writes; a live run's hidden
// files are left alone.
TEST_F(Hostile, AKilledRunOnExfatLeavesNothingAfterTheNextRun) {
    ExfatMount exfat;
    if (!exfat.reason().empty()) GTEST_SKIP() << "no exFAT mount here: " << exfat.reason();
    const std::string many = "\"$QARCONV\" convert -q --game \"$EXE\" --out \"$OUT\" --jobs 8 ";
    const std::string jobs = "fighter:0-5 gallery";
    test::TempDir fresh;
    ASSERT_EQ(RunScript(Disc(), fresh.path(), many + jobs).status, 0);
    struct Moment {
        const char* what;
        std::string script;
    };
    const std::vector<Moment> moments = {
        {"soon after the start", test::HeldFunction() + many + jobs + " & run=$!\nsleep 0.02\n" + HoldOrOutran() +
                                     "kill -KILL $run\nwait $run"},
        {"after the first file", SignalAfterFirstFile(many + jobs, "KILL")},
        {"late in the run", SignalAfterFiles(many + jobs, 600, "KILL")},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.what);
        const fs::path out = exfat.path() / "out";
        fs::remove_all(out);
        fs::create_directory(out);
        const Outcome killed = RunUntilTheSignalMeetsTheRun(Disc(), out, moment.script, [] {});
        EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.err;
        // What is held under hidden names stays few: those of the unit
        // being released (a fighter's ~140) and a few dozen beside them.
        EXPECT_LE(HiddenFiles(out), 300u);
        // A hidden name of a live process (this one) is not touched.
        char live[64];
        std::snprintf(live, sizeof live, ".qc%X-0000ABCD-0.tmp", static_cast<unsigned>(getpid()));
        test::WriteFileBytes(out / live, {});
        const Outcome again = RunScript(Disc(), out, many + jobs);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(HiddenFiles(out), 1u);
        fs::remove(out / live);
        ExpectOnlyWholeFiles(out);
        EXPECT_EQ(Names(out), Names(fresh.path()));
    }
}

// A symbolic link, a dangling one and a file of two names under output
// names: each is replaced by the new file, and nothing outside the output
// folder changes, with one worker as with several.
TEST_F(Hostile, LinksUnderOutputNamesAreReplacedNotWrittenThrough) {
    test::TempDir fresh;
    ASSERT_EQ(Convert(Disc(), fresh.path(), "fighter:0").status, 0);
    for (const char* jobs : {"--jobs 1 fighter:0", "--jobs 8 fighter:0"}) {
        SCOPED_TRACE(jobs);
        test::TempDir outside;
        test::TempDir out;
        const Bytes8 kept = {'k', 'e', 'p', 't'};
        test::WriteFileBytes(outside.path() / "linked", kept);
        test::WriteFileBytes(outside.path() / "named twice", kept);
        fs::create_symlink(outside.path() / "linked", out.path() / "P00_A000.BMP");
        fs::create_symlink(outside.path() / "dangling", out.path() / "P00_A001.BMP");
        fs::create_hard_link(outside.path() / "named twice", out.path() / "P00_A002.BMP");
        const Outcome outcome = Convert(Disc(), out.path(), jobs);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(Warnings(outcome.err).empty()) << outcome.err;
        EXPECT_EQ(test::ReadFileBytes(outside.path() / "linked"), kept);
        EXPECT_EQ(test::ReadFileBytes(outside.path() / "named twice"), kept);
        EXPECT_FALSE(fs::exists(outside.path() / "dangling"));
        for (const char* name : {"P00_A000.BMP", "P00_A001.BMP", "P00_A002.BMP"}) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out.path() / name))) << name;
            EXPECT_EQ(fs::hard_link_count(out.path() / name), 1u) << name;
            EXPECT_EQ(test::ReadFileBytes(out.path() / name), test::ReadFileBytes(fresh.path() / name)) << name;
        }
        EXPECT_EQ(Names(out.path()), Names(fresh.path()));
    }
}

}  // namespace
}  // namespace qar

#endif
