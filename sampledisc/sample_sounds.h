// The sample disc's folder of sounds, DATA/SND: archives with a name
// directory, without one and with one that lies, and streams standing alone
// as .ADX files, one of them looped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sampledisc/afs_writer.h"

namespace qar::sample {

// One WAV file that the sounds job writes from the folder, in the order it
// writes them, with the signal its stream was encoded from.
struct SampleSound {
    std::string game;      // the game file: "DATA/SND/PL00.AFS"
    int entry = -1;        // its entry, -1 for a stream file
    std::string flatName;  // with --layout flat: "PL00_WIN.WAV"
    std::string treePath;  // with --layout tree, below the output folder: "sounds/DATA/SND/PL00.AFS/WIN.WAV"
    int channels = 1;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> pcm;  // interleaved
    bool loop = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;  // the loop's last sample
    ByteVector adx;             // the stream's bytes
};
std::vector<SampleSound> SampleSounds();

// A file of the folder: its game path and bytes.
struct SampleSoundFile {
    std::string game;
    ByteVector bytes;
};
std::vector<SampleSoundFile> SampleSoundFiles();

}  // namespace qar::sample
