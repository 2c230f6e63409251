// Decodes arbitrary frames with a sample count, a channel count and an output
// area of up to 64 KiB taken from the input's first bytes, so that both
// refusals (frames past the source, samples past the area) are met. The same
// frames then go through the piece decoder with the header pair of a rate
// taken from the input, in pieces of a frame count and an area taken from it
// too: every piece stays inside its area, and all pieces give one's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/adx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> area(64 * 1024);
    if (size < 7) return 0;
    const auto count = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24);
    const std::size_t areaSize = (data[5] | data[6] << 8) % (area.size() + 1);
    const std::int32_t values =
        qar::DecodeAdx(qar::Bytes(data + 7, size - 7), std::span(area).first(areaSize), count, data[4] % 4);
    if (values < -1 || static_cast<std::int64_t>(values) * 2 > static_cast<std::int64_t>(areaSize)) std::abort();

    static std::vector<std::uint8_t> whole;
    static std::vector<std::uint8_t> joined;
    const qar::Bytes frames(data + 7, size - 7);
    const qar::AdxCoefficients pair = qar::AdxCoefficientsFor(500, 8000 + count % 40000);
    const int channels = data[4] % 4;
    whole.assign(frames.size() / qar::kAdxFrameBytes * 64 + 64, 0);
    qar::AdxDecoder one = qar::StartAdxDecoder(pair, channels);
    const qar::AdxPiece all = qar::DecodeAdxPiece(one, frames, whole);
    if (all.bytesWritten > whole.size()) std::abort();
    whole.resize(all.bytesWritten);

    qar::AdxDecoder pieces = qar::StartAdxDecoder(pair, channels);
    joined.clear();
    const std::size_t step = 1 + data[5] % 7;
    const std::size_t room = 128 + (data[6] % 4) * 64;
    for (std::size_t read = 0, rounds = 0; read < all.framesRead && rounds < 4 * size; ++rounds) {
        const std::size_t frameCount = std::min(step, all.framesRead - read);
        const qar::AdxPiece piece =
            qar::DecodeAdxPiece(pieces, frames.subspan(read * qar::kAdxFrameBytes, frameCount * qar::kAdxFrameBytes),
                                std::span(area).first(room));
        if (piece.bytesWritten > room || piece.framesRead > frameCount) std::abort();
        joined.insert(joined.end(), area.begin(), area.begin() + static_cast<std::ptrdiff_t>(piece.bytesWritten));
        read += piece.framesRead;
    }
    if (joined != whole) std::abort();
    return 0;
}
