// ffmpeg and sox as judges: streams that ffmpeg encoded, decoded by the voice
// archive walk and by ffmpeg itself, and sox reading the WAV files we write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/adx_decoder.h"
#include "audio/adx_header.h"
#include "engine/game_folder.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/afs_writer.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_sounds.h"
#include "sampledisc/sample_voice.h"
#include "tests/audio/audio_support.h"

#ifndef _WIN32
#include "tests/output/image_magick.h"  // RunForOutput
#include "tests/support/cli_run.h"
#endif

namespace qar {
namespace {

#ifndef _WIN32

struct Oracle {
    const char* what;
    const char* source;  // an ffmpeg lavfi source
    int channels;
    int rate;
};

// ffmpeg derives its two coefficients from the header's cutoff and the sample
// rate, in 12 fraction bits, each rounded to the nearest: at 44,100 Hz and
// 500 Hz they are 7334 and -3283. Ours, from the same formula rounded down
// and scaled to 14 bits, are 29336 / 4 = 7334 and 13136 / 4 = 3284: the
// second differs by 1/4096, and the predictor carries that difference on, so
// the two decodes drift apart by a few per cent of the signal, never
// identical. The drift itself is exactly predictable, though. With o our
// samples, r ffmpeg's, e = o - r, (A, B) our pair and (a, b) four times
// ffmpeg's, both decoders add the same code x scale to
//   ours:   floor((A o[n-1] - B o[n-2]) / 16384)
//   ffmpeg: floor((a r[n-1] - b r[n-2]) / 16384)
// so wherever neither output saturates,
//   | 16384 e[n] - A e[n-1] - (A - a) r[n-1] + B e[n-2] + (B - b) r[n-2] | < 16384.
// Wrong rounding, a wrong coefficient, swapped nibbles or a predictor that
// forgets the saturation all break that bound within a frame or two.
const Oracle kOracles[] = {
    {"mono 440 Hz", "sine=frequency=440:duration=1:sample_rate=44100", 1, 44100},
    {"stereo tones near full scale", "aevalsrc=0.95*sin(2*PI*440*t)|0.9*sin(2*PI*(300+2000*t)*t):s=44100:d=1", 2,
     44100},
    {"stereo chirp and noise",
     "aevalsrc=0.6*sin(2*PI*(100+3000*t)*t)+0.05*(random(0)-0.5)|0.4*sin(2*PI*880*t)*sin(2*PI*3*t):s=44100:d=1.5", 2,
     44100},
    // Full-scale square waves: the decode saturates at every edge and the
    // scales pass 5766, where a 32-bit sum would wrap.
    {"stereo square waves", "aevalsrc=sgn(sin(2*PI*220*t))|0.99*sgn(sin(2*PI*350*t+1)):s=44100:d=0.5", 2, 44100},
    // Every other rate has a predictor of its own.
    {"mono 440 Hz at 11,025 Hz", "sine=frequency=440:duration=1:sample_rate=11025", 1, 11025},
    {"mono 440 Hz at 22,050 Hz", "sine=frequency=440:duration=1:sample_rate=22050", 1, 22050},
    {"stereo chirp at 22,050 Hz", "aevalsrc=0.6*sin(2*PI*(100+2000*t)*t)|0.4*sin(2*PI*880*t):s=22050:d=1", 2, 22050},
    {"stereo tones at 32,000 Hz", "aevalsrc=0.9*sin(2*PI*440*t)|0.5*sin(2*PI*(300+2000*t)*t):s=32000:d=1", 2, 32000},
    {"stereo chirp at 48,000 Hz", "aevalsrc=0.6*sin(2*PI*(100+3000*t)*t)|0.4*sin(2*PI*880*t):s=48000:d=1", 2, 48000},
};

// ffmpeg's pair, four times its 12-bit values; the second to be subtracted.
AdxCoefficients FfmpegCoefficients(int cutoff, int rate) {
    const double a = std::sqrt(2.0) - std::cos(2.0 * M_PI * cutoff / rate);
    const double b = std::sqrt(2.0) - 1.0;
    const double c = (a - std::sqrt((a + b) * (a - b))) / b;
    return {4 * std::lrint(c * 2.0 * 4096), -4 * std::lrint(-(c * c) * 4096)};
}

std::vector<std::int16_t> AsSamples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        out.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
    }
    return out;
}

