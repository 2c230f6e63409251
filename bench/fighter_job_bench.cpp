// The fighter job on the sample disc against the floor set by the files it
// writes: the same BMP files, already in memory, written with plain writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_context.h"
#include "engine/game_folder.h"
#include "platform/file.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"

namespace {

namespace fs = std::filesystem;

// The sample fighters, written once for the whole run and removed at exit.
struct Disc {
    fs::path root;
    Disc() {
        root = fs::temp_directory_path() / ("qarbench-fighters-" + std::to_string(::getpid()));
        fs::create_directories(root);
        qar::sample::WriteSampleFighters(root);
    }
    ~Disc() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;
};

const Disc& SampleDisc() {
    static const Disc disc;
    return disc;
}

// A context with its buffers and the game folder open; output into `out`.
struct Converter {
    std::unique_ptr<qar::ConversionContext> context = std::make_unique<qar::ConversionContext>();
    bool ready = false;
    explicit Converter(const fs::path& out) {
        if (qar::ObtainBuffers(*context) != 0) return;
        fs::create_directories(out);
        std::snprintf(context->OutputFolder, sizeof context->OutputFolder, "%s/", out.string().c_str());
        const std::string executable = (SampleDisc().root / qar::sample::kSampleExecutableName).string();
        ready = qar::OpenGameFolder(*context, executable.c_str()) == 0;
    }
    ~Converter() { qar::ReleaseBuffers(*context); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

void RunFighters(qar::ConversionContext& context, int first, int last) {
    for (int fighter = first; fighter <= last; ++fighter) {
        context.ConvertCommand = fighter;
        qar::RunConversion(context);
    }
}

std::int64_t FolderBytes(const fs::path& folder) {
    std::int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += static_cast<std::int64_t>(entry.file_size());
    return bytes;
}

void FighterJob(benchmark::State& state) {
    const int last = static_cast<int>(state.range(0));
    const fs::path out = SampleDisc().root / "out-job";
    Converter converter(out);
    if (!converter.ready) {
        state.SkipWithError("the sample disc's game folder was refused");
        return;
    }
    for (auto _ : state) RunFighters(*converter.context, 0, last);
    state.SetBytesProcessed(state.iterations() * FolderBytes(out));
    state.counters["files"] = static_cast<double>(std::distance(fs::directory_iterator(out), fs::directory_iterator()));
    fs::remove_all(out);
}

// The floor: the job's own output files, read into memory beforehand and
// written again with nothing but create, write and close.
void WriteSameFiles(benchmark::State& state) {
    const int last = static_cast<int>(state.range(0));
    const fs::path source = SampleDisc().root / "out-source";
    {
        Converter converter(source);
        if (!converter.ready) {
            state.SkipWithError("the sample disc's game folder was refused");
            return;
        }
        RunFighters(*converter.context, 0, last);
    }
    struct File {
        std::string path;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<File> files;
    const fs::path out = SampleDisc().root / "out-plain";
    fs::create_directories(out);
    std::int64_t total = 0;
    for (const auto& entry : fs::directory_iterator(source)) {
        File file{(out / entry.path().filename()).string(), std::vector<std::uint8_t>(entry.file_size())};
        std::ifstream in(entry.path(), std::ios::binary);
        in.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        total += static_cast<std::int64_t>(file.bytes.size());
        files.push_back(std::move(file));
    }
    for (auto _ : state) {
        for (const File& file : files) {
            const qar::platform::FileHandle handle = qar::platform::CreateForWriting(file.path.c_str());
            qar::platform::WriteAll(handle, file.bytes.data(), file.bytes.size());
            qar::platform::Close(handle);
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["files"] = static_cast<double>(files.size());
    fs::remove_all(source);
    fs::remove_all(out);
}

// Range: the last fighter converted, from fighter 0 on (0 is one fighter, 47 all).
BENCHMARK(FighterJob)->Arg(0)->Arg(47)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSameFiles)->Arg(0)->Arg(47)->Unit(benchmark::kMillisecond);

}  // namespace
