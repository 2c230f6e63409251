#include "audio/voice_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/adx_decoder.h"
#include "audio/adx_header.h"
#include "engine/byte_writer.h"
#include "engine/game_folder.h"
#include "engine/messages.h"
#include "jobs/jobs.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/afs_writer.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_voice.h"
#include "tests/audio/audio_support.h"

#ifndef _WIN32
#include "tests/support/cli_run.h"
#endif
#ifdef __linux__
#include <sys/mount.h>
#endif

namespace qar {
namespace {

using sample::ByteVector;
using Names = std::vector<std::string>;

// ADX header fields the tests alter.
constexpr std::size_t kCutoffHighByte = 0x10;
constexpr std::size_t kSampleRateField = 0x08;
constexpr std::size_t kSampleCountField = 0x0C;
constexpr std::size_t kChannelsField = 0x07;
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kFramesOffset = sample::kAdxDefaultSignatureOffset + 4;
constexpr std::size_t kEntryRows = 8;

// A short stream of a spoken-like signal; `voice` makes streams differ.
ByteVector Stream(std::uint32_t samples = 100, int channels = 1, std::uint32_t rate = 22050, std::uint32_t voice = 0) {
    std::vector<std::int16_t> pcm =
        sample::SpokenSignal(rate, samples * static_cast<std::uint32_t>(channels), voice, 20000);
    return sample::EncodeAdx(pcm, channels, rate);
}

ByteVector BadSignature(ByteVector stream) {
    stream[sample::kAdxDefaultSignatureOffset - 2] = '[';
    return stream;
}

std::uint32_t EntryOffset(const ByteVector& archive, std::size_t entry) {
    return test::Le(archive, kEntryRows + 8 * entry, 4);
}

// The samples of the stream's frames decoded in one piece with the
// predictor of its header.
std::vector<std::int16_t> Decoded(const ByteVector& stream) {
    const AdxHeader header = ReadAdxHeader(stream, 0);
    const std::uint64_t frames = header.sampleCount <= 0 ? 0 : (std::uint64_t(header.sampleCount) + 31) / 32;
    const std::uint64_t channels = header.channels == 1 ? 1 : 2;
    ByteVector pcm(frames * channels * 64);
    AdxDecoder decoder = StartAdxDecoder(header.coefficients, header.channels);
    const AdxPiece piece = DecodeAdxPiece(decoder, Bytes(stream).subspan(header.framesOffset), pcm);
    EXPECT_EQ(piece.bytesWritten, pcm.size());
    std::vector<std::int16_t> out(pcm.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::int16_t>(pcm[2 * k] | pcm[2 * k + 1] << 8);
    return out;
}

TEST(VoiceArchive, NamesEachShapeAfterItsEntryAndStream) {
    const ByteVector first = Stream(100, 1, 22050, 0);
    const ByteVector late = Stream(200, 2, 44100, 1);
    std::vector<ByteVector> entries(257);
    entries[0] = first;
    entries[42] = sample::MakeLateStreamEntry(late);
    entries[255] = sample::MakeStreamTable(std::vector<ByteVector>{Stream(40, 1, 11025, 2), Stream(50, 2, 32000, 3)});
    entries[256] = Stream(64, 1, 8000, 4);
    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(entries)), Fault::None);
    // Past entry 0xFF the entry number takes three hexadecimal digits.
    EXPECT_EQ(test::FileNames(context.out()),
              (Names{"QAR9800_.WAV", "QAR98100_.WAV", "QAR982A_.WAV", "QAR98FF_000.WAV", "QAR98FF_001.WAV"}));

    const test::WavFile wav = test::ReadWav(context.out() / "QAR982A_.WAV");
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.sampleRate, 44100u);
    EXPECT_EQ(wav.samples, Decoded(late));
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9800_.WAV").samples, Decoded(first));
    EXPECT_TRUE(context.recorder().warnings.empty());
}

