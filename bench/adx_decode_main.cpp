// adx_decode IN.adx OUT.raw: decodes one ADX stream file to raw 16-bit
// little-endian PCM with DecodeAdx, for timing against other decoders. The
// file is read in one piece and the samples are written in one piece, both
// through buffers left uninitialised: clearing them first would cost more
// than the decoding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "audio/adx_decoder.h"
#include "engine/byte_reader.h"

namespace {

// The stream header fields the decoder needs, big-endian.
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kChannelsField = 0x07;
constexpr std::size_t kSampleCountField = 0x0C;
constexpr std::size_t kFramesAfterD = 4;

// Reads or writes all `length` bytes, retrying short transfers.
template <typename Transfer, typename Byte>
bool Whole(Transfer transfer, int fd, Byte* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t moved = transfer(fd, bytes, length);
        if (moved <= 0) return false;
        bytes += moved;
        length -= static_cast<std::size_t>(moved);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: adx_decode IN.adx OUT.raw\n");
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0 || status.st_size < 0) {
        std::fprintf(stderr, "adx_decode: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    if (!Whole(::read, in, bytes.get(), size)) return 1;
    ::close(in);

    const qar::Bytes file(bytes.get(), size);
    const auto d = qar::ReadBe16(file, kSignatureOffsetField);
    const auto channels = qar::ReadU8(file, kChannelsField);
    const auto count = qar::ReadBe32(file, kSampleCountField);
    if (!d || !channels || !count || !qar::Holds(file, *d + kFramesAfterD, 0)) {
        std::fprintf(stderr, "adx_decode: %s is not an ADX stream\n", argv[1]);
        return 1;
    }
    const qar::Bytes frames = file.subspan(*d + kFramesAfterD);
    const std::size_t channelCount = *channels == 1 ? 1 : 2;
    // The whole frames the file holds, in case the header's count asks for more.
    const std::size_t held = frames.size() / (qar::kAdxFrameBytes * channelCount) * qar::kAdxSamplesPerFrame;
    const auto samples = static_cast<std::int32_t>(std::min<std::size_t>(*count, held));
    const std::size_t pcmBytes = held * channelCount * 2;
    const std::unique_ptr<std::uint8_t[]> pcm(new std::uint8_t[pcmBytes]);
    const std::int32_t values = qar::DecodeAdx(frames, {pcm.get(), pcmBytes}, samples, static_cast<int>(*channels));
    if (values < 0) return 1;
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    const bool written = Whole(::write, out, pcm.get(), static_cast<std::size_t>(values) * 2);
    return ::close(out) == 0 && written ? 0 : 1;
}
