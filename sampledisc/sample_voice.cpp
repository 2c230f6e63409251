/*
 * Synthesises speech-like signals in integer arithmetic and packs them as ADX streams into one AFS
 * archive, along with the list of WAV files expected from it. SpokenSignal adds up harmonics
 * weighted by vowel resonances, and SpokenChannels pairs two voices for stereo. The table kEntries
 * drives both results: SampleVoiceArchive encodes every planned stream, while SampleVoiceStreams
 * lists those whose signature is intact. Both walk the table in the same order, and an entry's
 * position in it becomes its number in the archive and in the WAV name.
 */
#include "sampledisc/sample_voice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "sampledisc/adx_encoder.h"
#include "sampledisc/sample_disc.h"

namespace qar::sample {
namespace {

// ---- The signal ------------------------------------------------------------

// Bhaskara's approximation of a sine over half a turn, in integers: within
// 0.2 % of the true curve, and the same on every platform.
constexpr std::int64_t kFullScale = 32767;
// The whole 32-bit range of phase is one turn: the top bit picks the sign and the next 15 bits the
// place within the half turn. At 0x40000000, x is 0x4000 and the quotient is exactly 32767;
// 0xC0000000 gives -32767.
std::int64_t IntegerSine(std::uint32_t phase) {
    constexpr std::int64_t kHalfTurn = 0x8000;
    const std::int64_t x = (phase >> 16) & (kHalfTurn - 1);
    const std::int64_t u = x * (kHalfTurn - x);
    const std::int64_t value = 16 * u * kFullScale / (5 * kHalfTurn * kHalfTurn - 4 * u);
    return (phase >> 31) != 0 ? -value : value;
}

struct Vowel {
    std::array<std::int64_t, 3> formantHz;
};
// a, i, u, e, o: the first three formants of an adult voice.
constexpr std::array<Vowel, 5> kVowels = {{
    {{730, 1090, 2440}},
    {{270, 2290, 3010}},
    {{300, 870, 2240}},
    {{530, 1840, 2480}},
    {{570, 840, 2410}},
}};
constexpr std::array<std::int64_t, 3> kFormantGain = {1000, 600, 250};
constexpr std::array<std::int64_t, 3> kFormantWidthHz = {90, 120, 170};

// Fundamental frequencies of the voices, in hundredths of a hertz.
constexpr std::array<std::int64_t, 8> kVoicePitch = {19000, 12000, 24000, 15000, 21000, 10000, 17000, 26000};
// Relative stress of successive syllables, in 1/16.
constexpr std::array<std::int64_t, 5> kSyllableStress = {16, 12, 14, 9, 13};

// At 22050 Hz a syllable is 4851 samples and the gap 1323, so a new syllable starts every 6174
// samples.
constexpr std::int64_t kSyllableMs = 220;
constexpr std::int64_t kGapMs = 60;
constexpr std::int64_t kOnsetNoiseMs = 25;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kHarmonicCeilingHz = 5000;
constexpr std::int64_t kNyquistMarginHz = 300;
constexpr std::size_t kMaxHarmonics = 48;
// Weights are recomputed every block, as the pitch glides.
constexpr std::uint32_t kWeightBlock = 32;
constexpr std::int64_t kEnvelopeOne = 1024;
constexpr std::int64_t kNoiseShare = 6;  // the onset noise peaks at 1/6 of the voice
constexpr std::int64_t kPhaseTurn = std::int64_t{1} << 32;

// Glottal tilt and the three formant resonances at harmonic frequency `hz`.
std::int64_t HarmonicWeight(const Vowel& vowel, std::int64_t hz, std::size_t harmonic) {
    std::int64_t weight = 0;
    for (std::size_t f = 0; f < kFormantGain.size(); ++f) {
        const std::int64_t width = kFormantWidthHz[f];
        const std::int64_t miss = hz - vowel.formantHz[f];
        // A resonance gives its full gain at the formant and half of it one width away: the first
        // formant of a adds 1000 at 730 Hz and 500 at 820 Hz.
        weight += kFormantGain[f] * width * width / (width * width + miss * miss);
    }
    return weight * 8 / static_cast<std::int64_t>(harmonic + 7);
}

// Rises over the first 15 %, falls over the last 30 % of the syllable.
std::int64_t SyllableEnvelope(std::int64_t position, std::int64_t length) {
    // For 4851 samples the rise is 727 and the fall 1455. If either rounds to zero in a very short
    // syllable, no position inside it takes that branch, so neither division meets a zero.
    const std::int64_t rise = length * 15 / 100;
    const std::int64_t fall = length * 30 / 100;
    if (position < rise) return kEnvelopeOne * position / rise;
    if (position > length - fall) return kEnvelopeOne * (length - position) / fall;
    return kEnvelopeOne;
}

}  // namespace

// Needs a rate of at least 5, or the period rounds to zero and cannot divide n. Zero samples give
// an empty vector. Phase and noise carry over from sample to sample, so the signal has to be
// computed from its start.
std::vector<std::int16_t> SpokenSignal(std::uint32_t sampleRate, std::uint32_t samples, std::uint32_t voice,
                                       std::int32_t peak) {
    std::vector<std::int16_t> out(samples, 0);
    const std::int64_t rate = sampleRate;
    const std::int64_t syllable = rate * kSyllableMs / kMsPerSecond;
    const std::int64_t period = syllable + rate * kGapMs / kMsPerSecond;
    const std::int64_t noiseLength = rate * kOnsetNoiseMs / kMsPerSecond;
    // Harmonics must stay below half the sample rate, or they would fold back as false tones. The
    // margin decides below 10600 Hz; from there up the fixed ceiling does.
    const std::int64_t topHz = std::min(kHarmonicCeilingHz, rate / 2 - kNyquistMarginHz);
    const std::int64_t basePitch = kVoicePitch[voice % kVoicePitch.size()];

    std::uint32_t phase = 0;
    std::uint32_t noise = 0x1234567u + voice * 0x9E3779B9u;
    std::array<std::int64_t, kMaxHarmonics> weights{};
    // Starting at 1 keeps the division by weightSum valid when no harmonic fits under topHz.
    std::int64_t weightSum = 1;
    std::size_t harmonics = 0;
    for (std::uint32_t n = 0; n < samples; ++n) {
        const std::int64_t number = n / period;
        const std::int64_t position = n % period;
        const std::int64_t stress = kSyllableStress[static_cast<std::size_t>(number) % kSyllableStress.size()];
        // Steps of two through five vowels visit all of them before one repeats: voice 0 says a,
        // u, o, i, e.
        const Vowel& vowel = kVowels[(voice * 3 + static_cast<std::size_t>(number) * 2) % kVowels.size()];
        // The pitch falls through a syllable, or rises through every third
        // one, by a fifth of the voice's pitch.
        const std::int64_t glide = basePitch / 5 * position / period;
        // Voice 0 has a base of 19000, so its pitch falls from 20900 towards 17100, and in
        // syllables 2, 5, 8 climbs from 17100 towards 20900.
        const std::int64_t pitch =
            number % 3 == 2 ? basePitch - basePitch / 10 + glide : basePitch + basePitch / 10 - glide;
        // Pitch is in hundredths of a hertz, hence the 100. The phase advances in the gaps too and
        // wraps at 32 bits just as a turn ends, so it runs on without a jump.
        phase += static_cast<std::uint32_t>(pitch * kPhaseTurn / (100 * rate));

        // Blocks are counted from the start of the signal, not of the syllable, so up to 31
        // samples of a new syllable can keep the last vowel's weights; the envelope is still low
        // there.
        if (n % kWeightBlock == 0) {
            harmonics = 0;
            weightSum = 1;
            for (std::size_t k = 1; k <= kMaxHarmonics && pitch * static_cast<std::int64_t>(k) / 100 < topHz; ++k) {
                weights[k - 1] = HarmonicWeight(vowel, pitch * static_cast<std::int64_t>(k) / 100, k);
                weightSum += weights[k - 1];
                harmonics = k;
            }
        }
        if (position >= syllable) continue;

        std::int64_t sum = 0;
        for (std::size_t k = 1; k <= harmonics; ++k) {
            // The product wraps modulo one turn, which leaves exactly the phase of harmonic k.
            sum += weights[k - 1] * IntegerSine(phase * static_cast<std::uint32_t>(k));
        }
        // Dividing by the sum of the weights keeps the voice within peak, whatever the vowel or
        // the number of harmonics.
        std::int64_t value = sum * peak / (weightSum * kFullScale);
        if (position < noiseLength) {
            noise = noise * 1664525u + 1013904223u;  // a linear congruential generator
            const std::int64_t white = static_cast<std::int64_t>(noise >> 16) - 0x8000;
            // The burst fades linearly to nothing: with a peak of 24000 it starts at up to 4000
            // either way, before the envelope is applied.
            value += white * peak / (0x8000 * kNoiseShare) * (noiseLength - position) / noiseLength;
        }
        // With a peak of 20000 the second syllable, of stress 12, stays within 15000. The clamp
        // guards the narrowing cast against a peak beyond 16 bits.
        value = value * SyllableEnvelope(position, syllable) / kEnvelopeOne * stress / 16;
        out[n] = static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
    }
    return out;
}

namespace {

// ---- The archive -----------------------------------------------------------

enum class Shape { kAtStart, kAfterFiller, kTable };

// The sound folder's plan type has the same name but no signature field before version, so rows
// cannot move between the two tables unchanged.
struct StreamPlan {
    int channels;
    std::uint32_t sampleRate;
    std::uint32_t samples;  // per channel
    std::uint32_t voice;    // the right channel speaks with voice + 1
    std::int32_t peak;
    bool signature;  // false: "(c)CRI" broken, so the stream yields no file
    std::uint8_t version = 3;
    bool loop = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;  // the loop's last sample
};

struct EntryPlan {
    Shape shape;
    // How many of the three slots count; the rest are ignored. A shape other than kTable needs at
    // least one, since the archive takes front().
    std::size_t streamCount;
    std::array<StreamPlan, 3> streams;
};

constexpr EntryPlan kEntries[] = {
    {Shape::kAtStart, 1, {{{1, 22050, 22050, 0, 20000, true}}}},
    {Shape::kAfterFiller, 1, {{{2, 44100, 35280, 1, 24000, true}}}},
    {Shape::kTable,
     3,
     {{{1, 11025, 8000, 2, 18000, true}, {1, 22050, 5000, 3, 18000, false}, {2, 32000, 24000, 4, 26000, true}}}},
    {Shape::kAtStart, 1, {{{2, 11025, 11025, 5, 22000, true}}}},
    {Shape::kTable, 0, {}},  // an empty stream table: no file
    // Near full scale, and a sample count that ends inside a frame.
    {Shape::kAtStart, 1, {{{1, 32000, 16001, 6, 32000, true}}}},
    {Shape::kAfterFiller, 1, {{{1, 44100, 66150, 7, 16000, true}}}},
    {Shape::kAtStart, 1, {{{2, 48000, 36000, 0, 24000, true}}}},
    // Loops as each header version holds them; the version-4 loop ends on
    // the stream's last sample.
    {Shape::kAtStart, 1, {{{1, 32000, 20000, 2, 22000, true, 3, true, 4000, 17999}}}},
    {Shape::kTable,
     2,
     {{{2, 22050, 18000, 3, 20000, true, 4, true, 1234, 17999}, {1, 48000, 12000, 4, 20000, true, 4}}}},
};

// The six characters begin two bytes before the offset, and 5 more bytes reach the final I.
constexpr std::size_t kSignatureLastByte = kAdxDefaultSignatureOffset - 2 + 5;
constexpr std::uint8_t kBrokenSignatureByte = 'X';

std::vector<std::int16_t> PlanSignal(const StreamPlan& plan) {
    return SpokenChannels(plan.channels, plan.sampleRate, plan.samples, plan.voice, plan.peak);
}

std::string WavName(std::size_t entry, int stream) {
    char name[32];
    if (stream < 0) {
        std::snprintf(name, sizeof name, "QAR98%02X_.WAV", static_cast<unsigned>(entry));
    } else {
        std::snprintf(name, sizeof name, "QAR98%02X_%03d.WAV", static_cast<unsigned>(entry), stream);
    }
    return name;
}

ByteVector EncodePlan(const StreamPlan& plan) {
    AdxStreamOptions options;
    options.version = plan.version;
    options.loop = plan.loop;
    options.loopStart = plan.loopStart;
    options.loopEnd = plan.loopEnd;
    ByteVector stream = EncodeAdx(PlanSignal(plan), plan.channels, plan.sampleRate, options);
    if (!plan.signature) stream[kSignatureLastByte] = kBrokenSignatureByte;
    return stream;
}

}  // namespace

std::vector<SampleVoiceStream> SampleVoiceStreams() {
    std::vector<SampleVoiceStream> out;
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
        const EntryPlan& entry = kEntries[i];
        for (std::size_t j = 0; j < entry.streamCount; ++j) {
            const StreamPlan& plan = entry.streams[j];
            // Left out of the list but still encoded in the archive, and j still counts it: entry
            // 2 yields QAR9802_000.WAV and QAR9802_002.WAV.
            if (!plan.signature) continue;
            const int index = entry.shape == Shape::kTable ? static_cast<int>(j) : -1;
            out.push_back({WavName(i, index), plan.channels, plan.sampleRate, PlanSignal(plan), plan.loop,
                           plan.loopStart, plan.loopEnd, EncodePlan(plan)});
        }
    }
    return out;
}

ByteVector SampleVoiceArchive() {
    std::vector<ByteVector> entries;
    for (const EntryPlan& entry : kEntries) {
        std::vector<ByteVector> streams;
        for (std::size_t j = 0; j < entry.streamCount; ++j) {
            const StreamPlan& plan = entry.streams[j];
            streams.push_back(EncodePlan(plan));
        }
        switch (entry.shape) {
            case Shape::kAtStart: entries.push_back(streams.front()); break;
            case Shape::kAfterFiller: entries.push_back(MakeLateStreamEntry(streams.front())); break;
            case Shape::kTable: entries.push_back(MakeStreamTable(streams)); break;
        }
    }
    return WriteAfs(entries);
}

int WriteSampleVoice(const std::filesystem::path& root) {
    const std::filesystem::path folder = root / "DATA" / "ZDX";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const ByteVector archive = SampleVoiceArchive();
    std::ofstream out(folder / "QAR98BGM.AFS", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    return out ? 0 : -1;
}

// Both channels share syllable timing and stress, which depend on the sample position and rate
// alone; voice + 1 gives the right one another pitch and vowel. Any channel count other than 1
// yields two interleaved channels.
std::vector<std::int16_t> SpokenChannels(int channels, std::uint32_t sampleRate, std::uint32_t samples,
                                         std::uint32_t voice, std::int32_t peak) {
    const std::vector<std::int16_t> left = SpokenSignal(sampleRate, samples, voice, peak);
    if (channels == 1) return left;
    const std::vector<std::int16_t> right = SpokenSignal(sampleRate, samples, voice + 1, peak);
    std::vector<std::int16_t> out(left.size() * 2);
    for (std::size_t k = 0; k < left.size(); ++k) {
        out[2 * k] = left[k];
        out[2 * k + 1] = right[k];
    }
    return out;
}

}  // namespace qar::sample