TEST(VoiceArchive, AMarkAtByteZeroWinsOverOneAtByte16) {
    ByteVector stream = Stream();
    stream[kCutoffHighByte] = 0x80;
    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{stream})), Fault::None);
    EXPECT_EQ(test::FileNames(context.out()), Names{"QAR9800_.WAV"});
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9800_.WAV").samples, Decoded(stream));
}

TEST(VoiceArchive, ASkippedStreamKeepsItsNumberToItself) {
    std::vector<ByteVector> entries(6);
    entries[5] = sample::MakeStreamTable(std::vector<ByteVector>{BadSignature(Stream()), Stream()});
    // An empty stream table yields nothing.
    entries[2] = sample::MakeStreamTable(std::vector<ByteVector>{});
    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(entries)), Fault::None);
    EXPECT_EQ(test::FileNames(context.out()), Names{"QAR9805_001.WAV"});
    EXPECT_TRUE(context.recorder().warnings.empty());
}

TEST(VoiceArchive, StopsAtTheFirstWavThatCannotBeCreated) {
    const std::vector<ByteVector> table = {Stream(), Stream(), Stream()};
    test::TestContext context;
    std::filesystem::create_directory(context.out() / "QAR9800_001.WAV");  // in the way of stream 1
    const std::vector<ByteVector> entries = {sample::MakeStreamTable(table), Stream()};
    EXPECT_EQ(test::WalkArchive(context, sample::WriteAfs(entries)), Fault::WriteFailed);
    EXPECT_EQ(test::FileNames(context.out()), (Names{"QAR9800_000.WAV", "QAR9800_001.WAV"}));
    EXPECT_TRUE(std::filesystem::is_directory(context.out() / "QAR9800_001.WAV"));
    const std::string path = (context.out() / "QAR9800_001.WAV").string();
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kFileUnwritable, path}}));
    EXPECT_EQ(context.recorder().progress, (std::vector<std::pair<int, int>>{{0, 2}}));
}

TEST(VoiceArchive, ReportsEachEntryBeforeReadingItButNeverTheTotal) {
    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{Stream(), {}, Stream()})),
              Fault::None);
    EXPECT_EQ(context.recorder().progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST(VoiceArchive, RefusesAnythingButAnAfsArchiveAsUnreadable) {
    ByteVector notAfs = sample::WriteAfs(std::vector<ByteVector>{Stream()});
    notAfs[2] = 'X';
    for (const ByteVector& archive : {notAfs, ByteVector{'A', 'F', 'S', 0, 1}, ByteVector{}}) {
        test::TestContext context;
        EXPECT_EQ(test::WalkArchive(context, archive), Fault::Unreadable);
        EXPECT_TRUE(context.recorder().progress.empty());
        ASSERT_EQ(context.recorder().warnings.size(), 1u);
        EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
        EXPECT_TRUE(context.recorder().warnings[0].caption.ends_with("QAR98BGM.AFS"));
        EXPECT_TRUE(std::filesystem::is_empty(context.out()));
    }
}

TEST(VoiceArchive, AnArchiveWithoutEntriesEndsNormally) {
    for (const ByteVector& archive : {sample::WriteAfs({}), ByteVector{'A', 'F', 'S', 0, 0, 0, 0, 0}}) {
        test::TestContext context;
        EXPECT_EQ(test::WalkArchive(context, archive), Fault::None);
        EXPECT_TRUE(context.recorder().progress.empty());
        EXPECT_TRUE(context.recorder().warnings.empty());
        EXPECT_TRUE(std::filesystem::is_empty(context.out()));
    }
}

// The walk hands the header's fields on as they stand, the low 16 bits of the rate only.
TEST(VoiceArchive, TakesTheHeaderFieldsAsTheFormatDefinesThem) {
    struct Case {
        const char* what;
        std::uint32_t rateField;
        std::uint8_t channelsField;
        std::uint32_t countField;
        std::uint32_t rate, channels, dataBytes;
    };
    const Case cases[] = {
        {"upper bytes of the rate are ignored", 0x1234AC44, 1, 100, 44100, 1, 4 * 32 * 2},
        {"a sample count of 0 gives an empty data chunk", 22050, 1, 0, 22050, 1, 0},
        {"a negative sample count too", 22050, 1, 0x80000000, 22050, 1, 0},
        {"three channels are written as the two decoded", 0xFFFF5622, 3, 33, 22050, 2, 2 * 32 * 2 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVector stream = Stream(200, 2);
        ByteWriter(stream, kSampleRateField).Be32(c.rateField);
        stream[kChannelsField] = c.channelsField;
        ByteWriter(stream, kSampleCountField).Be32(c.countField);
        test::TestContext context;
        ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{stream})), Fault::None);
        const test::WavFile wav = test::ReadWav(context.out() / "QAR9800_.WAV");
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.dataSize, c.dataBytes);
        EXPECT_EQ(wav.fileSize, 44 + c.dataBytes);
    }
}

