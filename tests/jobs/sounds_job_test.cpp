// The sounds job: the names it gives (the sanitising rule as a table), the
// name directory and its refusals, the scan's refusals, and the sample
// disc's folder of sounds converted as the voice job converts each stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/afs_archive.h"
#include "engine/byte_writer.h"
#include "engine/game_folder.h"
#include "engine/messages.h"
#include "jobs/jobs.h"
#include "jobs/sound_names.h"
#include "output/destination.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/afs_writer.h"
#include "sampledisc/sample_sounds.h"
#include "sampledisc/sample_voice.h"
#include "tests/audio/audio_support.h"
#include "tests/support/sample_cache.h"

#ifndef _WIN32
#include "tests/support/cli_run.h"
#endif

namespace qar {
namespace {

namespace fs = std::filesystem;
using sample::ByteVector;

// Covers the whole chain from the bytes of a disc name to a file name that both Windows and other
// systems accept.
TEST(SoundNames, TheRuleAsATable) {
    struct Case {
        std::string_view disc;
        std::string_view written;
    };
    // Replacement is byte for byte, so two Shift-JIS characters of two bytes give four
    // underscores. The cut to 32 comes with the rule for the end: a '.' in place 32 still becomes
    // '_' and the length stays 32. For a device name the underscore goes before the extension, as
    // in AUX_.1.
    const Case cases[] = {
        {"WIN", "WIN"},
        {"win", "WIN"},  // upper case, as the game's own names
        {"a/b\\c:d*e?f\"g<h>i|j", "A_B_C_D_E_F_G_H_I_J"},
        {std::string_view("ta\x01\x1F\x7F", 5), "TA___"},  // control characters and DEL
        {"\x82\xa0\x82\xa2", "____"},                      // Shift-JIS bytes
        {"..", "__"},                                      // neither "." nor ".." nor hidden
        {".HIDDEN", "_HIDDEN"},
        {"END.", "END_"},  // Windows drops a '.' or ' ' at the end
        {"END ", "END_"},
        {"CON", "CON_"},  // Windows devices, with any extension
        {"con", "CON_"},
        {"AUX.1", "AUX_.1"},
        {"COM7", "COM7_"},
        {"LPT0", "LPT0_"},
        {"CONOUT$", "CONOUT$_"},
        {"COM", "COM"},  // not devices
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"0123456789ABCDEF0123456789ABCDEFXYZ", "0123456789ABCDEF0123456789ABCDEF"},  // 32 at most
        {"0123456789ABCDEF0123456789ABCDE.", "0123456789ABCDEF0123456789ABCDE_"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SanitisedName(c.disc), c.written) << "from '" << c.disc << "'";
    }
    // Behind a prefix of its own a device name is harmless.
    EXPECT_EQ(SanitisedPart("con"), "CON");
    // The stem ends at the last dot, so A.B.ADX keeps its first one. A dot at the very start does
    // not begin an extension, and the name is then kept whole.
    EXPECT_EQ(StemOf("WIN.ADX"), "WIN");
    EXPECT_EQ(StemOf("A.B.ADX"), "A.B");
    EXPECT_EQ(StemOf(".ADX"), ".ADX");
    EXPECT_EQ(StemOf("NOEXT"), "NOEXT");
}

// An archive of `entries` streams with a name directory that the table's
// last pair points at, as sample::WriteNamedAfs writes it.
struct NamedArchive {
    // The table is read from these bytes and does not follow later changes to them. Whoever alters
    // the bytes has to read the table again.
    ByteVector bytes;
    AfsTable table;
};

NamedArchive Named(const std::vector<std::string>& names) {
    std::vector<ByteVector> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index goes in as the voice, so that the entries are told apart by their sound as
        // well as by their place.
        entries.push_back(
            sample::EncodeAdx(sample::SpokenSignal(22050, 200, static_cast<std::uint32_t>(i), 9000), 1, 22050));
    }
    NamedArchive archive{sample::WriteNamedAfs(entries, names), {}};
    // Read in a second step, because the table is taken from the finished bytes that the archive
    // already holds.
    archive.table = ReadAfsTable(archive.bytes, names.size());
    return archive;
}

