// Looped streams rendered with --loops and --fade: the intro and every pass
// are the decoded stream's own samples, the fade follows its envelope to
// zero, and the file carries no loop of its own.
#include "audio/loop_render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/game_folder.h"
#include "jobs/jobs.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/afs_writer.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_sounds.h"
#include "sampledisc/sample_voice.h"
#include "tests/audio/audio_support.h"

#ifndef _WIN32
#include "tests/support/cli_run.h"
#endif

namespace qar {
namespace {

namespace fs = std::filesystem;
using sample::ByteVector;

// What the render must hold, checked against the plain decode `plain` of
// the same stream (its samples, interleaved): intro and passes sample for
// sample, then the fade of `fade` sample frames over the loop's continuation.
void ExpectRendered(const std::vector<std::int16_t>& rendered, const std::vector<std::int16_t>& plain, int channels,
                    std::uint32_t loopStart, std::uint32_t loopEnd, std::uint32_t passes, std::uint64_t fade) {
    const auto count = static_cast<std::size_t>(channels);
    const std::size_t loop = loopEnd - loopStart + 1;
    ASSERT_EQ(rendered.size(), (loopStart + passes * loop + fade) * count);
    auto at = [&](const std::vector<std::int16_t>& s, std::size_t frame, std::size_t channel) {
        return s[frame * count + channel];
    };
    std::size_t mismatches = 0;
    std::size_t firstMismatch = 0;
    for (std::size_t frame = 0; frame < loopStart; ++frame) {
        for (std::size_t c = 0; c < count; ++c) {
            if (at(rendered, frame, c) != at(plain, frame, c) && mismatches++ == 0) firstMismatch = frame;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "intro, from sample frame " << firstMismatch;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        mismatches = 0;
        for (std::size_t i = 0; i < loop; ++i) {
            for (std::size_t c = 0; c < count; ++c) {
                mismatches += at(rendered, loopStart + pass * loop + i, c) != at(plain, loopStart + i, c);
            }
        }
        EXPECT_EQ(mismatches, 0u) << "pass " << pass;
    }
    // The fade: linear in amplitude from the loop's own level down to 0.
    const std::size_t fadeStart = loopStart + passes * loop;
    mismatches = 0;
    for (std::size_t i = 0; i < fade; ++i) {
        for (std::size_t c = 0; c < count; ++c) {
            const std::int64_t source = at(plain, loopStart + i % loop, c);
            const std::int64_t expected =
                source * static_cast<std::int64_t>(fade - 1 - i) / static_cast<std::int64_t>(fade);
            mismatches += at(rendered, fadeStart + i, c) != expected;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "fade";
    if (fade > 0) {
        for (std::size_t c = 0; c < count; ++c) EXPECT_EQ(at(rendered, fadeStart + fade - 1, c), 0);
    }
}

// The fade's envelope itself, apart from any stream: a constant signal
// falls in equal steps from nearly full to zero.
TEST(LoopRender, TheFadeIsLinearAndEndsAtZero) {
    constexpr std::uint64_t kLength = 8;
    std::vector<std::uint8_t> pcm;
    for (std::uint64_t i = 0; i < kLength; ++i) {
        pcm.push_back(0x00);  // 16000 = 0x3E80, little-endian, both channels
        pcm.push_back(0x00);
        pcm.push_back(0x80);
        pcm.push_back(0xC1);  // -16000 = 0xC180
    }
    for (std::size_t i = 0; i < kLength; ++i) {
        pcm[4 * i] = 0x80;
        pcm[4 * i + 1] = 0x3E;
    }
    // Faded as two pieces, the second beginning at fade sample 3.
    ApplyFade(std::span(pcm).first(12), 2, 0, kLength);
    ApplyFade(std::span(pcm).subspan(12), 2, 3, kLength);
    const std::int16_t expectedLeft[kLength] = {14000, 12000, 10000, 8000, 6000, 4000, 2000, 0};
    for (std::size_t i = 0; i < kLength; ++i) {
        const auto left = static_cast<std::int16_t>(pcm[4 * i] | pcm[4 * i + 1] << 8);
        const auto right = static_cast<std::int16_t>(pcm[4 * i + 2] | pcm[4 * i + 3] << 8);
        EXPECT_EQ(left, expectedLeft[i]) << i;
        EXPECT_EQ(right, -expectedLeft[i]) << i;
    }
}

struct Looped {
    const char* what;
    int channels;
    std::uint32_t rate;
    std::uint32_t samples;
    std::uint8_t version;
    std::uint32_t loopStart;
    std::uint32_t loopEnd;
    std::uint32_t passes;
    std::uint32_t fadeMilliseconds;
};

// Loops that start inside a frame and at frame 0, fades shorter and longer
// than the loop (which then goes round under it) and none at all.
const Looped kLooped[] = {
    {"mono, loop inside frames, a fade of several rounds", 1, 22050, 3000, 3, 100, 400, 2, 50},
    {"stereo, loop from the first sample", 2, 32000, 4000, 4, 0, 3999, 1, 20},
    {"stereo, one pass and no fade", 2, 22050, 2500, 4, 1234, 2000, 1, 0},
    {"mono, three passes, a fade shorter than the loop", 1, 44100, 9000, 3, 4321, 8999, 3, 10},
};

TEST(LoopRender, IntroAndEveryPassAreTheStreamsOwnSamplesAndTheFadeEndsAtZero) {
    for (const Looped& l : kLooped) {
        SCOPED_TRACE(l.what);
        sample::AdxStreamOptions options;
        options.version = l.version;
        options.loop = true;
        options.loopStart = l.loopStart;
        options.loopEnd = l.loopEnd;
        const std::vector<std::int16_t> pcm =
            sample::SpokenSignal(l.rate, l.samples * static_cast<std::uint32_t>(l.channels), 4, 20000);
        const ByteVector adx = sample::EncodeAdx(pcm, l.channels, l.rate, options);

        test::TestContext plain;
        ASSERT_EQ(test::WalkArchive(plain, sample::WriteAfs(std::vector<ByteVector>{adx})), Fault::None);
        const test::WavFile decoded = test::ReadWav(plain.out() / "QAR9800_.WAV");
        ASSERT_EQ(decoded.chunks, (std::vector<std::string>{"fmt ", "smpl", "data"}));

        test::TestContext rendered;
        rendered->Settings.LoopPasses = l.passes;
        rendered->Settings.FadeMilliseconds = l.fadeMilliseconds;
        ASSERT_EQ(test::WalkArchive(rendered, sample::WriteAfs(std::vector<ByteVector>{adx})), Fault::None);
        const test::WavFile wav = test::ReadWav(rendered.out() / "QAR9800_.WAV");
        EXPECT_EQ(wav.chunks, (std::vector<std::string>{"fmt ", "data"}));
        EXPECT_EQ(wav.dataSize, wav.samples.size() * 2);
        ExpectRendered(wav.samples, decoded.samples, l.channels, l.loopStart, l.loopEnd, l.passes,
                       std::uint64_t{l.fadeMilliseconds} * l.rate / 1000);
    }
}

// A stream of several pieces, its loop starting inside a frame of the
// second: each pass is decoded again from the state kept where that frame
// began, which a piece boundary must not move. The frames are arbitrary
// codes under scales below 0x8000, which decode like any others.
TEST(LoopRender, ALoopBeyondTheFirstPieceComesBackSampleForSample) {
    constexpr std::uint32_t kFrames = 80000;  // more than one piece of 65,536 frames
    constexpr std::uint32_t kSamples = kFrames * 32;
    sample::AdxStreamOptions options;
    options.version = 4;
    options.loop = true;
    options.loopStart = 70000 * 32 + 5;
    options.loopEnd = kSamples - 40;
    ByteVector adx = sample::EncodeAdx(std::vector<std::int16_t>(kSamples, 0), 1, 44100, options);
    std::uint32_t seed = 12345;
    const std::size_t frames = adx.size() - kFrames * 18;
    for (std::size_t at = frames; at < adx.size(); ++at) {
        seed = seed * 1103515245 + 12345;
        adx[at] = static_cast<std::uint8_t>(seed >> 16);
        if ((at - frames) % 18 == 0) adx[at] &= 0x0F;  // a small scale: no saturation everywhere
    }
    const ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{adx});
    test::TestContext plain;
    ASSERT_EQ(test::WalkArchive(plain, archive), Fault::None);
    test::TestContext rendered;
    rendered->Settings.LoopPasses = 2;
    rendered->Settings.FadeMilliseconds = 100;
    ASSERT_EQ(test::WalkArchive(rendered, archive), Fault::None);
    ExpectRendered(test::ReadWav(rendered.out() / "QAR9800_.WAV").samples,
                   test::ReadWav(plain.out() / "QAR9800_.WAV").samples, 1, options.loopStart, options.loopEnd, 2, 4410);
}

TEST(LoopRender, AStreamWithoutALoopIsWrittenAsItIs) {
    const std::vector<std::int16_t> pcm = sample::SpokenSignal(22050, 2000, 1, 20000);
    const ByteVector archive = sample::WriteAfs(std::vector<ByteVector>{sample::EncodeAdx(pcm, 1, 22050)});
    test::TestContext plain;
    ASSERT_EQ(test::WalkArchive(plain, archive), Fault::None);
    test::TestContext rendered;
    rendered->Settings.LoopPasses = 3;
    rendered->Settings.FadeMilliseconds = 10000;
    ASSERT_EQ(test::WalkArchive(rendered, archive), Fault::None);
    EXPECT_EQ(test::ReadFileBytes(rendered.out() / "QAR9800_.WAV"), test::ReadFileBytes(plain.out() / "QAR9800_.WAV"));
}

#ifndef _WIN32
// Through the command line on the sample disc's music: the listing tells the
// rendered length, the file holds it, and the default fade is 10 seconds.
TEST(LoopRender, QarconvRendersTheSampleDiscsMusic) {
    test::TempDir disc;
    ASSERT_EQ(sample::WriteSampleSounds(disc.path()), 0);
    const fs::path exe = test::VoiceOnlyGame(disc.path(), sample::SampleVoiceArchive());
    test::TempDir plainOut;
    test::TempDir loopOut;
    ASSERT_EQ(
        test::RunCli("convert --game " + test::Quoted(exe) + " --out " + test::Quoted(plainOut.path()) + " sounds")
            .status,
        0);
    const test::CliOutcome rendered = test::RunCli("convert --game " + test::Quoted(exe) + " --out " +
                                                   test::Quoted(loopOut.path()) + " --loops 2 sounds");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const test::CliOutcome listed = test::RunCli("list --game " + test::Quoted(exe) + " --loops 2 sounds");
    for (const sample::SampleSound& sound : sample::SampleSounds()) {
        SCOPED_TRACE(sound.flatName);
        const test::WavFile plain = test::ReadWav(plainOut.path() / sound.flatName);
        const test::WavFile wav = test::ReadWav(loopOut.path() / sound.flatName);
        if (!sound.loop) {
            EXPECT_EQ(test::ReadFileBytes(loopOut.path() / sound.flatName),
                      test::ReadFileBytes(plainOut.path() / sound.flatName));
            continue;
        }
        const std::uint64_t fade = std::uint64_t{10} * sound.sampleRate;
        ExpectRendered(wav.samples, plain.samples, sound.channels, sound.loopStart, sound.loopEnd, 2, fade);
        const std::uint64_t frames = wav.samples.size() / static_cast<std::size_t>(sound.channels);
        EXPECT_NE(listed.out.find("\"file\":\"" + sound.flatName + "\",\"channels\":" + std::to_string(sound.channels) +
                                  ",\"rate\":" + std::to_string(sound.sampleRate) +
                                  ",\"samples\":" + std::to_string(frames) + ",\"loop_start\":null,\"loop_end\":null"),
                  std::string::npos)
            << listed.out;
    }
}
#endif

}  // namespace
}  // namespace qar
