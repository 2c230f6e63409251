// adx_decode IN.adx OUT.raw: decodes one ADX stream file to raw 16-bit
// little-endian PCM with DecodeAdx, for timing against other decoders.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "audio/adx_decoder.h"
#include "engine/byte_reader.h"

namespace {

// The stream header fields the decoder needs, big-endian.
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kChannelsField = 0x07;
constexpr std::size_t kSampleCountField = 0x0C;
constexpr std::size_t kFramesAfterD = 4;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: adx_decode IN.adx OUT.raw\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const auto d = qar::ReadBe16(file, kSignatureOffsetField);
    const auto channels = qar::ReadU8(file, kChannelsField);
    const auto count = qar::ReadBe32(file, kSampleCountField);
    if (!d || !channels || !count || !qar::Holds(file, *d + kFramesAfterD, 0)) {
        std::fprintf(stderr, "adx_decode: %s is not an ADX stream\n", argv[1]);
        return 1;
    }
    const qar::Bytes frames = qar::Bytes(file).subspan(*d + kFramesAfterD);
    const std::size_t channelCount = *channels == 1 ? 1 : 2;
    // The whole frames the file holds, in case the header's count asks for more.
    const std::size_t held = frames.size() / (qar::kAdxFrameBytes * channelCount) * qar::kAdxSamplesPerFrame;
    const auto samples = static_cast<std::int32_t>(std::min<std::size_t>(*count, held));
    std::vector<std::uint8_t> pcm(held * channelCount * 2);
    const std::int32_t values = qar::DecodeAdx(frames, pcm, samples, static_cast<int>(*channels));
    if (values < 0) return 1;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    const bool written =
        std::fwrite(pcm.data(), 2, static_cast<std::size_t>(values), out) == static_cast<std::size_t>(values);
    return std::fclose(out) == 0 && written ? 0 : 1;
}
