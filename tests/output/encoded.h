// Encoders run in memory: a ByteOut that gathers what an encoder puts, and
// the staging an encoder is lent, as a destination would lend it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/byte_out.h"
#include "output/bmp_encoder.h"
#include "output/png_encoder.h"
#include "tests/support/test_context.h"

namespace qar::test {

inline Fault Gather(void* user, Bytes bytes) {
    auto& gathered = *static_cast<std::vector<std::uint8_t>*>(user);
    gathered.insert(gathered.end(), bytes.begin(), bytes.end());
    return Fault::None;
}

inline ByteOut GatherInto(std::vector<std::uint8_t>& bytes) {
    return ByteOut{Gather, &bytes};
}

// The blocks and deflate stream of one encoder at a time.
struct EncoderScratch {
    EncoderScratch() : png{MakePngDeflater(), out} {}
    ~EncoderScratch() { ReleasePngDeflater(png.deflater); }
    EncoderScratch(const EncoderScratch&) = delete;
    EncoderScratch& operator=(const EncoderScratch&) = delete;

    std::array<std::uint8_t, kPngStagingSize> out{};
    PngScratch png;
    std::array<std::uint8_t, kBmpStagingSize> bmp{};
};

// The decoders' 16-colour order (left pixel in the low nibble) turned into
// the files' (left pixel in the high nibble).
inline std::vector<std::uint8_t> FileNibbles(std::vector<std::uint8_t> pixels) {
    for (std::uint8_t& pair : pixels) pair = static_cast<std::uint8_t>(pair << 4 | pair >> 4);
    return pixels;
}

}  // namespace qar::test