AfsNames NamesOf(const NamedArchive& archive, std::vector<std::string>& names) {
    // The tests use one vector again and again; names of an earlier call must not pass for those
    // of this one.
    names.clear();
    // Judges the place of the directory from the table and the file size alone, before any record
    // is read. Returning here on anything but Valid also keeps an offset beyond the file away from
    // subspan.
    const AfsNames place = PlaceOfNames(archive.table, archive.bytes.size());
    if (place != AfsNames::Valid) return place;
    // The view runs from the directory's start to the end of the file; it is not cut to the size
    // that the pair states.
    const Bytes records = Bytes(archive.bytes).subspan(archive.table.names.offset);
    return ReadAfsNames(archive.table, records, names);
}

TEST(AfsNameDirectory, GivesEachEntryItsNameOrIsIgnoredWhenItLies) {
    // The second name has exactly 32 characters and fills the name field of its record, leaving no
    // room for a closing zero. The third holds a '?', which has to come back unchanged: names are
    // sanitised later, not while they are read.
    const NamedArchive good = Named({"A.ADX", "THIRTY_TWO_CHARACTERS_EXACTLY.AD", "x?.adx"});
    std::vector<std::string> names;
    ASSERT_EQ(NamesOf(good, names), AfsNames::Valid);
    EXPECT_EQ(names, (std::vector<std::string>{"A.ADX", "THIRTY_TWO_CHARACTERS_EXACTLY.AD", "x?.adx"}));

    // The last eight bytes of a table for three entries: the directory's offset at pair and its
    // size at pair + 4.
    const std::size_t pair = AfsTableBytes(3) - 8;
    struct Case {
        const char* what;
        // A plain function pointer, which lambdas convert to only without captures. That is why
        // the position of the pair is handed in as an argument.
        void (*alter)(NamedArchive& archive, std::size_t pair);
        AfsNames expected;
    };
    // Each case damages one thing in an otherwise good archive, so the result can be put down to
    // that one change. Only a size of 0 counts as having no directory; the other cases have one
    // that is refused.
    const Case cases[] = {
        {"an empty pair", [](NamedArchive& a, std::size_t p) { ByteWriter(a.bytes, p + 4).Le32(0); }, AfsNames::Absent},
        {"a directory past the file's end",
         [](NamedArchive& a, std::size_t p) {
             // An offset equal to the file size is the first one outside the file.
             ByteWriter(a.bytes, p).Le32(static_cast<std::uint32_t>(a.bytes.size()));
         },
         AfsNames::Ignored},
        {"a size that runs past the file",
         [](NamedArchive& a, std::size_t p) { ByteWriter(a.bytes, p + 4).Le32(0x10000000); }, AfsNames::Ignored},
        {"a directory over an entry's data",
         [](NamedArchive& a, std::size_t p) { ByteWriter(a.bytes, p).Le32(ReadLe32(a.bytes, 8).value_or(0)); },
         AfsNames::Ignored},
        {"a directory over the table", [](NamedArchive& a, std::size_t p) { ByteWriter(a.bytes, p).Le32(8); },
         AfsNames::Ignored},
        {"too small for a record an entry",
         [](NamedArchive& a, std::size_t p) { ByteWriter(a.bytes, p + 4).Le32(0x30 * 2); }, AfsNames::Ignored},
        {"a record of another size than its entry",
         [](NamedArchive& a, std::size_t p) {
             // The pair tells where the directory begins. Records are 0x30 bytes long with the
             // size at 0x2C, so this reaches the size of entry 1. Its true size stands in the
             // table at 8 + 8 + 4 = 20, and one more than that makes the two disagree.
             const std::uint32_t directory = ReadLe32(a.bytes, p).value_or(0);
             ByteWriter(a.bytes, directory + 0x30 + 0x2C).Le32(ReadLe32(a.bytes, 8 + 8 + 4).value_or(0) + 1);
         },
         AfsNames::Ignored},
        {"a record without a name",
         [](NamedArchive& a, std::size_t p) { a.bytes[ReadLe32(a.bytes, p).value_or(0) + 2 * 0x30] = 0; },
         AfsNames::Ignored},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        NamedArchive archive = good;
        c.alter(archive, pair);
        // The copied table still describes the undamaged bytes, so a changed pair would go
        // unnoticed without this.
        archive.table = ReadAfsTable(archive.bytes, 3);
        EXPECT_EQ(NamesOf(archive, names), c.expected) << c.what;
        // A refusal leaves no partial list. In the last case the records of entries 0 and 1 are
        // good and only the third has no name, yet none of the names may remain.
        EXPECT_TRUE(names.empty()) << c.what;
    }
}

