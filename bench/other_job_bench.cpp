// The Other job over the whole sample catalogue against its floor: reading
// the same 778 game files whole and writing the same BMP files, already made,
// with nothing but create, write and close.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_context.h"
#include "engine/jobs.h"
#include "platform/file.h"
#include "sampledisc/sample_catalogue.h"
#include "sampledisc/sample_disc.h"

namespace {

namespace fs = std::filesystem;

// The sample catalogue, written once for the whole run and removed at exit.
struct Disc {
    fs::path root;
    bool written = false;
    Disc() {
        root = fs::temp_directory_path() / ("qarbench-catalogue-" + std::to_string(::getpid()));
        fs::create_directories(root);
        written = qar::sample::WriteSampleCatalogue(root) == 0;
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

// A context with its buffers, the sample catalogue as its game folder and no
// hooks; output into `out`.
struct Converter {
    std::unique_ptr<qar::ConversionContext> context = std::make_unique<qar::ConversionContext>();
    bool ready = false;
    explicit Converter(const fs::path& out) {
        if (!SampleDisc().written || qar::ObtainBuffers(*context) != 0) return;
        fs::create_directories(out);
        std::snprintf(context->GameRoot, sizeof context->GameRoot, "%s/", SampleDisc().root.string().c_str());
        std::snprintf(context->OutputFolder, sizeof context->OutputFolder, "%s/", out.string().c_str());
        ready = true;
    }
    ~Converter() { qar::ReleaseBuffers(*context); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

std::int64_t FolderBytes(const fs::path& folder) {
    std::int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += static_cast<std::int64_t>(entry.file_size());
    return bytes;
}

void OtherJob(benchmark::State& state) {
    const fs::path out = SampleDisc().root / "out-job";
    Converter converter(out);
    if (!converter.ready) {
        state.SkipWithError("the sample catalogue could not be written");
        return;
    }
    for (auto _ : state) qar::RunOtherJob(*converter.context);
    state.SetBytesProcessed(state.iterations() * FolderBytes(out));
    state.counters["files"] = static_cast<double>(std::distance(fs::directory_iterator(out), fs::directory_iterator()));
    fs::remove_all(out);
}

struct File {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// The floor: every game file of the job read whole into one buffer of the
// RawBuffer's size, and the job's own BMP files, read into memory beforehand,
// written again.
void ReadAndWriteSameFiles(benchmark::State& state) {
    const fs::path source = SampleDisc().root / "out-source";
    {
        Converter converter(source);
        if (!converter.ready) {
            state.SkipWithError("the sample catalogue could not be written");
            return;
        }
        qar::RunOtherJob(*converter.context);
    }
    std::vector<std::string> inputs;
    for (const qar::sample::CatalogueFile& file : qar::sample::OtherCatalogue()) {
        inputs.push_back((SampleDisc().root / fs::path(file.path)).string());
    }
    std::vector<File> outputs;
    const fs::path out = SampleDisc().root / "out-plain";
    fs::create_directories(out);
    std::int64_t total = 0;
    for (const auto& entry : fs::directory_iterator(source)) {
        File file{(out / entry.path().filename()).string(), std::vector<std::uint8_t>(entry.file_size())};
        std::ifstream in(entry.path(), std::ios::binary);
        in.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        total += static_cast<std::int64_t>(file.bytes.size());
        outputs.push_back(std::move(file));
    }
    std::vector<std::uint8_t> buffer(qar::kRawBufferSize);
    for (auto _ : state) {
        for (const std::string& input : inputs) {
            const qar::platform::FileHandle handle = qar::platform::OpenForReading(input.c_str());
            benchmark::DoNotOptimize(qar::platform::ReadSome(handle, buffer.data(), buffer.size()));
            qar::platform::Close(handle);
        }
        for (const File& file : outputs) {
            const qar::platform::FileHandle handle = qar::platform::CreateForWriting(file.path.c_str());
            qar::platform::WriteAll(handle, file.bytes.data(), file.bytes.size());
            qar::platform::Close(handle);
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["files"] = static_cast<double>(outputs.size());
    fs::remove_all(source);
    fs::remove_all(out);
}

BENCHMARK(OtherJob)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndWriteSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace
