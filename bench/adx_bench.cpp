// ADX decoding on a long stereo stream, and the voice job on the sample disc
// against the floor set by the files it writes: the same WAV bytes, already
// in memory, written with plain writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/adx_decoder.h"
#include "engine/conversion_context.h"
#include "platform/file.h"
#include "sampledisc/adx_encoder.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_voice.h"

namespace {

namespace fs = std::filesystem;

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

// The sample disc's voice archive, written once for the whole run and removed at exit.
struct Disc {
    fs::path root;
    Disc() {
        root = fs::temp_directory_path() / ("qarbench-voice-" + std::to_string(::getpid()));
        fs::create_directories(root);
        qar::sample::WriteSampleVoice(root);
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

struct Converter {
    std::unique_ptr<qar::ConversionContext> context = std::make_unique<qar::ConversionContext>();
    bool ready = false;
    explicit Converter(const fs::path& out) {
        if (qar::ObtainBuffers(*context) != 0) return;
        fs::create_directories(out);
        std::snprintf(context->OutputFolder, sizeof context->OutputFolder, "%s/", out.string().c_str());
        std::snprintf(context->GameRoot, sizeof context->GameRoot, "%s/", SampleDisc().root.string().c_str());
        context->ConvertCommand = qar::kVoiceCommand;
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

void VoiceJob(benchmark::State& state) {
    const fs::path out = SampleDisc().root / "out-job";
    Converter converter(out);
    if (!converter.ready) {
        state.SkipWithError("the buffers could not be had");
        return;
    }
    for (auto _ : state) qar::RunConversion(*converter.context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FolderBytes(out));
}
BENCHMARK(VoiceJob)->Unit(benchmark::kMillisecond);

// The floor: the WAV files the job writes, held in memory, written again.
void WriteSameWavBytes(benchmark::State& state) {
    const fs::path reference = SampleDisc().root / "out-reference";
    {
        Converter converter(reference);
        if (!converter.ready) {
            state.SkipWithError("the buffers could not be had");
            return;
        }
        qar::RunConversion(*converter.context);
    }
    struct File {
        std::string path;
        std::vector<std::uint8_t> bytes;
    };
    const fs::path out = SampleDisc().root / "out-floor";
    fs::create_directories(out);
    std::vector<File> files;
    for (const auto& entry : fs::directory_iterator(reference)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({(out / entry.path().filename()).string(),
                         std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    for (auto _ : state) {
        for (const File& file : files) {
            const qar::platform::FileHandle handle = qar::platform::CreateForWriting(file.path.c_str());
            qar::platform::WriteAll(handle, file.bytes.data(), file.bytes.size());
            qar::platform::Close(handle);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FolderBytes(out));
}
BENCHMARK(WriteSameWavBytes)->Unit(benchmark::kMillisecond);

}  // namespace