// A game of nothing but the voice archive and `files`, opened on `context`
// with the sounds job in hand.
void OpenGameWith(test::TestContext& context, const fs::path& game,
                  const std::vector<std::pair<std::string, ByteVector>>& files) {
    const fs::path exe = test::VoiceOnlyGame(game, sample::SampleVoiceArchive());
    for (const auto& [path, bytes] : files) {
        // The paths may lie several folders deep, and writing a file does not by itself create the
        // folders above it.
        fs::create_directories((game / path).parent_path());
        test::WriteFileBytes(game / path, bytes);
    }
    // An ASSERT returns from the function it stands in, which is why this helper returns void.
    ASSERT_EQ(OpenGameFolder(*context, exe.string().c_str()), 0);
    // Cleared so that a test can compare the notes exactly with those of its own job.
    context.recorder().notes.clear();  // of the empty palette files
    context->Job.ConvertCommand = JobCommand::Sounds;
}

// A game file's path as the job names it in a warning.
std::string GamePath(test::TestContext& context, const std::string& path) {
    // make_preferred turns the '/' of the literals into the separator of the system, as the paths
    // in the warnings have it on Windows.
    return std::string(context->Settings.GameRoot) + platform::kSeparator + fs::path(path).make_preferred().string();
}

// One channel at 22050 Hz. Sounds are stored in frames of 32 samples, so a decoded stream can be
// longer than asked for: 700 samples come back as 704.
ByteVector Stream(std::uint32_t samples, std::uint32_t voice = 0) {
    return sample::EncodeAdx(sample::SpokenSignal(22050, samples, voice, 12000), 1, 22050);
}

TEST(SoundsScan, TakesArchivesAndStreamsAndRefusesWhatIsNeither) {
    test::TestContext context;
    test::TempDir game;
    ByteVector ahx = Stream(100);
    ahx[0x04] = 0x10;  // an encoding not decoded
    ByteVector unsigned_ = Stream(100);
    // Spoils the first character of the signature in the header. The file then no longer counts as
    // a stream and is passed over without a warning.
    unsigned_[sample::kAdxDefaultSignatureOffset - 2] = '[';
    ByteVector tooLong = sample::WriteAfs(std::vector<ByteVector>(3, Stream(64)));
    ByteWriter(tooLong, 4).Le32(0x00FFFFFF);  // a table larger than the file: no archive
    ByteVector crowded(8 + 2047 * 8 + 8, 0);  // a table that fits, of more entries than are held
    // Four characters are copied, so the zero that ends the literal becomes part of the archive's
    // mark.
    std::copy_n("AFS", 4, crowded.begin());
    ByteWriter(crowded, 4).Le32(2047);
    // The same stream goes to two depths. D1 to D7 and the file name make eight components and are
    // taken; with D8 it is nine, and that file is left out.
    ByteVector deep = Stream(64);
    ByteVector plain = Stream(300, 3);
    OpenGameWith(context, game.path(),
                 {
                     {"DATA/A/AHX.ADX", ahx},
                     {"DATA/A/CROWDED.AFS", crowded},
                     {"DATA/A/MARK.BIN", ByteVector{0x80}},
                     {"DATA/A/PLAIN.BIN", plain},  // a stream is known by its header, not its name
                     {"DATA/A/TOOLONG.AFS", tooLong},
                     {"DATA/A/UNSIGNED.ADX", unsigned_},
                     {"DATA/A/EMPTY.ADX", ByteVector{}},
                     // Eight components are the most a game path has.
                     {"D1/D2/D3/D4/D5/D6/D7/DEEP.ADX", deep},
                     {"D1/D2/D3/D4/D5/D6/D7/D8/DEEPER.ADX", deep},
                 });
    RunJobOnThisThread(*context);
    // Just two of the files give a sound. The voice archive that the game also holds is not
    // converted by this job, and the empty and one-byte files are passed over without a message.
    EXPECT_EQ(test::FileNames(context.out()), (std::vector<std::string>{"DEEP.WAV", "PLAIN.WAV"}));
    const std::string unreadable = messages::kFileUnreadable;
    // The archive whose table is not held is told by the scan; the stream
    // of an encoding not decoded, with its name, when its turn comes.
    EXPECT_EQ(context.recorder().warnings,
              (std::vector<test::Warning>{{unreadable, GamePath(context, "DATA/A/CROWDED.AFS")},
                                          {unreadable, GamePath(context, "DATA/A/AHX.ADX") + " (AHX)"}}));
    EXPECT_EQ(context.recorder().notes, std::vector<test::Warning>{});
}

