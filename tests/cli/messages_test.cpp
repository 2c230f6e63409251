// What the command line says, as a user reads it: every kind of message in
// Japanese under a Japanese locale, what was expected where a user most often
// goes wrong (a game path one level too deep, a file that is no game, a job
// or option misspelt), and the short forms of the options.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_folder.h"
#include "sampledisc/sample_fighters.h"
#include "tests/support/cli_run.h"
#include "tests/support/sample_suite.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;

using test::CliOutcome;
using test::Quoted;
using test::RunCli;

constexpr char kJapanese[] = "LANG=ja_JP.UTF-8";
constexpr char kTryHelpJapanese[] = "詳しくは 'qarconv --help' を見てください。\n";
constexpr char kTryHelpEnglish[] = "Try 'qarconv --help' for more information.\n";

// Whether `text` is `pattern`, where each '#' of the pattern stands for a
// figure ("12", "0.5") and everything else for itself.
bool Matches(std::string_view text, std::string_view pattern) {
    std::size_t t = 0;
    for (const char p : pattern) {
        if (p != '#') {
            if (t >= text.size() || text[t] != p) return false;
            ++t;
            continue;
        }
        const std::size_t start = t;
        while (t < text.size() && ((text[t] >= '0' && text[t] <= '9') || (t > start && text[t] == '.'))) ++t;
        if (t == start) return false;
    }
    return t == text.size();
}

// The options and jobs a text names as words of their own: a word begins
// with "-" and a letter, or is "fighter:N" or "fighter:N-M", after a space, a
// bracket, a bar, a parenthesis or a comma ("sample-disc" and "8-bit" are none).
std::vector<std::string> OptionsAndJobs(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = i == 0 || std::string_view(" \n[|(,").find(text[i - 1]) != std::string_view::npos;
        if (!starts) continue;
        std::size_t end = i;
        if (text.compare(i, 9, "fighter:N") == 0) {
            end = i + (text.compare(i, 11, "fighter:N-M") == 0 ? 11 : 9);
        } else if (text[i] == '-') {
            std::size_t letter = i + 1 < text.size() && text[i + 1] == '-' ? i + 2 : i + 1;
            if (letter >= text.size() || text[letter] < 'a' || text[letter] > 'z') continue;
            end = letter;
            while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
        }
        if (end > i) found.push_back(text.substr(i, end - i));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Whether a line holds five words of ASCII letters in a row: English prose.
bool HoldsEnglishProse(const std::string& line) {
    int run = 0;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const bool letters = std::all_of(word.begin(), word.end(),
                                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
        run = letters ? run + 1 : 0;
        if (run == 5) return true;
    }
    return false;
}

class CliMessages : public test::SampleFightersSuite {
protected:
    static std::string Game() { return Quoted(Disc() / sample::kSampleExecutableName); }
    // A game folder holding only the named files of the sample disc.
    static void CopyParts(const fs::path& to, const std::vector<std::string>& parts) {
        for (const std::string& part : parts) {
            fs::create_directories((to / part).parent_path());
            fs::copy_file(Disc() / part, to / part);
        }
    }
};

// Each kind of message under a Japanese locale: the whole of standard error
// matched, with the paths of the case and the figures of a summary left to
// the pattern.
TEST_F(CliMessages, EveryKindSpeaksJapaneseUnderAJapaneseLocale) {
    test::TempDir work;
    const fs::path shortExe = work.path() / "short" / "DVKT_418.06";
    fs::create_directories(shortExe.parent_path());
    test::WriteFileBytes(shortExe, std::vector<std::uint8_t>(kGameExecutableSize - 1));
    test::WriteFileBytes(work.path() / "plain-file", {1});
    const fs::path missingSheet = work.path() / "missing-sheet";
    CopyParts(missingSheet, {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL", "DATA/OBJ2/P00.GRC"});
    // A DEF.PAL shorter than its area is converted all the same, with a note.
    const fs::path shortPalette = work.path() / "short-palette";
    CopyParts(shortPalette, {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL", "DATA/OBJ/P03.GRC",
                             "DATA/OBJ2/P03.GRC"});
    fs::resize_file(shortPalette / "DATA/DEF.PAL", 100);
    const std::string out = " -o " + Quoted(work.path() / "out");

    struct Case {
        const char* kind;
        std::string arguments;
        std::string expected;  // the whole of standard error, '#' for a figure (Matches)
        int status;
    };
    const std::string w = work.folder();
    const std::vector<Case> cases = {
        {"usage error", "convert --game x --frobnicate fighter:0",
         "qarconv: エラー: 不明なオプションです: '--frobnicate'\n" + std::string(kTryHelpJapanese), 2},
        {"usage error of a value", "convert --game x -j 0 fighter:0",
         "qarconv: エラー: --jobs にはワーカーの数を 1 から 256 までで指定してください ('0' は使えません)\n" +
             std::string(kTryHelpJapanese),
         2},
        {"usage error of a job", "convert --game x fighter:48",
         "qarconv: エラー: ジョブが正しくありません: 'fighter:48': ジョブは fighter:N, fighter:N-M, fighters, "
         "gallery, other, voice, all, sounds です (N と M は 0 から 47、N <= M)\n" +
             std::string(kTryHelpJapanese),
         2},
        {"refused game", "convert --game " + Quoted(shortExe) + " fighter:0",
         "qarconv: エラー: バージョンが違います: " + w + "short/DVKT_418.06\n", 2},
        {"unreadable game, its separator mended", "convert --game " + Quoted(work.path() / "absent") + " fighter:0",
         "qarconv: エラー: ファイルが読めません: " + w + "absent\n", 2},
        {"refused output folder",
         "convert --game " + Game() + " -o " + Quoted(work.path() / "plain-file") + " fighter:0",
         "qarconv: エラー: 出力先フォルダを作れません: " + w + "plain-file\n", 2},
        {"warning and summary",
         "convert --game " + Quoted(missingSheet / sample::kSampleExecutableName) + out + " fighter:0",
         "qarconv: 警告: ファイルが見つかりません: " + w + "missing-sheet/DATA/OBJ/P00.GRC\n" +
             "fighter:0 (0001/0002) " + w + "missing-sheet/DATA/OBJ2/P00.GRC\n" +
             "qarconv: # 個のファイルを書きました (# MB)、警告 1 件、# 秒\n",
         1},
        {"quiet: no note, no summary",
         "convert -q --game " + Quoted(shortPalette / sample::kSampleExecutableName) + out + " fighter:3", "", 0},
        {"note and summary, not quiet",
         "convert --game " + Quoted(shortPalette / sample::kSampleExecutableName) + out + " fighter:3",
         "qarconv: 備考: パレットファイルが領域より短いです: " + w + "short-palette/DATA/DEF.PAL\n" +
             "fighter:3 (0000/0002) " + w + "short-palette/DATA/OBJ/P03.GRC\n" + "fighter:3 (0001/0002) " + w +
             "short-palette/DATA/OBJ2/P03.GRC\n" +
             "qarconv: # 個のファイルを書きました (# MB)、警告 0 件、備考 1 件、# 秒\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const CliOutcome outcome = RunCli(c.arguments, {.folder = work.path(), .locale = kJapanese});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(Matches(outcome.err, c.expected)) << outcome.err;
    }
}

// --help in Japanese tells the same options and jobs as in English, and no
// paragraph of it is left in English.
TEST_F(CliMessages, HelpIsJapaneseUnderAJapaneseLocale) {
    const CliOutcome english = RunCli("--help");
    const CliOutcome japanese = RunCli("--help", {.locale = kJapanese});
    EXPECT_EQ(japanese.status, 0);
    EXPECT_EQ(japanese.out.rfind("使い方:\n  qarconv convert --game PATH", 0), 0u) << japanese.out;
    EXPECT_EQ(OptionsAndJobs(japanese.out), OptionsAndJobs(english.out));
    // Every line that wraps English prose (four words of letters in a row)
    // stands in the English help: the examples and sample lines, nothing else.
    std::istringstream lines(japanese.out);
    for (std::string line; std::getline(lines, line);) {
        if (HoldsEnglishProse(line) && line.rfind("  qarconv ", 0) != 0) ADD_FAILURE() << line;
    }
    // Both fit a terminal of 80 columns, where a Japanese character takes two.
    for (const std::string& help : {english.out, japanese.out}) {
        std::istringstream rows(help);
        for (std::string row; std::getline(rows, row);) {
            std::size_t columns = 0;
            for (const char c : row) {
                const auto byte = static_cast<unsigned char>(c);
                if ((byte & 0xC0) != 0x80) columns += byte < 0x80 ? 1 : 2;
            }
            EXPECT_LE(columns, 80u) << row;
        }
    }
}

// A job, option or command close to a known one is answered with it; one
// that is close to none is answered with the list of jobs.
TEST_F(CliMessages, NearMissesAreAnsweredWithWhatWasMeant) {
    struct Case {
        std::string arguments;
        std::string expected;  // the first line of standard error
    };
    const std::string game = "convert --game " + Game() + " ";
    const std::vector<Case> cases = {
        {game + "fighter3", "qarconv: error: unknown job 'fighter3': did you mean fighter:3?"},
        {game + "figther:1-3", "qarconv: error: unknown job 'figther:1-3': did you mean fighter:1-3?"},
        {game + "fighters:12", "qarconv: error: unknown job 'fighters:12': did you mean fighter:12?"},
        {game + "galery", "qarconv: error: unknown job 'galery': did you mean gallery?"},
        {game + "Voice", "qarconv: error: unknown job 'Voice': did you mean voice?"},
        {game + "--formt png fighter:0", "qarconv: error: unknown option '--formt': did you mean --format?"},
        {game + "--catalog fighter:0", "qarconv: error: unknown option '--catalog': did you mean --catalogue?"},
        {game + "--output=x fighter:0", "qarconv: error: unknown option '--output=x': did you mean --out?"},
        {"convrt --game x all", "qarconv: error: unknown command 'convrt': did you mean convert?"},
        {game + "dancers",
         "qarconv: error: unknown job 'dancers': jobs are fighter:N, fighter:N-M, fighters, gallery, other, voice, "
         "all, sounds (N and M from 0 to 47, N <= M)"},
        {game + "--colour 000000 fighter:0", "qarconv: error: unknown option '--colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliOutcome outcome = RunCli(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.expected + "\n" + kTryHelpEnglish);
    }
    const CliOutcome japanese = RunCli(game + "fighter3", {.locale = kJapanese});
    EXPECT_EQ(japanese.err, "qarconv: エラー: 不明なジョブです: 'fighter3' (fighter:3 のことですか?)\n" +
                                std::string(kTryHelpJapanese));
}

// -o, -j and -f do what --out, --jobs and --format do, with the value apart
// or attached.
TEST_F(CliMessages, ShortFormsActAsTheLongOnes) {
    test::TempDir work;
    const CliOutcome longForms =
        RunCli("convert -q --game " + Game() + " --out long --jobs 2 --format png fighter:3", {.folder = work.path()});
    ASSERT_EQ(longForms.status, 0) << longForms.err;
    const test::Tree expected = test::TreeBelow(work.path() / "long");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(expected.count("P03_A000.PNG")) << "PNG files, as --format png writes";
    for (const std::string forms : {"-o short -j 2 -f png", "-oshort -j2 -fpng"}) {
        SCOPED_TRACE(forms);
        fs::remove_all(work.path() / "short");
        const CliOutcome outcome =
            RunCli("convert -q --game " + Game() + " " + forms + " fighter:3", {.folder = work.path()});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(test::TreeBelow(work.path() / "short"), expected);
    }
    // A short form's value is checked as the long form's is.
    EXPECT_EQ(RunCli("convert --game " + Game() + " -f gif fighter:3").err,
              "qarconv: error: --format takes bmp or png, not 'gif'\n" + std::string(kTryHelpEnglish));
    EXPECT_EQ(RunCli("convert --game " + Game() + " fighter:3 -j").err,
              "qarconv: error: --jobs needs a value\n" + std::string(kTryHelpEnglish));
}

// Where the path given as the game is no game, the refusal says what a game
// is: a folder one level too deep, a folder of anything else, a file that is
// neither the executable nor an ISO 9660 image, a raw image of a whole disc.
TEST_F(CliMessages, AGamePathThatIsNoGameSaysWhatWasExpected) {
    test::TempDir work;
    test::WriteFileBytes(work.path() / "notes.txt", {'h', 'i', '\n'});
    // A raw image: genisoimage's ISO of a small tree, each 2,048-byte sector
    // put into a 2,352-byte mode 1 sector after its sync pattern and header.
    fs::create_directories(work.path() / "tree");
    test::WriteFileBytes(work.path() / "tree" / "A.TXT", {'a'});
    const CliOutcome made = test::RunShell("genisoimage -quiet -o " + Quoted(work.path() / "tree.iso") + " " +
                                           Quoted(work.path() / "tree"));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::uint8_t> iso = test::ReadFileBytes(work.path() / "tree.iso");
    ASSERT_EQ(iso.size() % 2048, 0u);
    std::vector<std::uint8_t> raw;
    for (std::size_t sector = 0; sector < iso.size() / 2048; ++sector) {
        const std::uint8_t header[16] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0, 1};
        raw.insert(raw.end(), header, header + 16);
        raw.insert(raw.end(), iso.begin() + static_cast<std::ptrdiff_t>(sector * 2048),
                   iso.begin() + static_cast<std::ptrdiff_t>((sector + 1) * 2048));
        raw.resize(raw.size() + 288);  // error detection and correction, not looked at
    }
    test::WriteFileBytes(work.path() / "disc.bin", raw);

    struct Case {
        fs::path game;
        std::string english;
        std::string japanese;
    };
    const std::vector<Case> cases = {
        {Disc() / "DATA", "this is the game's DATA folder: give the folder above it, which holds DVKT_418.06 and DATA",
         "ゲームの DATA フォルダです。その一つ上のフォルダを指定してください"},
        {Disc() / "DATA" / "OBJ",
         "no game in this folder: a game folder holds DVKT_418.06 (or the SYSTEM.CNF that names it), DATA/DEF.PAL "
         "and DATA/FRONT.PAL",
         "このフォルダにはゲームがありません。ゲームフォルダには DVKT_418.06 (またはそれを指す SYSTEM.CNF) と "
         "DATA/DEF.PAL、DATA/FRONT.PAL が要ります"},
        {work.path() / "notes.txt", "neither the game executable (5,485,144 bytes) nor an ISO 9660 disc image",
         "ゲームの実行ファイル (5,485,144 バイト) でも ISO 9660 のディスクイメージでもありません"},
        {work.path() / "disc.bin",
         "a raw disc image of 2,352-byte sectors, not an ISO 9660 image: make it an ISO image of 2,048-byte sectors "
         "first",
         "2,352 バイトのセクタの生のディスクイメージです。2,048 バイトのセクタの ISO イメージにしてから指定して"
         "ください"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.string());
        const CliOutcome english = RunCli("convert --game " + Quoted(c.game) + " fighter:0");
        EXPECT_EQ(english.status, 2);
        EXPECT_EQ(english.err, "qarconv: error: " + c.english + ": " + c.game.string() + "\n");
        const CliOutcome japanese = RunCli("convert --game " + Quoted(c.game) + " fighter:0", {.locale = kJapanese});
        EXPECT_EQ(japanese.err, "qarconv: エラー: " + c.japanese + ": " + c.game.string() + "\n");
    }
    // A path that does not exist is still a file that cannot be read.
    EXPECT_EQ(RunCli("convert --game " + Quoted(work.path() / "absent") + " fighter:0").err,
              "qarconv: error: cannot read the file: " + (work.path() / "absent").string() + "\n");
}

}  // namespace
}  // namespace qar

#endif  // _WIN32
