// The game's byte-oriented LZ scheme: literals and two-byte copy tokens with a
// one-byte back-distance. No header, no length, no end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_reader.h"

namespace qar {

// How the expansion ended. Anything but Complete means the stream broke one of
// the three limits and the output stops right before the offending token.
enum class LzEnd {
    Complete,              // every input byte consumed
    TruncatedToken,        // the last input byte opens a token without its argument
    ReferenceBeforeStart,  // a copy reaches before the first output byte
    OutputFull,            // the output area is full; the rest of the input is dropped
};

struct LzResult {
    std::size_t written = 0;  // bytes stored at the start of the output area
    LzEnd end = LzEnd::Complete;
    // A token of distance 0 let bytes keep what the output area held before.
    bool keptHeldBytes = false;
};

LzResult LzDecompress(Bytes source, std::span<std::uint8_t> destination);

}  // namespace qar