TEST(SoundsScan, ADirectoryThatLiesIsIgnoredWithANote) {
    test::TestContext context;
    test::TempDir game;
    const std::vector<ByteVector> entries = {Stream(64, 1), Stream(96, 2)};
    ByteVector overlapping = sample::WriteNamedAfs(entries, std::vector<std::string>{"ONE.ADX", "TWO.ADX"});
    // The directory's pair moved onto the second entry's data.
    ByteWriter(overlapping, AfsTableBytes(2) - 8).Le32(ReadLe32(overlapping, 8 + 8).value_or(0));
    OpenGameWith(context, game.path(),
                 {{"SE/GOOD.AFS", sample::WriteNamedAfs(entries, std::vector<std::string>{"ONE.ADX", "TWO.ADX"})},
                  {"SE/LIES.AFS", overlapping}});
    RunJobOnThisThread(*context);
    // A named entry is called after its archive and its own stem. Without a usable directory the
    // entry number in three digits takes the stem's place, so no sound is lost.
    EXPECT_EQ(test::FileNames(context.out()),
              (std::vector<std::string>{"GOOD_ONE.WAV", "GOOD_TWO.WAV", "LIES_000.WAV", "LIES_001.WAV"}));
    // Asserted, because the next check reads the first note.
    ASSERT_EQ(context.recorder().notes.size(), 1u) << testing::PrintToString(context.recorder().notes);
    EXPECT_EQ(context.recorder().notes[0],
              (test::Warning{messages::kNoteNamesIgnored, GamePath(context, "SE/LIES.AFS")}));
    // The sounds were all written, so a directory that is ignored is worth a note but no warning.
    EXPECT_TRUE(context.recorder().warnings.empty());
}

TEST(SoundsScan, AnArchiveCutShortGivesWhatArrivedAndOneWarning) {
    test::TestContext context;
    test::TempDir game;
    ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{Stream(64, 1), Stream(4000, 2)});
    // Bytes 16 to 19 hold the offset of entry 1. Keeping 100 bytes from there leaves entry 0 whole
    // and entry 1 with only the start of its data.
    archive.resize(ReadLe32(archive, 8 + 8).value_or(0) + 100);
    OpenGameWith(context, game.path(), {{"SE/CUT.AFS", archive}});
    RunJobOnThisThread(*context);
    // The entry that was cut leaves no file at all, not a shorter one.
    EXPECT_EQ(test::FileNames(context.out()), (std::vector<std::string>{"CUT_000.WAV"}));
    EXPECT_EQ(context.recorder().warnings,
              (std::vector<test::Warning>{{messages::kFileUnreadable, GamePath(context, "SE/CUT.AFS")}}));
}

#ifndef _WIN32