// Samples of one channel whose difference to ffmpeg's the coefficient
// difference does not explain. Where either decode saturates the bound does
// not apply; there the two must at least lie on the same side of zero.
std::size_t UnexplainedSamples(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& ffmpeg,
                               std::size_t channels, std::size_t channel, int rate) {
    const AdxCoefficients our = AdxCoefficientsFor(sample::kAdxEncoderCutoffHz, static_cast<std::uint32_t>(rate));
    const AdxCoefficients their = FfmpegCoefficients(sample::kAdxEncoderCutoffHz, rate);
    constexpr std::int64_t kOne = 16384;
    auto at = [&](const std::vector<std::int16_t>& s, std::size_t n, std::size_t back) -> std::int64_t {
        return n < back ? 0 : s[(n - back) * channels + channel];
    };
    auto saturated = [](std::int64_t v) { return v == INT16_MIN || v == INT16_MAX; };
    std::size_t unexplained = 0;
    for (std::size_t n = 0; n < ffmpeg.size() / channels; ++n) {
        const std::int64_t o = at(ours, n, 0);
        const std::int64_t r = at(ffmpeg, n, 0);
        if (saturated(o) || saturated(r)) {
            if ((o < 0) != (r < 0)) ++unexplained;
            continue;
        }
        const std::int64_t e1 = at(ours, n, 1) - at(ffmpeg, n, 1);
        const std::int64_t e2 = at(ours, n, 2) - at(ffmpeg, n, 2);
        const std::int64_t residue = kOne * (o - r) - our.first * e1 - (our.first - their.first) * at(ffmpeg, n, 1) +
                                     our.second * e2 + (our.second - their.second) * at(ffmpeg, n, 2);
        if (residue <= -kOne || residue >= kOne) ++unexplained;
    }
    return unexplained;
}

using test::Quoted;

std::vector<std::int16_t> FfmpegDecode(const std::filesystem::path& adx) {
    bool ok = false;
    const std::vector<std::int16_t> reference = AsSamples(test::RunForOutput(
        "ffmpeg -nostdin -hide_banner -loglevel error -f adx -i " + Quoted(adx) + " -f s16le -", ok));
    EXPECT_TRUE(ok) << "ffmpeg could not decode";
    EXPECT_FALSE(reference.empty());
    return reference;
}

bool FfmpegEncode(const Oracle& o, const std::filesystem::path& adx) {
    bool ok = false;
    test::RunForOutput("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" + std::string(o.source) +
                           "\" -ac " + std::to_string(o.channels) + " -ar " + std::to_string(o.rate) +
                           " -c:a adpcm_adx " + Quoted(adx),
                       ok);
    return ok;
}

// Holds one of our WAV files against ffmpeg's own decode of its stream.
void Judge(const char* what, const std::filesystem::path& wavPath, const std::vector<std::int16_t>& reference,
           int channels, int rate, double minSnrDb) {
    const test::WavFile wav = test::ReadWav(wavPath);
    EXPECT_EQ(wav.channels, static_cast<std::uint32_t>(channels));
    EXPECT_EQ(wav.sampleRate, static_cast<std::uint32_t>(rate));
    // ffmpeg stops at the end frame that its encoder appends; the header's
    // count may take that frame in, so ours can be one frame longer.
    const auto count = static_cast<std::size_t>(channels);
    ASSERT_GE(wav.samples.size(), reference.size());
    ASSERT_LE(wav.samples.size(), reference.size() + 32 * count);
    for (std::size_t channel = 0; channel < count; ++channel) {
        EXPECT_EQ(UnexplainedSamples(wav.samples, reference, count, channel, rate), 0u) << "channel " << channel;
    }
    const double snr = test::SnrDb(reference, wav.samples, reference.size());
    std::printf("    [ measure ] %s: %.1f dB against ffmpeg over %zu values\n", what, snr, reference.size());
    EXPECT_GE(snr, minSnrDb);
}

std::vector<std::int16_t> FixedPairDecode(const sample::ByteVector& adx);

// How many values differ from ffmpeg's, and by how much at most.
std::string Distance(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& reference) {
    std::size_t differ = 0;
    int largest = 0;
    for (std::size_t k = 0; k < reference.size() && k < ours.size(); ++k) {
        const int miss = std::abs(ours[k] - reference[k]);
        differ += miss != 0;
        largest = std::max(largest, miss);
    }
    return std::to_string(differ) + " of " + std::to_string(reference.size()) + " differ, by at most " +
           std::to_string(largest) + ", " +
           std::to_string(test::SnrDb(reference, ours, reference.size())).substr(0, 5) + " dB";
}