// Streams whose header or signature do not lie inside their entry's bytes
// are skipped like a stream without signature: no file, no message. A
// valid header that tells more frames than its entry holds (one frame of
// 100,000 samples, 0x7FFFFFFF samples over a few, a last frame one byte
// short) is refused with the warning that names the archive and the stream.
// Either way the walk goes on.
TEST(VoiceArchive, StreamsThatReachPastTheirEntryAreSkippedOrRefused) {
    const ByteVector good = Stream(100);
    auto withD = [&](std::uint16_t d) {
        ByteVector s = good;
        s[kSignatureOffsetField] = static_cast<std::uint8_t>(d >> 8);
        s[kSignatureOffsetField + 1] = static_cast<std::uint8_t>(d);
        return s;
    };
    auto withCount = [&](std::uint32_t count, std::size_t frames) {
        ByteVector s = good;
        ByteWriter(s, kSampleCountField).Be32(count);
        s.resize(kFramesOffset + frames * 18);
        return s;
    };
    auto cut = [&](std::size_t size) {
        return ByteVector(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    ByteVector farRow = sample::MakeStreamTable(std::vector<ByteVector>{good});
    ByteWriter(farRow, 8).Be32(0x7FFFFFF0);
    struct Case {
        ByteVector entry;
        bool refused;
    };
    const std::vector<Case> cases = {
        {cut(10), false},                   // the header's fields are not all there
        {withD(0xFFFF), false},             // the signature lies past the entry
        {withD(0), false},                  // ... or before its first byte
        {farRow, false},                    // a table row pointing far past the entry
        {cut(good.size() - 1), true},       // the last frame is one byte short
        {withCount(4 * 32 + 1, 4), true},   // one more frame than the entry holds
        {withCount(100'000, 1), true},      // 100,000 samples over one frame
        {withCount(0x7FFFFFFF, 10), true},  // samples no buffer could hold, over ten frames
        {withCount(100'000, 0), true},      // no frame at all
    };
    std::vector<ByteVector> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    entries.push_back(good);
    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(entries)), Fault::None);
    char last[16];
    std::snprintf(last, sizeof last, "QAR98%02zu_.WAV", cases.size());
    EXPECT_EQ(test::FileNames(context.out()), Names{last});
    std::vector<test::Warning> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].refused) continue;
        char caption[64];
        std::snprintf(caption, sizeof caption, " (QAR98%02zu_)", i);
        expected.push_back({messages::kFileUnreadable, std::string("QAR98BGM.AFS") + caption});
    }
    EXPECT_EQ(context.recorder().warnings, expected);
    EXPECT_EQ(context.recorder().progress.size(), entries.size());
}

// Streams longer than the DecodeBuffer holds, and entries larger than the
// RawBuffer, are decoded in pieces and written whole.
TEST(VoiceArchive, ConvertsStreamsAndEntriesOfAnyLengthWhole) {
    // Two channels: 16,073,920 samples fill the DecodeBuffer exactly; this
    // stream has one more frame pair.
    const std::uint32_t count = 16'073'921;
    const std::size_t frameBytes = (count + 31) / 32 * 36;
    ByteVector longStream = Stream(32, 2);
    longStream.resize(kFramesOffset + frameBytes, 0);
    ByteWriter(longStream, kSampleCountField).Be32(count);
    // An entry past the RawBuffer: a stream table whose second stream's
    // frames lie wholly behind the RawBuffer's size.
    // Its first stream is 33,000,000 mono samples of noise-like frames.
    const std::uint32_t fillerCount = 33'000'000;
    ByteVector filler = sample::EncodeAdx({}, 1, 22050);
    ByteWriter(filler, kSampleCountField).Be32(fillerCount);
    std::uint32_t noise = 99;
    for (std::uint32_t f = 0; f < (fillerCount + 31) / 32; ++f) {
        filler.push_back(0x01);
        filler.push_back(0x00);
        for (std::size_t i = 2; i < kAdxFrameBytes; ++i) {
            noise = noise * 1103515245u + 12345u;
            filler.push_back(static_cast<std::uint8_t>(noise >> 16));
        }
    }
    const ByteVector late = Stream(5000, 2, 32000, 6);
    const ByteVector table = sample::MakeStreamTable(std::vector<ByteVector>{filler, late});
    ASSERT_GT(table.size() - late.size(), kRawBufferSize);

    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{longStream, table})), Fault::None);
    EXPECT_EQ(test::FileNames(context.out()), (Names{"QAR9800_.WAV", "QAR9801_000.WAV", "QAR9801_001.WAV"}));
    EXPECT_TRUE(context.recorder().warnings.empty());
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9800_.WAV").samples, Decoded(longStream));
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9801_000.WAV").samples, Decoded(filler));
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9801_001.WAV").samples, Decoded(late));
}

