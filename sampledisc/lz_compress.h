// The inverse of LzDecompress: an encoder of the game's LZ scheme, used to
// write the sample disc's compressed files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/lz_decompress.h"

namespace qar::sample {

// Compresses `data` so that LzDecompress yields exactly `data` again. Finds
// repeats up to 63 bytes long and 255 bytes back; bytes 0xC0-0xFF that are
// not covered by a copy are stored with the literal escape.
std::vector<std::uint8_t> LzCompress(std::span<const std::uint8_t> data);

// Appends filler that expands to nothing (count-0 tokens), so that a
// compressed file reaches an exact size; an odd remainder ends in one zero
// literal, which expands to a single byte past the data. No-op when `size`
// is not above the current size.
void PadCompressedTo(std::vector<std::uint8_t>& compressed, std::size_t size);

// LzDecompress as the format reads, one byte at a time with every limit
// checked before each item: the plain form that LzDecompress must agree with
// on every input, whole output area included.
LzResult LzExpandByteByByte(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

}  // namespace qar::sample