// Wraps the stream in an archive, runs the walk, and judges the WAV.
void JudgeAgainstFfmpeg(const char* what, const std::filesystem::path& adx, int channels, int rate, double minSnrDb) {
    const std::vector<std::int16_t> reference = FfmpegDecode(adx);
    test::TestContext context;
    const std::vector<sample::ByteVector> entries = {test::ReadFileBytes(adx)};
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(entries)), Fault::None);
    Judge(what, context.out() / "QAR9800_.WAV", reference, channels, rate, minSnrDb);
    std::printf("    [ measure ] %s: ours %s; with the fixed pair %s\n", what,
                Distance(test::ReadWav(context.out() / "QAR9800_.WAV").samples, reference).c_str(),
                Distance(FixedPairDecode(entries[0]), reference).c_str());
}

#endif

// The suite also runs under Wine, where ffmpeg and sox are not run.
class AdxOracle : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "ffmpeg and sox are not run under Windows";
#endif
    }
};

TEST_F(AdxOracle, OurDecodeOfFfmpegsStreamsMatchesFfmpegsOwn) {
#ifndef _WIN32
    for (const Oracle& o : kOracles) {
        SCOPED_TRACE(o.what);
        test::TempDir work;
        const std::filesystem::path adx = work.path() / "x.adx";
        ASSERT_TRUE(FfmpegEncode(o, adx)) << "ffmpeg could not encode";
        JudgeAgainstFfmpeg(o.what, adx, o.channels, o.rate, 20);  // the drift alone: 26 to 44 dB here
    }
#endif
}

// The same through the command-line converter, as a user runs it: a game
// folder with an executable of the one known size, the two palette files, and
// an archive of ffmpeg's streams, one a single-stream entry, one in a table.
TEST_F(AdxOracle, QarconvConvertsFfmpegsStreamsLikeFfmpeg) {
#ifndef _WIN32
    const Oracle& mono = kOracles[0];
    const Oracle& stereo = kOracles[2];
    test::TempDir game;
    test::TempDir out;
    const std::filesystem::path monoAdx = game.path() / "mono.adx";
    const std::filesystem::path stereoAdx = game.path() / "stereo.adx";
    ASSERT_TRUE(FfmpegEncode(mono, monoAdx));
    ASSERT_TRUE(FfmpegEncode(stereo, stereoAdx));
    const std::vector<sample::ByteVector> entries = {
        test::ReadFileBytes(monoAdx),
        sample::MakeStreamTable(std::vector<sample::ByteVector>{test::ReadFileBytes(stereoAdx)})};
    const std::filesystem::path exe = test::VoiceOnlyGame(game.path(), sample::WriteAfs(entries));

    const test::CliOutcome converted =
        test::RunCli("convert --game " + Quoted(exe) + " --out " + Quoted(out.path()) + " voice");
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(test::FileNames(out.path()), (std::vector<std::string>{"QAR9800_.WAV", "QAR9801_000.WAV"}));
    Judge(mono.what, out.path() / "QAR9800_.WAV", FfmpegDecode(monoAdx), mono.channels, mono.rate, 20);
    Judge(stereo.what, out.path() / "QAR9801_000.WAV", FfmpegDecode(stereoAdx), stereo.channels, stereo.rate, 20);
#endif
}

// The sample disc's standalone streams, converted by the sounds job and
// each held against ffmpeg's decode of the .ADX file itself.
TEST_F(AdxOracle, TheSoundsJobDecodesEachStandaloneStreamLikeFfmpeg) {
#ifndef _WIN32
    test::TempDir disc;
    test::TempDir out;
    ASSERT_EQ(sample::WriteSampleSounds(disc.path()), 0);
    const std::filesystem::path exe = test::VoiceOnlyGame(disc.path(), sample::SampleVoiceArchive());
    const test::CliOutcome converted =
        test::RunCli("convert --game " + Quoted(exe) + " --out " + Quoted(out.path()) + " sounds");
    EXPECT_EQ(converted.status, 0) << converted.err;
    int streams = 0;
    for (const sample::SampleSound& sound : sample::SampleSounds()) {
        if (sound.entry >= 0) continue;
        ++streams;
        SCOPED_TRACE(sound.game);
        Judge(sound.game.c_str(), out.path() / sound.flatName, FfmpegDecode(disc.path() / sound.game), sound.channels,
              static_cast<int>(sound.sampleRate), 20);
    }
    EXPECT_EQ(streams, 2);
#endif
}

