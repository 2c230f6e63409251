/*
 * Checks WAV output at two levels. Header bytes and name suffixes are computed directly and
 * compared with tables, while whole files go through Write, which hands a sound to PutSound, and
 * are then read back from the context's output folder. Each file test builds its own TestContext,
 * so files, recorded warnings and changed settings do not carry over from one to the next. The
 * failing cases set up their obstacle before Write, then compare the returned fault with what the
 * recorder holds.
 */
#include "output/wav_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "output/sound_out.h"
#include "tests/audio/audio_support.h"
#include "tests/output/encoded.h"

namespace qar {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// A sound made from its parts to the run's destination (WAV files).
Fault Write(test::TestContext& context, const ByteVector& samples, const char* prefix, int index, std::int32_t rate,
            int channels) {
    // The byte count in the Sound stays 0. The header expected below still says 64 for 64 bytes of
    // samples, so the length has to come from the samples passed beside it.
    return PutSound(*context, Sound{static_cast<std::uint32_t>(rate), channels, 0, {}, "adx", index, prefix}, samples);
}

// The file must hold at least kWavHeaderSize bytes, or the end iterator runs past it; the caller
// asserts the size first.
ByteVector Header(const ByteVector& file) {
    return ByteVector(file.begin(), file.begin() + kWavHeaderSize);
}

TEST(WavEncoder, WritesTheHeaderOfEachExample) {
    struct Case {
        int channels;
        std::int32_t rate;
        std::size_t bytes;
        ByteVector header;
    };
    // Sizes are little-endian and samples 16-bit. For the first case the RIFF size is 36 + 64 =
    // 100 (0x64), the block 1 x 2 = 2 bytes and the byte rate 22050 x 2 = 44100 (0xAC44). For the
    // second they are 36 + 128 = 164 (0xA4), 4 bytes and 44100 x 4 = 176400 (0x2B110).
    const Case cases[] = {
        {1, 22050, 64, {0x52, 0x49, 0x46, 0x46, 0x64, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
                        0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC,
                        0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x40, 0x00, 0x00, 0x00}},
        {2, 44100, 128, {0x52, 0x49, 0x46, 0x46, 0xA4, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
                         0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
                         0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x80, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        ByteVector header;
        const Sound sound{static_cast<std::uint32_t>(c.rate), c.channels, c.bytes, {}, "adx", -1, "QAR9800_"};
        ASSERT_EQ(EncodeWavHeader(sound, test::GatherInto(header)), Fault::None);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(WavHeaderSize(sound), kWavHeaderSize);
    }
    // Through the destination the samples follow the header as they came.
    test::TestContext context;
    // 64 bytes, mono at 22050, match the first case, so its header can be reused for the file.
    ByteVector samples(64);
    // Multiples of 7 modulo 256 do not repeat within 64 steps, so a shifted, swapped or dropped
    // byte shows in the comparison.
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<std::uint8_t>(k * 7);
    ASSERT_EQ(Write(context, samples, "QAR9800_", -1, 22050, 1), Fault::None);
    const ByteVector file = test::ReadFileBytes(context.out() / "QAR9800_.WAV");
    ASSERT_EQ(file.size(), kWavHeaderSize + samples.size());
    EXPECT_EQ(Header(file), cases[0].header);
    EXPECT_EQ(ByteVector(file.begin() + kWavHeaderSize, file.end()), samples);
    EXPECT_TRUE(context.recorder().warnings.empty());
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
}

// The RIFF size leaves out the first 8 bytes of the file, so with no samples it is 44 - 8 = 36.
TEST(WavFiles, NoSamplesGiveA44ByteFile) {
    test::TestContext context;
    ASSERT_EQ(Write(context, ByteVector{}, "QAR9800_", 5, 11025, 1), Fault::None);
    const test::WavFile wav = test::ReadWav(context.out() / "QAR9800_005.WAV");
    EXPECT_EQ(wav.fileSize, kWavHeaderSize);
    EXPECT_EQ(wav.riffSize, 36u);
    EXPECT_EQ(wav.dataSize, 0u);
}

TEST(WavEncoder, SuffixesAreDecimalWithALetterForTheHundredsPast999) {
    struct Case {
        int index;
        const char* suffix;
    };
    // A negative index means no suffix. From 1000 the letter counts hundreds: 1099 is 99 past
    // 1000, giving A and 99, and 3599 is 2599 past it, giving the 26th letter and 99.
    const Case cases[] = {{-1, ""},
                          {-7, ""},
                          {0, "000"},
                          {7, "007"},
                          {123, "123"},
                          {999, "999"},
                          {1000, "A00"},
                          {1099, "A99"},
                          {3599, "Z99"},
                          // Past Z99 the plain number, longer than every three-character suffix.
                          {3600, "3600"},
                          {65535, "65535"},
                          {INT32_MAX, "2147483647"}};
    for (const Case& c : cases) {
        // The buffer has to take the longest row, ten digits and the terminator.
        char suffix[kWavSuffixCapacity];
        FormatWavSuffix(c.index, suffix);
        EXPECT_STREQ(suffix, c.suffix) << c.index;
    }
}

TEST(WavEncoder, SuffixesNeverRepeat) {
    std::vector<std::string> names;
    // The range crosses all three forms: three digits up to 999, a letter up to 3599, plain
    // numbers after that.
    for (int index = 0; index < 12000; ++index) {
        char suffix[kWavSuffixCapacity];
        FormatWavSuffix(index, suffix);
        names.emplace_back(suffix);
    }
    // Sorting puts equal names side by side, so one pass over neighbours finds a repeat.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(WavFiles, ReplacesAnExistingFile) {
    test::TestContext context;
    // The old file is far longer than the 52 bytes of the new one, so a tail left from it would
    // show in the size.
    test::WriteFileBytes(context.out() / "QAR982A_.WAV", ByteVector(5000, 0x55));
    ASSERT_EQ(Write(context, ByteVector(8, 1), "QAR982A_", -1, 22050, 1), Fault::None);
    EXPECT_EQ(std::filesystem::file_size(context.out() / "QAR982A_.WAV"), kWavHeaderSize + 8);
}

TEST(WavFiles, OtherChannelCountsGetTheHeaderOfTheTwoChannelsDecoded) {
    for (const int channels : {0, 3, 7}) {
        SCOPED_TRACE(channels);
        test::TestContext context;
        ASSERT_EQ(Write(context, ByteVector(16), "QAR9800_", -1, 32000, channels), Fault::None);
        const test::WavFile wav = test::ReadWav(context.out() / "QAR9800_.WAV");
        EXPECT_EQ(wav.channels, 2u);
        EXPECT_EQ(wav.blockAlign, 4u);
        // 32000 samples a second x 4 bytes a block, whatever count was asked for.
        EXPECT_EQ(wav.byteRate, 128000u);
        EXPECT_EQ(wav.sampleRate, 32000u);
    }
}

TEST(WavFiles, APathPast255CharactersWarnsAndWritesNothing) {
    test::TestContext context;
    const std::string folder = context.out().string() + platform::kSeparator;
    // Folder + prefix + ".WAV": exactly 255 characters is still written, 256 is not.
    const std::string fits(255 - folder.size() - 4, 'q');
    const std::string passes = fits + "q";
    // Keeps the file name itself, with its extension, under the usual limit of 255 characters for
    // one name, so that only the length of the whole path can make the second write fail.
    ASSERT_LT(passes.size(), 250u);
    ASSERT_EQ(Write(context, ByteVector(4), fits.c_str(), -1, 8000, 1), Fault::None);
    EXPECT_TRUE(context.recorder().warnings.empty());
    EXPECT_EQ(Write(context, ByteVector(4), passes.c_str(), -1, 8000, 1), Fault::WriteFailed);
    // The warning carries the whole 256-character path, not one cut to the limit.
    EXPECT_EQ(context.recorder().warnings,
              (std::vector<test::Warning>{{messages::kFileUnwritable, folder + passes + ".WAV"}}));
    EXPECT_EQ(test::FileNames(context.out()), (std::vector<std::string>{fits + ".WAV"}));
}

TEST(WavFiles, AFileThatCannotBeCreatedWarnsWithItsPath) {
    test::TestContext context;
    const std::string folder = (context.out() / "missing").string() + platform::kSeparator;
    // The folder is never created. It ends in a separator because the file name is joined straight
    // onto it.
    std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s", folder.c_str());
    EXPECT_EQ(Write(context, ByteVector(4), "QAR9800_", 12, 8000, 1), Fault::WriteFailed);
    EXPECT_EQ(context.recorder().warnings,
              (std::vector<test::Warning>{{messages::kFileUnwritable, folder + "QAR9800_012.WAV"}}));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
}

TEST(WavFiles, AStopFailsWithoutAWarning) {
    test::TestContext context;
    context->Control.StopRequested = true;
    // The fault is the same as for a file that cannot be written; only the empty recorder tells a
    // stop apart.
    EXPECT_EQ(Write(context, ByteVector(4), "QAR9800_", -1, 8000, 1), Fault::WriteFailed);
    EXPECT_TRUE(context.recorder().events.empty());
    EXPECT_TRUE(std::filesystem::is_empty(context.out()));
}

// The file is created, then every write fails (a full disk): reported, not success.
TEST(WavFiles, AFullDiskRemovesTheFileAndStopsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full, a device that refuses writes";
#else
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test::TestContext context;
    const std::filesystem::path full = context.out() / "QAR9800_.WAV";
    // The hook stands in for creating the file, so the failure comes from the writes and not from
    // opening.
    context->hooks.CreateOutputFile = test::CreateOnFullDisk;
    EXPECT_EQ(Write(context, ByteVector(64), "QAR9800_", -1, 22050, 1), Fault::WriteFailed);
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kDiskFull, full.string()}}));
    EXPECT_FALSE(std::filesystem::exists(full));
    // A full disk is remembered in the output state and also counts as a request to stop.
    EXPECT_TRUE(context->Output.DiskFull);
    EXPECT_TRUE(StopRequested(*context));
    EXPECT_EQ(context->Output.OutputHandle, platform::kNoFile);
#endif
}

}  // namespace
}  // namespace qar