// A truncated archive: only the bytes that were read are decoded. The second
// entry's header is cut after its first 20 bytes; the RawBuffer behind them
// still holds the first entry, whose signature and frames would pass for the
// second entry's own if the walk looked past what it read.
TEST(VoiceArchive, NeverDecodesBytesLeftOverFromAnEarlierEntry) {
    const ByteVector stream = Stream(300);
    ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{stream, stream});
    archive.resize(EntryOffset(archive, 1) + 20);
    test::TestContext context;
    ASSERT_EQ(test::WalkArchive(context, archive), Fault::Unreadable);
    EXPECT_EQ(test::FileNames(context.out()), Names{"QAR9800_.WAV"});
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
}

TEST(VoiceArchive, ConvertsTheStreamsThatArrivedWholeOfATruncatedEntry) {
    // The archive ends 200 bytes before the end of the second stream's frames.
    const ByteVector entry = sample::MakeStreamTable(std::vector<ByteVector>{Stream(100), Stream(400)});
    ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{entry});
    archive.resize(EntryOffset(archive, 0) + entry.size() - 200);
    // An entry whose size is larger than the RawBuffer is read as far as it fits.
    ByteVector huge = sample::WriteAfs(std::vector<ByteVector>{Stream(100)});
    ByteWriter(huge, kEntryRows + 4).Le32(0xFFFFFFFF);
    struct Case {
        ByteVector archive;
        Names files;
    };
    // Either way the loss is told once, after what arrived whole was written.
    for (const Case& c : {Case{archive, {"QAR9800_000.WAV"}}, Case{huge, {"QAR9800_.WAV"}}}) {
        test::TestContext context;
        ASSERT_EQ(test::WalkArchive(context, c.archive), Fault::Unreadable);
        EXPECT_EQ(test::FileNames(context.out()), c.files);
        ASSERT_EQ(context.recorder().warnings.size(), 1u);
        EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
    }
}