// Scales no encoder would choose, up to 0x7FFF (ffmpeg reads 0x8000 and up as
// an end mark), with arbitrary codes: the sums pass 2^31, and ffmpeg, which
// never multiplies by 16384, saturates where a 32-bit sum would have wrapped.
TEST_F(AdxOracle, FfmpegAgreesOnStreamsOfLargeScales) {
#ifndef _WIN32
    constexpr std::uint16_t kScales[] = {0x7FFF, 0x5A00, 0x2000, 0x0800, 0x0100, 0x0010};
    constexpr int kFrames = 240;
    std::vector<std::uint8_t> stream = sample::EncodeAdx({}, 2, 44100);
    std::uint32_t noise = 12345;
    for (int f = 0; f < kFrames; ++f) {
        const std::uint16_t scale = kScales[f / 2 % std::size(kScales)];
        stream.push_back(static_cast<std::uint8_t>(scale >> 8));
        stream.push_back(static_cast<std::uint8_t>(scale));
        for (std::size_t i = 2; i < kAdxFrameBytes; ++i) {
            noise = noise * 1103515245u + 12345u;
            stream.push_back(static_cast<std::uint8_t>(noise >> 16));
        }
    }
    const std::uint32_t samples = kFrames / 2 * kAdxSamplesPerFrame;
    for (int i = 0; i < 4; ++i)
        stream[0x0C + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(samples >> (24 - 8 * i));
    test::TempDir work;
    test::WriteFileBytes(work.path() / "big.adx", stream);
    JudgeAgainstFfmpeg("large scales", work.path() / "big.adx", 2, 44100, 20);
#endif
}

#ifndef _WIN32
std::string SoxInfo(const std::filesystem::path& wav, const char* what) {
    bool ok = false;
    const std::vector<std::uint8_t> text =
        test::RunForOutput(std::string("sox --i ") + what + " " + Quoted(wav) + " 2>/dev/null", ok);
    if (!ok) return "(sox failed)";
    std::string value(text.begin(), text.end());
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

#endif

// Every WAV of the sample disc's voice archive, plus the corners of the
// header: no samples, and a three-channel stream written as two channels.
TEST_F(AdxOracle, SoxReadsEveryWavTheWalkWritesAsItsHeaderSays) {
#ifndef _WIN32
    test::TestContext context;
    test::TempDir game;
    ASSERT_EQ(sample::WriteSampleVoice(game.path()), 0);
    const std::filesystem::path archive = game.path() / "DATA" / "ZDX" / "QAR98BGM.AFS";
    ASSERT_EQ(OpenInput(*context, archive.string().c_str()), 0);
    ASSERT_EQ(ExtractVoiceArchive(*context), Fault::None);
    CloseInput(*context);

    std::vector<std::uint8_t> empty = sample::EncodeAdx({}, 1, 8000);
    std::vector<std::uint8_t> three = sample::EncodeAdx(std::vector<std::int16_t>(2 * 50, 1000), 2, 12000);
    three[0x07] = 3;
    const std::vector<sample::ByteVector> corners = {
        sample::MakeStreamTable(std::vector<sample::ByteVector>{empty, three})};
    ASSERT_EQ(test::WalkArchive(context, sample::WriteAfs(corners)), Fault::None);

    const std::vector<std::string> names = test::FileNames(context.out());
    ASSERT_EQ(names.size(), sample::SampleVoiceStreams().size() + 2);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = context.out() / name;
        const test::WavFile wav = test::ReadWav(path);
        EXPECT_EQ(SoxInfo(path, "-r"), std::to_string(wav.sampleRate));
        EXPECT_EQ(SoxInfo(path, "-c"), std::to_string(wav.channels));
        EXPECT_EQ(SoxInfo(path, "-b"), "16");
        EXPECT_EQ(SoxInfo(path, "-s"), std::to_string(wav.dataSize / wav.blockAlign));
        bool ok = false;
        const std::vector<std::uint8_t> stat = test::RunForOutput("sox " + Quoted(path) + " -n stat 2>&1", ok);
        EXPECT_TRUE(ok);
        const std::string text(stat.begin(), stat.end());
        const std::size_t at = text.find("Samples read:");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(std::stoull(text.substr(at + 13)), wav.samples.size());
    }
    EXPECT_EQ(SoxInfo(context.out() / "QAR9800_001.WAV", "-c"), "2");
    EXPECT_EQ(SoxInfo(context.out() / "QAR9800_000.WAV", "-s"), "0");
#endif
}

}  // namespace
}  // namespace qar

