// What the job benchmarks share: a part of the sample disc written once for
// the whole run, a context that converts from it, and the floor of a job —
// the files it writes, run once and held in memory, written again with
// nothing but create, write and close.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_context.h"
#include "engine/game_folder.h"
#include "platform/file.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"

namespace qar::bench {

namespace fs = std::filesystem;

// One part of the sample disc in a temporary folder of its own,
// qarbench-<part>-<pid>, removed when it goes (at exit, for a static). A
// part that holds the game executable is converted from the folder that
// OpenGameFolder accepts it in, with the palettes loaded; any other from its
// root alone.
struct SampleDisc {
    fs::path root;
    const char* executable = nullptr;
    bool written = false;
    SampleDisc(const char* part, int (*write)(const fs::path& root), const char* gameExecutable)
        : executable(gameExecutable) {
        root = fs::temp_directory_path() / ("qarbench-" + std::string(part) + "-" + std::to_string(::getpid()));
        fs::create_directories(root);
        written = write(root) == 0;
    }
    ~SampleDisc() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    SampleDisc(const SampleDisc&) = delete;
    SampleDisc& operator=(const SampleDisc&) = delete;
};

// The part of the sample disc that `Write` writes, made at its first use.
template <int (*Write)(const fs::path& root)>
const SampleDisc& WrittenOnce(const char* part, const char* executable = nullptr) {
    static const SampleDisc disc(part, Write, executable);
    return disc;
}

inline const SampleDisc& VoiceDisc() {
    return WrittenOnce<sample::WriteSampleVoice>("voice");
}
inline const SampleDisc& FighterDisc() {
    return WrittenOnce<sample::WriteSampleFighters>("fighters", sample::kSampleExecutableName);
}
inline const SampleDisc& CatalogueDisc() {
    return WrittenOnce<sample::WriteSampleCatalogue>("catalogue");
}

// A context with its buffers and no hooks that converts from `disc` into
// `out` (created). `failure` says why it is not ready.
struct Converter {
    std::unique_ptr<ConversionContext> context = std::make_unique<ConversionContext>();
    const char* failure = nullptr;
    Converter(const SampleDisc& disc, const fs::path& out) {
        if (!disc.written) {
            failure = "the sample disc could not be written";
            return;
        }
        if (ObtainBuffers(*context) != Fault::None) {
            failure = "the buffers could not be had";
            return;
        }
        fs::create_directories(out);
        std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s/", out.string().c_str());
        if (disc.executable == nullptr) {
            std::snprintf(context->Settings.GameRoot, sizeof context->Settings.GameRoot, "%s/",
                          disc.root.string().c_str());
        } else if (OpenGameFolder(*context, (disc.root / disc.executable).string().c_str()) != 0) {
            failure = "the sample disc's game folder was refused";
        }
    }
    ~Converter() { ReleaseBuffers(*context); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// True when nothing failed; otherwise the benchmark is skipped with the
// reason.
inline bool Ready(benchmark::State& state, const char* failure) {
    if (failure == nullptr) return true;
    state.SkipWithError(failure);
    return false;
}

inline std::int64_t FolderBytes(const fs::path& folder) {
    std::int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += static_cast<std::int64_t>(entry.file_size());
    return bytes;
}

inline double FileCount(const fs::path& folder) {
    return static_cast<double>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One output file held in memory, and the path it is written to again.
struct File {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// The files `job` writes when run once on the disc, read into memory to be
// written again into their own folder. Both folders go with it.
struct JobFloor {
    fs::path source;
    fs::path out;
    std::vector<File> files;
    std::int64_t bytes = 0;
    const char* failure = nullptr;

    JobFloor(const SampleDisc& disc, const std::function<void(ConversionContext&)>& job)
        : source(disc.root / "out-source"), out(disc.root / "out-plain") {
        {
            Converter converter(disc, source);
            if (converter.failure != nullptr) {
                failure = converter.failure;
                return;
            }
            job(*converter.context);
        }
        fs::create_directories(out);
        for (const auto& entry : fs::directory_iterator(source)) {
            File file{(out / entry.path().filename()).string(), std::vector<std::uint8_t>(entry.file_size())};
            std::ifstream in(entry.path(), std::ios::binary);
            in.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
            bytes += static_cast<std::int64_t>(file.bytes.size());
            files.push_back(std::move(file));
        }
    }
    ~JobFloor() {
        std::error_code ignored;
        fs::remove_all(source, ignored);
        fs::remove_all(out, ignored);
    }
    JobFloor(const JobFloor&) = delete;
    JobFloor& operator=(const JobFloor&) = delete;

    // One round of the floor: every file created, written whole and closed.
    void WriteAgain() const {
        for (const File& file : files) {
            const platform::FileHandle handle = platform::CreateForWriting(file.path.c_str());
            platform::WriteAll(handle, file.bytes.data(), file.bytes.size());
            platform::Close(handle);
        }
    }
};

}  // namespace qar::bench