// Every WAV of the sample disc's sounds, with the layout's names, is the
// file the voice walk writes from the same stream: the predictor, the loop
// and the pieces are the voice job's.
void ExpectSampleSounds(const fs::path& out, bool tree) {
    std::vector<std::string> expected;
    for (const sample::SampleSound& sound : sample::SampleSounds()) {
        const std::string name = tree ? sound.treePath : sound.flatName;
        expected.push_back(name);
        test::TestContext voice;
        // A context of its own for each sound gives it an empty folder. As the only entry of its
        // archive the stream is always written as QAR9800_.WAV, which then serves as the
        // reference.
        ASSERT_EQ(test::WalkArchive(voice, sample::WriteAfs(std::vector<ByteVector>{sound.adx})), Fault::None);
        EXPECT_EQ(test::ReadFileBytes(out / name), test::ReadFileBytes(voice.out() / "QAR9800_.WAV")) << name;
        const test::WavFile wav = test::ReadWav(out / name);
        EXPECT_EQ(wav.sampleRate, sound.sampleRate) << name;
        // A loop adds one chunk to the two that a plain WAV has.
        EXPECT_EQ(wav.chunks.size(), sound.loop ? 3u : 2u) << name;
        // ADX loses some detail, so the decoded samples are held against the source by their
        // signal-to-noise ratio in decibels and not for equality.
        EXPECT_GE(test::SnrDb(sound.pcm, wav.samples, sound.pcm.size()), 15.0) << name;
    }
    std::sort(expected.begin(), expected.end());
    // Compares the whole folder, so a file that no sample accounts for fails the test too.
    EXPECT_EQ(test::FilesBelow(out), expected);
}

TEST(SoundsJob, TheSampleDiscsSoundsInBothLayoutsAndOnAnyNumberOfWorkers) {
    test::TempDir disc;
    ASSERT_EQ(test::CopySampleDisc(disc.path()), 0);
    test::TempDir flat;
    test::TempDir tree;
    test::TempDir many;
    // The run with one worker is the standard that the run with several is measured against
    // further down.
    const test::CliOutcome one = test::RunCli("convert --game " + test::Quoted(disc.path()) + " --out " +
                                              test::Quoted(flat.path()) + " --jobs 1 sounds");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("note: the archive's table of names does not hold"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("11 files written"), std::string::npos) << one.err;
    ExpectSampleSounds(flat.path(), false);
    const test::CliOutcome treeRun = test::RunCli("convert --game " + test::Quoted(disc.path()) + " --out " +
                                                  test::Quoted(tree.path()) + " --layout tree sounds");
    EXPECT_EQ(treeRun.status, 0) << treeRun.err;
    ExpectSampleSounds(tree.path(), true);
    const test::CliOutcome several = test::RunCli("convert --game " + test::Quoted(disc.path()) + " --out " +
                                                  test::Quoted(many.path()) + " --jobs 6 sounds");
    // The same messages in the same order; only the time the run took may differ.
    const auto untimed = [](const std::string& err) { return err.substr(0, err.rfind(", ")); };
    // Cuts each text at its last ", ", after which the summary gives the time. What is left has to
    // match exactly, order of the messages included.
    EXPECT_EQ(untimed(several.err), untimed(one.err));
    EXPECT_EQ(test::TreeBelow(many.path()), test::TreeBelow(flat.path()));
}

TEST(SoundsJob, TheCatalogueShowsEverySoundWithItsArchiveAndEntry) {
    test::TempDir disc;
    ASSERT_EQ(test::CopySampleDisc(disc.path()), 0);
    test::TempDir out;
    const test::CliOutcome run = test::RunCli("convert --game " + test::Quoted(disc.path()) + " --out " +
                                              test::Quoted(out.path()) + " --catalogue sounds");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string page = test::ReadText(out.path() / "index.html");
    for (const sample::SampleSound& sound : sample::SampleSounds()) {
        // A negative entry marks a stream that is a file of its own and has only a path. One from
        // an archive gets its entry behind a colon.
        const std::string source = sound.entry < 0 ? sound.game : sound.game + ":" + std::to_string(sound.entry);
        EXPECT_NE(page.find(sound.flatName), std::string::npos) << sound.flatName;
        // The tag behind the source is part of the search, so that entry 1 is not found in the
        // text of entry 10.
        EXPECT_NE(page.find(source + "<br>"), std::string::npos) << source;
    }
}

