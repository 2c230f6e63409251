#include "graphics/lz_decompress.h"

#include <cstring>

namespace qar {
namespace {

// Item kinds by their first byte b. Below kTokenFirst b is a literal; from it
// on b opens a two-byte token whose count is b & kCountMask.
constexpr std::uint8_t kTokenFirst = 0xC0;
constexpr std::uint8_t kCountMask = 0x3F;

// A count-1 token stores its argument as a literal: the escape for output
// bytes 0xC0-0xFF. A count-0 token expands to nothing.
constexpr unsigned kEscapeCount = 1;
constexpr unsigned kEmptyCount = 0;

// Bytes a copy moves at once when its distance lets it (see CopyFromBehind).
constexpr unsigned kChunk = 8;

// Stores `count` bytes at `out`, each equal to the byte `distance` before it,
// with the result of a byte-by-byte copy front to back: a distance below the
// count reads bytes this very copy has just written and so repeats the last
// `distance` bytes as a pattern. Distance 1 is a run of the last byte; from a
// distance of kChunk on, every kChunk bytes read are final before they are read, so
// they move together (the last chunk ends flush with the copy and rewrites
// some bytes with the values they already hold).
inline void CopyFromBehind(std::uint8_t* out, unsigned distance, unsigned count) {
    const std::uint8_t* from = out - distance;
    if (distance == 1) {
        std::memset(out, *from, count);
    } else if (distance >= kChunk && count >= kChunk) {
        for (unsigned i = 0; i + kChunk < count; i += kChunk) std::memcpy(out + i, from + i, kChunk);
        std::memcpy(out + count - kChunk, from + count - kChunk, kChunk);
    } else {
        for (unsigned i = 0; i < count; ++i) out[i] = from[i];
    }
}

}  // namespace

// The stream is expanded in one forward pass. Each token is checked whole
// before any of its bytes is stored, so that a stream breaking a limit leaves
// the output exactly as it stood after the last good item:
//   - a token opened by the final input byte has no argument: TruncatedToken;
//   - a copy whose distance reaches before the first output byte:
//     ReferenceBeforeStart;
//   - an item that does not fit in what is left of the output area: OutputFull
//     (nothing of it is stored, even when part of it would fit).
// The expansion stops at the first of these; `written` counts the good bytes.
LzResult LzDecompress(Bytes source, std::span<std::uint8_t> destination) {
    const std::uint8_t* in = source.data();
    const std::uint8_t* const inEnd = in + source.size();
    std::uint8_t* const outStart = destination.data();
    std::uint8_t* out = outStart;
    std::uint8_t* const outEnd = outStart + destination.size();

    auto stop = [&](LzEnd end) { return LzResult{static_cast<std::size_t>(out - outStart), end}; };

    while (in != inEnd) {
        const std::uint8_t first = *in++;
        if (first < kTokenFirst) {
            if (out == outEnd) return stop(LzEnd::OutputFull);
            *out++ = first;
            continue;
        }
        if (in == inEnd) return stop(LzEnd::TruncatedToken);
        const unsigned count = first & kCountMask;
        const std::uint8_t argument = *in++;
        if (count == kEmptyCount) continue;
        if (count > static_cast<std::size_t>(outEnd - out)) return stop(LzEnd::OutputFull);
        if (count == kEscapeCount) {
            *out++ = argument;
            continue;
        }
        const unsigned distance = argument;
        if (distance > static_cast<std::size_t>(out - outStart)) return stop(LzEnd::ReferenceBeforeStart);
        if (distance == 0) {
            // Each byte is stored onto itself: the output area keeps what it held.
            out += count;
            continue;
        }
        CopyFromBehind(out, distance, count);
        out += count;
    }
    return stop(LzEnd::Complete);
}

}  // namespace qar
