// Shared pieces of the audio tests: reading back the WAV files we write,
// comparing signals, and running the voice archive walk over archive bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/voice_archive.h"
#include "engine/file_access.h"
#include "engine/game_folder.h"
#include "jobs/voice_job.h"
#include "output/sound_out.h"
#include "output/wav_encoder.h"
#include "tests/support/test_context.h"

namespace qar::test {

// A 16-bit PCM WAV file as its header describes it.
struct WavFile {
    std::uint32_t riffSize = 0;
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t bits = 0;
    std::uint32_t dataSize = 0;
    std::size_t dataOffset = 0;
    std::vector<std::string> chunks;    // the chunk identifiers in file order
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t fileSize = 0;
};

inline std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// Walks the chunks behind "RIFF" size "WAVE": the fields of "fmt ", the
// samples of "data", which run to the end of the file.
inline WavFile ReadWav(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> b = ReadFileBytes(path);
    WavFile wav;
    wav.fileSize = b.size();
    if (b.size() < 44) return wav;
    wav.riffSize = Le(b, 4, 4);
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at),
                             b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint32_t size = Le(b, at + 4, 4);
        wav.chunks.push_back(id);
        if (id == "fmt " && at + 24 <= b.size()) {
            wav.channels = Le(b, at + 10, 2);
            wav.sampleRate = Le(b, at + 12, 4);
            wav.byteRate = Le(b, at + 16, 4);
            wav.blockAlign = Le(b, at + 20, 2);
            wav.bits = Le(b, at + 22, 2);
        } else if (id == "data") {
            wav.dataSize = size;
            wav.dataOffset = at + 8;
            for (std::size_t k = at + 8; k + 1 < b.size(); k += 2)
                wav.samples.push_back(static_cast<std::int16_t>(Le(b, k, 2)));
            break;
        }
        at += 8 + size;
    }
    return wav;
}

// Signal to noise ratio in dB of `test` against `reference` over the first
// `count` values; 200 dB stands for identical.
inline double SnrDb(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& test,
                    std::size_t count) {
    double signal = 0;
    double noise = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double r = reference[k];
        const double miss = static_cast<double>(test[k]) - r;
        signal += r * r;
        noise += miss * miss;
    }
    if (noise == 0) return 200;
    return 10 * std::log10(signal / noise);
}

// The output folder's file names, sorted.
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the voice job's walk over `archive` in memory, its streams written as
// WAV files and its fault told as the job tells it (InputPath "QAR98BGM.AFS"):
// the walk's fault, Fault::None when it ended well.
inline Fault WalkArchive(TestContext& context, const std::vector<std::uint8_t>& archive) {
    std::snprintf(context->Input.InputPath, sizeof context->Input.InputPath, "%s", "QAR98BGM.AFS");
    return ReportFault(*context, WalkVoiceBytes(*context, archive));
}

// A game folder of nothing but `archive` as its voice archive, empty palette
// files and an executable of the size the check accepts; its executable.
inline std::filesystem::path VoiceOnlyGame(const std::filesystem::path& game,
                                           const std::vector<std::uint8_t>& archive) {
    WriteFileBytes(game / "DATA" / "ZDX" / "QAR98BGM.AFS", archive);
    WriteFileBytes(game / "DATA" / "DEF.PAL", {});
    WriteFileBytes(game / "DATA" / "FRONT.PAL", {});
    const std::filesystem::path exe = game / "GAME.EXE";
    WriteFileBytes(exe, {});
    std::filesystem::resize_file(exe, static_cast<std::uintmax_t>(kGameExecutableSize));
    return exe;
}

}  // namespace qar::test