// With the flat layout two streams of one stem give one file, the later
// one's, and the summary counts the replacement; the tree keeps both.
TEST(SoundsJob, OneNameTwiceFollowsTheFlatRule) {
    test::TempDir game;
    const fs::path exe = test::VoiceOnlyGame(game.path(), sample::SampleVoiceArchive());
    // The comma operator makes the folder first and then yields the path, so the folder exists by
    // the time the file is written.
    test::WriteFileBytes((fs::create_directories(game.path() / "A"), game.path() / "A" / "X.ADX"), Stream(500, 1));
    // Differs from the first file in case only. Names are written in upper case, so both streams
    // ask for X.WAV.
    test::WriteFileBytes((fs::create_directories(game.path() / "B"), game.path() / "B" / "x.adx"), Stream(700, 2));
    test::TempDir flat;
    const test::CliOutcome run =
        test::RunCli("convert --game " + test::Quoted(exe) + " --out " + test::Quoted(flat.path()) + " sounds");
    EXPECT_EQ(run.status, 0) << run.err;
    // The replaced file still counts as written: two were written although one remains.
    EXPECT_NE(run.err.find("2 files written (0.0 MB), 1 replaced"), std::string::npos) << run.err;
    EXPECT_EQ(test::FilesBelow(flat.path()), (std::vector<std::string>{"X.WAV"}));
    // The length tells which stream won. The 500 samples of the one in A would fill 16 frames and
    // give 512.
    EXPECT_EQ(test::ReadWav(flat.path() / "X.WAV").samples.size(), 704u);  // B's stream, 22 frames
    test::TempDir tree;
    ASSERT_EQ(test::RunCli("convert --game " + test::Quoted(exe) + " --out " + test::Quoted(tree.path()) +
                           " --layout tree sounds")
                  .status,
              0);
    // In the tree layout the game's folders are kept below one named after the job, which keeps
    // the two apart.
    EXPECT_EQ(test::FilesBelow(tree.path()), (std::vector<std::string>{"sounds/A/X.WAV", "sounds/B/X.WAV"}));
}

TEST(SoundsJob, ListTellsEverySoundWithItsArchiveAndEntry) {
    test::TempDir disc;
    ASSERT_EQ(test::CopySampleDisc(disc.path()), 0);
    const test::CliOutcome listed = test::RunCli("list --game " + test::Quoted(disc.path()) + " sounds");
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::string expected;
    for (const sample::SampleSound& sound : sample::SampleSounds()) {
        const std::string source = sound.entry < 0 ? sound.game : sound.game + ":" + std::to_string(sound.entry);
        // The fields have to follow each other in just this order, since they are compared as text
        // and not parsed.
        expected += "\"source\":\"" + source + "\",\"file\":\"" + sound.flatName + "\"\n";
    }
    std::string got;
    for (std::size_t at = 0; at < listed.out.size();) {
        const std::size_t end = listed.out.find('\n', at);
        const std::string line = listed.out.substr(at, end - at);
        const std::size_t from = line.find("\"source\"");
        const std::size_t to = line.find(",\"channels\"");
        // The first 17 characters reach up to the quote that opens the second key, so this checks
        // the job's name and that it comes first.
        EXPECT_EQ(line.substr(0, 17), "{\"job\":\"sounds\",\"");
        // Keeps only the part from the source up to the channels. The fields after that may change
        // without touching this test.
        got += line.substr(from, to - from) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(got, expected);
    // `all` stays the original jobs.
    const test::CliOutcome all = test::RunCli("list --game " + test::Quoted(disc.path()) + " all");
    EXPECT_EQ(all.out.find("\"job\":\"sounds\""), std::string::npos);
}

#endif

}  // namespace
}  // namespace qar
