// The Other job over the whole sample catalogue against its floor: reading
// the same 778 game files whole and writing the same BMP files, already made,
// with nothing but create, write and close.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/conversion_context.h"
#include "jobs/jobs.h"
#include "platform/file.h"
#include "sampledisc/sample_catalogue.h"

namespace {

namespace fs = std::filesystem;
namespace bench = qar::bench;

void OtherJob(benchmark::State& state) {
    const fs::path out = bench::CatalogueDisc().root / "out-job";
    bench::Converter converter(bench::CatalogueDisc(), out);
    if (!bench::Ready(state, converter.failure)) return;
    for (auto _ : state) qar::RunOtherJob(*converter.context);
    state.SetBytesProcessed(state.iterations() * bench::FolderBytes(out));
    state.counters["files"] = bench::FileCount(out);
    fs::remove_all(out);
}

// The floor: every game file of the job read whole into one buffer of the
// RawBuffer's size, and the job's own BMP files, read into memory beforehand,
// written again.
void ReadAndWriteSameFiles(benchmark::State& state) {
    const bench::JobFloor floor(bench::CatalogueDisc(), qar::RunOtherJob);
    if (!bench::Ready(state, floor.failure)) return;
    std::vector<std::string> inputs;
    for (const qar::sample::CatalogueFile& file : qar::sample::OtherCatalogue()) {
        inputs.push_back((bench::CatalogueDisc().root / fs::path(file.path)).string());
    }
    std::vector<std::uint8_t> buffer(qar::kRawBufferSize);
    for (auto _ : state) {
        for (const std::string& input : inputs) {
            const qar::platform::FileHandle handle = qar::platform::OpenForReading(input.c_str()).handle;
            benchmark::DoNotOptimize(qar::platform::ReadSome(handle, buffer.data(), buffer.size()));
            qar::platform::Close(handle);
        }
        floor.WriteAgain();
    }
    state.SetBytesProcessed(state.iterations() * floor.bytes);
    state.counters["files"] = static_cast<double>(floor.files.size());
}

BENCHMARK(OtherJob)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndWriteSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace
