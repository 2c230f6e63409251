// The sample disc's voice archive DATA/ZDX/QAR98BGM.AFS: entries of all three
// shapes, mono and stereo streams at several rates, spoken-like signals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sampledisc/afs_writer.h"

namespace qar::sample {

// One WAV file that the voice job writes from the sample archive, with the
// signal its stream was encoded from.
struct SampleVoiceStream {
    std::string wavName;  // "QAR9800_.WAV", "QAR9802_000.WAV", ...
    int channels = 1;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> pcm;  // interleaved source signal, samples per channel x channels
    bool loop = false;              // the header's one forward loop, `loopEnd` its last sample
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    ByteVector adx;  // the stream as the archive holds it
};

// Every WAV the voice job writes from the sample archive, in the order it
// writes them. A stream whose signature is broken is in the archive but not
// here, since it yields no file.
std::vector<SampleVoiceStream> SampleVoiceStreams();

// The archive's bytes, as WriteSampleVoice writes them.
ByteVector SampleVoiceArchive();

// A deterministic voice-like signal: vowel formants over a gliding pitch, in
// syllables. Integer arithmetic throughout, so every platform makes the same
// samples. `voice` picks the pitch and the vowels.
std::vector<std::int16_t> SpokenSignal(std::uint32_t sampleRate, std::uint32_t samples, std::uint32_t voice,
                                       std::int32_t peak);

// One or two channels of SpokenSignal, interleaved: the right channel speaks
// with the next voice.
std::vector<std::int16_t> SpokenChannels(int channels, std::uint32_t sampleRate, std::uint32_t samples,
                                         std::uint32_t voice, std::int32_t peak);

}  // namespace qar::sample