namespace qar {
namespace {

#ifndef _WIN32
void WalkSampleArchive(test::TestContext& context) {
    test::TempDir game;
    EXPECT_EQ(sample::WriteSampleVoice(game.path()), 0);
    const std::filesystem::path archive = game.path() / "DATA" / "ZDX" / "QAR98BGM.AFS";
    EXPECT_EQ(OpenInput(*context, archive.string().c_str()), 0);
    EXPECT_EQ(ExtractVoiceArchive(*context), Fault::None);
    CloseInput(*context);
    EXPECT_TRUE(context.recorder().warnings.empty());
}

// The samples the decoder gave every stream before the predictor followed
// the header: the fixed pair whatever the rate.
std::vector<std::int16_t> FixedPairDecode(const sample::ByteVector& adx) {
    const AdxHeader header = ReadAdxHeader(adx, 0);
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(header.sampleCount + 32) * 4);
    const std::int32_t values =
        DecodeAdx(Bytes(adx).subspan(header.framesOffset), pcm, header.sampleCount, header.channels);
    pcm.resize(static_cast<std::size_t>(std::max(values, 0)) * 2);
    return AsSamples(pcm);
}
#endif

// Every stream of the sample disc against ffmpeg's decode of it: at every
// rate as close as the 44,100 Hz streams, whose predictor never changed.
TEST_F(AdxOracle, EveryRateOfTheSampleDiscDecodesAsCloseToFfmpegAsTheFixedRate) {
#ifndef _WIN32
    test::TestContext context;
    WalkSampleArchive(context);
    test::TempDir work;
    double worstFixedRate = 200;
    double worstOther = 200;
    for (const sample::SampleVoiceStream& s : sample::SampleVoiceStreams()) {
        SCOPED_TRACE(s.wavName);
        const std::filesystem::path adx = work.path() / (s.wavName + ".adx");
        test::WriteFileBytes(adx, s.adx);
        const std::vector<std::int16_t> reference = FfmpegDecode(adx);
        const test::WavFile wav = test::ReadWav(context.out() / s.wavName);
        ASSERT_GE(wav.samples.size(), reference.size());
        for (std::size_t channel = 0; channel < static_cast<std::size_t>(s.channels); ++channel) {
            EXPECT_EQ(UnexplainedSamples(wav.samples, reference, static_cast<std::size_t>(s.channels), channel,
                                         static_cast<int>(s.sampleRate)),
                      0u);
        }
        const double snr = test::SnrDb(reference, wav.samples, reference.size());
        const double before = test::SnrDb(reference, FixedPairDecode(s.adx), reference.size());
        std::printf("    [ measure ] %s, %u Hz: %.1f dB against ffmpeg (with the fixed pair: %.1f dB)\n",
                    s.wavName.c_str(), s.sampleRate, snr, before);
        double& worst = s.sampleRate == kAdxFixedSampleRate ? worstFixedRate : worstOther;
        worst = std::min(worst, snr);
    }
    EXPECT_LT(worstFixedRate, 200) << "the disc holds 44,100 Hz streams";
    EXPECT_GE(worstOther, worstFixedRate);
#endif
}

// libsndfile reads the sample chunk: the loop of each header, as the header
// gives it, and no chunk at all for a stream without a loop.
TEST_F(AdxOracle, SndfileReadsTheLoopOfEveryStream) {
#ifndef _WIN32
    test::TestContext context;
    WalkSampleArchive(context);
    int loops = 0;
    for (const sample::SampleVoiceStream& s : sample::SampleVoiceStreams()) {
        SCOPED_TRACE(s.wavName);
        bool ok = false;
        const std::vector<std::uint8_t> bytes =
            test::RunForOutput("sndfile-info " + Quoted(context.out() / s.wavName) + " 2>&1", ok);
        ASSERT_TRUE(ok) << "sndfile-info (sndfile-programs) could not run";
        const std::string text(bytes.begin(), bytes.end());
        ASSERT_NE(text.find("Frames      : "), std::string::npos) << text;
        if (!s.loop) {
            EXPECT_EQ(text.find("smpl"), std::string::npos) << text;
            EXPECT_EQ(test::ReadWav(context.out() / s.wavName).dataOffset, kWavHeaderSize);
            continue;
        }
        ++loops;
        EXPECT_NE(text.find("Loop Count   : 1"), std::string::npos) << text;
        char loop[96];
        std::snprintf(loop, sizeof loop, "Type :  0  Start : %5u  End : %5u", s.loopStart, s.loopEnd);
        EXPECT_NE(text.find(loop), std::string::npos) << loop << "\n" << text;
    }
    EXPECT_EQ(loops, 2);
#endif
}

}  // namespace
}  // namespace qar
