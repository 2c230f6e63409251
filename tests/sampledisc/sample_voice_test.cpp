#include "sampledisc/sample_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/adx_decoder.h"
#include "jobs/jobs.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/afs_writer.h"
#include "sampledisc/sample_disc.h"
#include "tests/audio/audio_support.h"

namespace qar {
namespace {

// The whole way: encoder, archive, voice job, decoder, WAV writer. Each WAV
// holds its source signal up to the coding noise, and then the rest of the
// last frame.
TEST(SampleVoice, TheVoiceJobGivesBackEverySourceSignal) {
    test::TestContext context;
    test::TempDir game;
    ASSERT_EQ(sample::WriteSampleVoice(game.path()), 0);
    std::snprintf(context->Settings.GameRoot, sizeof context->Settings.GameRoot, "%s", game.folder().c_str());
    context->Job.ConvertCommand = JobCommand::Voice;
    RunJobOnThisThread(*context);
    EXPECT_TRUE(context.recorder().warnings.empty());

    const std::vector<sample::SampleVoiceStream> streams = sample::SampleVoiceStreams();
    std::vector<std::string> names;
    for (const auto& s : streams) names.push_back(s.wavName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::FileNames(context.out()), names);

    for (const sample::SampleVoiceStream& s : streams) {
        SCOPED_TRACE(s.wavName);
        const test::WavFile wav = test::ReadWav(context.out() / s.wavName);
        EXPECT_EQ(wav.channels, static_cast<std::uint32_t>(s.channels));
        EXPECT_EQ(wav.sampleRate, s.sampleRate);
        const std::size_t perChannel = s.pcm.size() / static_cast<std::size_t>(s.channels);
        const std::size_t whole = (perChannel + 31) / 32 * 32;
        ASSERT_EQ(wav.samples.size(), whole * static_cast<std::size_t>(s.channels));
        const double snr = test::SnrDb(s.pcm, wav.samples, s.pcm.size());
        std::printf("    [ measure ] %s: %u Hz, %d channel(s), %.1f dB\n", s.wavName.c_str(), s.sampleRate, s.channels,
                    snr);
        // Measured: 27 and 29 dB at 11,025 Hz, where the voices' harmonics come
        // close to the top of the band; 40 to 49 dB from 22,050 Hz up.
        EXPECT_GE(snr, s.sampleRate <= 11025 ? 25.0 : 38.0);
    }
}

TEST(AdxEncoder, WritesTheHeaderTheWalkReads) {
    const std::vector<std::int16_t> pcm(2 * 70, 100);
    for (const std::uint16_t d : {sample::kAdxDefaultSignatureOffset, std::uint16_t{0x40}, std::uint16_t{2}}) {
        SCOPED_TRACE(d);
        const std::vector<std::uint8_t> adx = sample::EncodeAdx(pcm, 2, 0x0001F400);
        const std::vector<std::uint8_t> other = sample::EncodeAdx(pcm, 2, 0x0001F400, d);
        const std::size_t dd = std::max(d, sample::kAdxMinSignatureOffset);
        ASSERT_EQ(other.size(), dd + 4 + 3 * 2 * kAdxFrameBytes);  // 70 samples: three frames a channel
        EXPECT_EQ(other[0], 0x80);
        EXPECT_EQ(ReadBe16(other, 2), dd);
        EXPECT_EQ(other[7], 2);
        EXPECT_EQ(ReadBe32(other, 8), 0x0001F400u);
        EXPECT_EQ(ReadBe32(other, 12), 70u);
        EXPECT_EQ(std::string(other.begin() + static_cast<std::ptrdiff_t>(dd) - 2,
                              other.begin() + static_cast<std::ptrdiff_t>(dd) + 4),
                  "(c)CRI");
        // The frames do not depend on where the header puts them.
        EXPECT_TRUE(std::equal(adx.end() - 3 * 36, adx.end(), other.end() - 3 * 36));
    }
}

// Scales stay below 0x8000 whatever the signal, and the codes follow the
// decoder's own state, so even full-scale edges come back closely.
TEST(AdxEncoder, TracksTheDecoderThroughFullScaleEdges) {
    std::vector<std::int16_t> square(32 * 40);
    for (std::size_t k = 0; k < square.size(); ++k) square[k] = (k / 50) % 2 == 0 ? 30000 : -30000;
    const std::vector<std::uint8_t> frames = sample::EncodeAdxFrames(square, 1);
    ASSERT_EQ(frames.size(), 40 * kAdxFrameBytes);
    for (std::size_t f = 0; f < frames.size(); f += kAdxFrameBytes) EXPECT_LT(frames[f], 0x80) << f;
    std::vector<std::uint8_t> pcm(square.size() * 2);
    ASSERT_EQ(DecodeAdx(frames, pcm, static_cast<std::int32_t>(square.size()), 1), 1280);
    std::vector<std::int16_t> decoded;
    for (std::size_t k = 0; k < square.size(); ++k)
        decoded.push_back(static_cast<std::int16_t>(pcm[2 * k] | pcm[2 * k + 1] << 8));
    const double snr = test::SnrDb(square, decoded, square.size());
    std::printf("    [ measure ] near full-scale square wave: %.1f dB\n", snr);
    EXPECT_GE(snr, 15.0);

    const std::vector<std::int16_t> silence(100, 0);
    const std::vector<std::uint8_t> quiet = sample::EncodeAdxFrames(silence, 1);
    EXPECT_EQ(quiet, std::vector<std::uint8_t>(4 * kAdxFrameBytes, 0));
}

TEST(AfsWriter, LaysOutTheTableAndAlignsTheEntries) {
    const std::vector<sample::ByteVector> entries = {{1, 2, 3}, {}, sample::ByteVector(0x801, 7)};
    const sample::ByteVector afs = sample::WriteAfs(entries);
    EXPECT_EQ(std::string(afs.begin(), afs.begin() + 4), std::string("AFS\0", 4));
    EXPECT_EQ(ReadLe16(afs, 4), 3u);
    const std::uint32_t offsets[] = {0x800, 0x1000, 0x1000};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(ReadLe32(afs, 8 + 8 * i), offsets[i]) << i;
        EXPECT_EQ(ReadLe32(afs, 12 + 8 * i), entries[i].size()) << i;
        EXPECT_TRUE(std::equal(entries[i].begin(), entries[i].end(), afs.begin() + offsets[i]));
    }
    EXPECT_EQ(afs.size(), 0x2000u);
    EXPECT_EQ(ReadLe32(afs, 8 + 8 * 3), 0x2000u);  // the trailing pair: an empty block at the end
}

}  // namespace
}  // namespace qar
