// ADX decoding on a long stereo stream, and the voice job on the sample disc
// against the floor set by the files it writes: the same WAV bytes, already
// in memory, written with plain writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "audio/adx_decoder.h"
#include "bench/bench_support.h"
#include "engine/conversion_context.h"
#include "jobs/jobs.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/sample_voice.h"

namespace {

namespace fs = std::filesystem;
namespace bench = qar::bench;

constexpr std::uint32_t kLongRate = 44100;
constexpr std::uint32_t kLongSeconds = 60;

// One minute of two spoken-like voices, encoded once for the whole run.
const std::vector<std::uint8_t>& LongStereoFrames() {
    static const std::vector<std::uint8_t> frames = [] {
        const std::uint32_t samples = kLongRate * kLongSeconds;
        const std::vector<std::int16_t> left = qar::sample::SpokenSignal(kLongRate, samples, 0, 20000);
        const std::vector<std::int16_t> right = qar::sample::SpokenSignal(kLongRate, samples, 1, 20000);
        std::vector<std::int16_t> pcm(2 * samples);
        for (std::uint32_t k = 0; k < samples; ++k) {
            pcm[2 * k] = left[k];
            pcm[2 * k + 1] = right[k];
        }
        return qar::sample::EncodeAdxFrames(pcm, 2);
    }();
    return frames;
}

void DecodeAdxStereo(benchmark::State& state) {
    const std::vector<std::uint8_t>& frames = LongStereoFrames();
    const auto samples = static_cast<std::int32_t>(kLongRate * kLongSeconds);
    std::vector<std::uint8_t> pcm(frames.size() / qar::kAdxFrameBytes * qar::kAdxSamplesPerFrame * 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qar::DecodeAdx(frames, pcm, samples, 2));
        benchmark::ClobberMemory();
    }
    // Samples of both channels.
    state.counters["samples/s"] =
        benchmark::Counter(2.0 * samples * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pcm.size()));
}
BENCHMARK(DecodeAdxStereo)->Unit(benchmark::kMillisecond);

void RunVoice(qar::ConversionContext& context) {
    context.Job.ConvertCommand = qar::JobCommand::Voice;
    qar::RunJobOnThisThread(context);
}

void VoiceJob(benchmark::State& state) {
    const fs::path out = bench::VoiceDisc().root / "out-job";
    bench::Converter converter(bench::VoiceDisc(), out);
    if (!bench::Ready(state, converter.failure)) return;
    converter.context->Job.ConvertCommand = qar::JobCommand::Voice;
    for (auto _ : state) qar::RunJobOnThisThread(*converter.context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bench::FolderBytes(out));
}
BENCHMARK(VoiceJob)->Unit(benchmark::kMillisecond);

// The floor: the WAV files the job writes, held in memory, written again.
void WriteSameWavBytes(benchmark::State& state) {
    const bench::JobFloor floor(bench::VoiceDisc(), RunVoice);
    if (!bench::Ready(state, floor.failure)) return;
    for (auto _ : state) floor.WriteAgain();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * floor.bytes);
}
BENCHMARK(WriteSameWavBytes)->Unit(benchmark::kMillisecond);

}  // namespace