TEST(VoiceArchive, RefusesATableItCannotHoldOrRead) {
    // 2046 entries fill the 16,384-byte scratch area exactly; one more does not fit.
    ByteVector full = sample::WriteAfs(std::vector<ByteVector>(2046));
    {
        test::TestContext context;
        ASSERT_EQ(test::WalkArchive(context, full), Fault::None);
        ASSERT_EQ(context.recorder().progress.size(), 2046u);
        EXPECT_EQ(context.recorder().progress.back(), (std::pair<int, int>{2045, 2046}));
    }
    ByteVector tooMany = sample::WriteAfs(std::vector<ByteVector>(2047));
    // The rows of a three-entry archive end after two.
    ByteVector cut = sample::WriteAfs(std::vector<ByteVector>{Stream(), Stream(), Stream()});
    cut.resize(kEntryRows + 2 * 8);
    for (const ByteVector& archive : {tooMany, cut}) {
        test::TestContext context;
        test::TempDir game;
        const std::filesystem::path file = game.path() / "QAR98BGM.AFS";
        test::WriteFileBytes(file, archive);
        ASSERT_EQ(OpenInput(*context, file.string().c_str()), 0);
        EXPECT_NE(ExtractVoiceArchive(*context), Fault::None);
        CloseInput(*context);
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnreadable, file.string()}}));
        EXPECT_TRUE(context.recorder().progress.empty());
        EXPECT_TRUE(std::filesystem::is_empty(context.out()));
    }
}

void StopAtSecondEntry(void* user, std::uint16_t index, std::uint16_t) {
    auto* context = static_cast<ConversionContext*>(user);
    if (index == 1) context->Control.StopRequested = true;
}

TEST(VoiceArchive, AStopEndsTheWalk) {
    test::TestContext context;
    context->hooks = Hooks{};
    context->hooks.ReportProgress = StopAtSecondEntry;
    context->hooks.user = &*context;
    EXPECT_EQ(test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{Stream(), Stream(), Stream()})),
              Fault::WriteFailed);
    EXPECT_EQ(test::FileNames(context.out()), Names{"QAR9800_.WAV"});
}

// A mono stream of `count` samples of noise-like frames, made without the
// encoder so that streams of many pieces cost little to make.
ByteVector NoiseStream(std::uint32_t count) {
    ByteVector stream = sample::EncodeAdx({}, 1, 22050);
    ByteWriter(stream, kSampleCountField).Be32(count);
    std::uint32_t noise = 7;
    for (std::uint32_t f = 0; f < (count + 31) / 32; ++f) {
        stream.push_back(0x01);
        stream.push_back(0x00);
        for (std::size_t i = 2; i < kAdxFrameBytes; ++i) {
            noise = noise * 1103515245u + 12345u;
            stream.push_back(static_cast<std::uint8_t>(noise >> 16));
        }
    }
    return stream;
}

// Four pieces of samples and a little more: written by the second thread
// while the walk decodes the piece after.
constexpr std::uint32_t kFourPiecesAndMore = 4 * kVoicePieceSampleBytes / 2 + 1000;

// A long stream after a short one: the short one is written as it comes, the
// long one piece by piece beside the decoding, both whole.
TEST(VoiceWriter, WritesEachPieceOnceInOrder) {
    const ByteVector longStream = NoiseStream(kFourPiecesAndMore);
    const ByteVector shortStream = Stream(900, 2);
    test::TestContext context;
    ASSERT_EQ(
        test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{shortStream, longStream, shortStream})),
        Fault::None);
    EXPECT_EQ(test::FileNames(context.out()), (Names{"QAR9800_.WAV", "QAR9801_.WAV", "QAR9802_.WAV"}));
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9801_.WAV").samples, Decoded(longStream));
    EXPECT_EQ(test::ReadWav(context.out() / "QAR9802_.WAV").samples, Decoded(shortStream));
    EXPECT_TRUE(context.recorder().warnings.empty());
}

std::atomic<ConversionContext*> stopInside{nullptr};

// Asks for a stop once the file holds more than one piece: inside a write of
// the second thread.
void StopInsideTheSecondPiece(void*, std::uint64_t bytesOfFile) {
    if (bytesOfFile > kVoicePieceSampleBytes) stopInside.load()->Control.StopRequested = true;
}

// A stop while a piece is being written ends the walk there: no file of the
// stream stays, nothing is told, no later entry is begun.
TEST(VoiceWriter, AStopInsideAPieceLeavesNoFile) {
    test::TestContext context;
    stopInside = &*context;
    context->hooks.OutputPieceWritten = StopInsideTheSecondPiece;
    const ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{NoiseStream(kFourPiecesAndMore), Stream()});
    EXPECT_EQ(test::WalkArchive(context, archive), Fault::Stopped);
    EXPECT_TRUE(test::FileNames(context.out()).empty());
    EXPECT_TRUE(context.recorder().warnings.empty());
    EXPECT_EQ(context.recorder().progress.size(), 1u);
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
}

#ifdef __linux__
// A disk that fills inside the stream's second piece: the file goes, the disk
// is told full once with its name, and the walk stops there.
TEST(VoiceWriter, AFullDiskInsideAPieceRemovesTheFileAndStops) {
    test::TestContext context;
    const std::string where = context.out().string();
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=6m") != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{NoiseStream(kFourPiecesAndMore), Stream()});
    EXPECT_EQ(test::WalkArchive(context, archive), Fault::Stopped);
    const std::vector<std::string> names = test::FileNames(context.out());
    umount(where.c_str());
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(context.recorder().warnings,
              (std::vector<test::Warning>{{messages::kDiskFull, (context.out() / "QAR9800_.WAV").string()}}));
    EXPECT_TRUE(context->Output.DiskFull);
    EXPECT_TRUE(StopRequested(*context));
}
#endif

// The voice job over the sample disc: the palette images stay as they were,
// the scratch area holds the table, and no file is left open.
TEST(VoiceJob, KeepsThePaletteImagesAndClosesTheArchive) {
    test::TestContext context;
    test::TempDir game;
    ASSERT_EQ(sample::WriteSampleVoice(game.path()), 0);
    std::snprintf(context->Settings.GameRoot, sizeof context->Settings.GameRoot, "%s", game.folder().c_str());
    for (std::size_t k = 0; k < context->Buffers.PaletteBank.size(); ++k)
        context->Buffers.PaletteBank[k] = static_cast<std::uint8_t>(k * 13 + 1);
    const ByteVector before(context->Buffers.PaletteBank.begin(),
                            context->Buffers.PaletteBank.begin() + kVoiceScratchOffset);

    context->Job.ConvertCommand = JobCommand::Voice;
    RunJobOnThisThread(*context);

    EXPECT_TRUE(std::equal(before.begin(), before.end(), context->Buffers.PaletteBank.begin()));
    const ByteVector archive = test::ReadFileBytes(game.path() / "DATA" / "ZDX" / "QAR98BGM.AFS");
    const std::size_t tableCopy = 16 + 8 * test::Le(archive, 4, 2);
    EXPECT_TRUE(std::equal(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(tableCopy),
                           context->Buffers.PaletteBank.begin() + kVoiceScratchOffset));
    EXPECT_EQ(context->Input.InputHandle, platform::kNoFile);
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
    Names expected;
    for (const sample::SampleVoiceStream& s : sample::SampleVoiceStreams()) expected.push_back(s.wavName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FileNames(context.out()), expected);
    EXPECT_TRUE(context.recorder().warnings.empty());
}

}  // namespace
}  // namespace qar

namespace qar {
namespace {

// ADX header fields of the kinds the walk does not decode.
constexpr std::size_t kEncodingField = 0x04;
constexpr std::size_t kFrameSizeField = 0x05;
constexpr std::size_t kCodeBitsField = 0x06;
constexpr std::size_t kVersionField = 0x12;
constexpr std::size_t kFlagsField = 0x13;

struct RefusedKind {
    const char* what;
    std::size_t field;
    std::uint8_t value;
};
const RefusedKind kRefusedKinds[] = {
    {"AHX", kEncodingField, 0x10},
    {"AHX, MPEG layer", kEncodingField, 0x11},
    {"fixed-coefficient ADX", kEncodingField, 0x02},
    {"exponential-scale ADX", kEncodingField, 0x04},
    {"an unknown encoding", kEncodingField, 0x07},
    {"encrypted", kFlagsField, 0x08},
    {"encrypted with a key", kFlagsField, 0x09},
    {"version 2", kVersionField, 2},
    {"version 6", kVersionField, 6},
    {"frames of 32 bytes", kFrameSizeField, 32},
    {"8-bit codes", kCodeBitsField, 8},
    {"no sample rate", kSampleRateField + 2, 0},
};

ByteVector Refused(const RefusedKind& kind) {
    ByteVector stream = Stream(200, 2, 44100, 7);
    stream[kind.field] = kind.value;
    if (kind.field == kSampleRateField + 2) stream[kind.field + 1] = 0;
    return stream;
}

// Each kind between two streams it does decode: the one warning naming the
// archive and the stream, and both neighbours written.
TEST(VoiceArchive, RefusesTheKindsItDoesNotDecodeByName) {
    for (const RefusedKind& kind : kRefusedKinds) {
        SCOPED_TRACE(kind.what);
        test::TestContext context;
        const std::vector<ByteVector> table = {Stream(), Refused(kind), Stream(300, 2, 48000, 1)};
        ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(std::vector<ByteVector>{sample::MakeStreamTable(table)})),
                  Fault::None);
        EXPECT_EQ(test::FileNames(context.out()), (Names{"QAR9800_000.WAV", "QAR9800_002.WAV"}));
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnreadable, "QAR98BGM.AFS (QAR9800_001)"}}));
    }
}

// The same through the converter: every kind in one archive, a warning for
// each, exit status 1, and the streams around them converted.
TEST(VoiceArchive, TheConverterWarnsOfEachRefusedStreamAndExitsWithOne) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the native converter";
#else
    test::TempDir game;
    test::TempDir out;
    std::vector<ByteVector> entries = {Stream()};
    for (const RefusedKind& kind : kRefusedKinds) entries.push_back(Refused(kind));
    entries.push_back(Stream(64, 1, 32000, 2));
    const std::filesystem::path exe = test::VoiceOnlyGame(game.path(), sample::WriteAfs(entries));
    const test::CliOutcome converted = test::RunCli("convert -q --game " + test::Quoted(exe) + " --out " +
                                                    test::Quoted(out.path() / "wav") + " voice");
    ASSERT_NE(converted.status, -1);
    EXPECT_EQ(converted.status, 1);
    char last[16];
    std::snprintf(last, sizeof last, "QAR98%02X_.WAV", static_cast<unsigned>(entries.size() - 1));
    EXPECT_EQ(test::FileNames(out.path() / "wav"), (Names{"QAR9800_.WAV", last}));
    const std::string& said = converted.err;
    for (std::size_t i = 1; i + 1 < entries.size(); ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "QAR98BGM.AFS (QAR98%02X_)", static_cast<unsigned>(i));
        EXPECT_NE(said.find(name), std::string::npos) << name << "\n" << said;
    }
#endif
}

// A row without a stream the walk can take is counted, once.
TEST(VoiceArchive, CountsEachSkippedRow) {
    test::TestContext context;
    const std::vector<ByteVector> entries{BadSignature(Stream()), Stream(), ByteVector{0x80, 0, 0xFF}};
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(entries)), Fault::None);
    EXPECT_EQ(context.recorder().skipped, 2);
    EXPECT_EQ(test::FileNames(context.out()), Names{"QAR9801_.WAV"});
}

}  // namespace
}  // namespace qar
