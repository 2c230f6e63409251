// The fighter job on the sample disc against the floor set by the files it
// writes: the same BMP files, already in memory, written with plain writes.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_support.h"
#include "engine/conversion_context.h"
#include "jobs/jobs.h"

namespace {

namespace fs = std::filesystem;
namespace bench = qar::bench;

void RunFighters(qar::ConversionContext& context, int first, int last) {
    for (int fighter = first; fighter <= last; ++fighter) {
        context.Job.ConvertCommand = qar::FighterCommand(fighter);
        qar::RunJobOnThisThread(context);
    }
}

void FighterJob(benchmark::State& state) {
    const int last = static_cast<int>(state.range(0));
    const fs::path out = bench::FighterDisc().root / "out-job";
    bench::Converter converter(bench::FighterDisc(), out);
    if (!bench::Ready(state, converter.failure)) return;
    for (auto _ : state) RunFighters(*converter.context, 0, last);
    state.SetBytesProcessed(state.iterations() * bench::FolderBytes(out));
    state.counters["files"] = bench::FileCount(out);
    fs::remove_all(out);
}

// The floor: the job's own output files, read into memory beforehand and
// written again with nothing but create, write and close.
void WriteSameFiles(benchmark::State& state) {
    const int last = static_cast<int>(state.range(0));
    const bench::JobFloor floor(bench::FighterDisc(),
                                [last](qar::ConversionContext& context) { RunFighters(context, 0, last); });
    if (!bench::Ready(state, floor.failure)) return;
    for (auto _ : state) floor.WriteAgain();
    state.SetBytesProcessed(state.iterations() * floor.bytes);
    state.counters["files"] = static_cast<double>(floor.files.size());
}

// Range: the last fighter converted, from fighter 0 on (0 is one fighter, 47 all).
BENCHMARK(FighterJob)->Arg(0)->Arg(47)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSameFiles)->Arg(0)->Arg(47)->Unit(benchmark::kMillisecond);

}  // namespace
