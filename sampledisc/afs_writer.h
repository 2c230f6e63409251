// The inverse of the voice archive walk: AFS archives and the three shapes of
// their entries, for the sample disc, tests and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qar::sample {

using ByteVector = std::vector<std::uint8_t>;

// Entries start on 0x800-byte boundaries, as on the disc.
inline constexpr std::size_t kAfsAlignment = 0x800;

// "AFS", the entry count, one (offset, size) row per entry and the pair of a
// trailing block (empty here), then the entries, each at an aligned offset.
ByteVector WriteAfs(std::span<const ByteVector> entries);

// WriteAfs with a name directory behind the last entry, one 48-byte record
// per entry (its name, NUL-padded to 32 bytes, a date, its size), which the
// table's last pair locates. A record's size is `sizes[i]` where given (a
// directory that lies), else its entry's.
ByteVector WriteNamedAfs(std::span<const ByteVector> entries, std::span<const std::string> names,
                         std::span<const std::uint32_t> sizes = {});

// Entry shape 2: sixteen bytes that are not examined, then the stream.
ByteVector MakeLateStreamEntry(std::span<const std::uint8_t> stream);

// Entry shape 3: the stream count at 6, one big-endian (offset, size) row per
// stream from 8, then the streams on 0x20-byte boundaries. Bytes 0 and 16
// are never 0x80, so the table is not taken for a single stream.
ByteVector MakeStreamTable(std::span<const ByteVector> streams);

}  // namespace qar::sample
