/*
 * Builds AFS archives and two kinds of entry as byte vectors in memory. Each builder reserves a
 * zero-filled, aligned table first, then appends payloads and records the vector's current length
 * as each one's offset, so a row must be written before its payload goes in. The named form runs
 * the plain one, then appends a directory and overwrites the trailing pair. Archive fields are
 * little-endian, those of a stream table big-endian.
 */
#include "sampledisc/afs_writer.h"

#include <algorithm>

#include "engine/byte_writer.h"

namespace qar::sample {
namespace {

// AFS header, little-endian: "AFS" and a zero, the 16-bit entry count and two
// zeros, the rows, the trailing pair.
constexpr std::uint8_t kMagic[] = {'A', 'F', 'S', 0x00};
constexpr std::size_t kHeaderSize = 0x08;
constexpr std::size_t kEntryCountOffset = 0x04;
constexpr std::size_t kRowSize = 8;
constexpr std::size_t kTrailingPairSize = 8;

// Shape 2 and shape 3 layout.
constexpr std::size_t kLateHeaderOffset = 0x10;
constexpr std::size_t kStreamCountOffset = 0x06;
constexpr std::size_t kStreamRowsOffset = 0x08;
constexpr std::size_t kStreamAlignment = 0x20;
static_assert(kStreamAlignment > kLateHeaderOffset, "byte 16 of a table is a row or padding, never a stream");

// Adding alignment - 1 before the integer division rounds up, while exact multiples and 0 stay as
// they are: 24 with 0x800 gives 0x800.
std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

ByteVector WriteAfs(std::span<const ByteVector> entries) {
    const std::size_t tableEnd = kHeaderSize + entries.size() * kRowSize + kTrailingPairSize;
    // The zero fill also supplies the two zeros behind the count and the trailing pair's size. One
    // 5-byte entry gives tableEnd 24, a row of (0x800, 5) and a trailing offset of 0x1000.
    ByteVector out(AlignUp(tableEnd, kAfsAlignment), 0);
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    ByteWriter(out, kEntryCountOffset).Le16(static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t row = kHeaderSize + i * kRowSize;
        ByteWriter(out, row).Le32(static_cast<std::uint32_t>(out.size()));
        ByteWriter(out, row + 4).Le32(static_cast<std::uint32_t>(entries[i].size()));
        out.insert(out.end(), entries[i].begin(), entries[i].end());
        // Padding comes after the row is written, so it isn't counted in the entry's size; an
        // empty entry shares its offset with whatever follows.
        out.resize(AlignUp(out.size(), kAfsAlignment), 0);
    }
    // The trailing pair locates an empty block at the end.
    ByteWriter(out, tableEnd - kTrailingPairSize).Le32(static_cast<std::uint32_t>(out.size()));
    return out;
}

ByteVector WriteNamedAfs(std::span<const ByteVector> entries, std::span<const std::string> names,
                         std::span<const std::uint32_t> sizes) {
    // Name record: 0x00 32 name, 0x20 6 x 2 date and time, 0x2C 4 size.
    constexpr std::size_t kRecordSize = 0x30;
    constexpr std::size_t kNameBytes = 0x20;
    constexpr std::size_t kDateField = 0x20;
    constexpr std::size_t kSizeField = 0x2C;
    constexpr std::uint32_t kDate[] = {2001, 4, 1, 12, 0, 0};
    ByteVector out = WriteAfs(entries);
    const std::size_t directory = out.size();
    out.resize(directory + entries.size() * kRecordSize, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t record = directory + i * kRecordSize;
        const std::string& name = names[i];
        // `names` needs an element for every entry, whereas `sizes` may be shorter. A name of 32
        // bytes or more fills the field and leaves no NUL.
        std::copy_n(name.begin(), std::min(name.size(), kNameBytes), out.begin() + static_cast<std::ptrdiff_t>(record));
        for (std::size_t f = 0; f < std::size(kDate); ++f) ByteWriter(out, record + kDateField + 2 * f).Le16(kDate[f]);
        const auto size = i < sizes.size() ? sizes[i] : static_cast<std::uint32_t>(entries[i].size());
        ByteWriter(out, record + kSizeField).Le32(size);
    }
    const std::size_t pair = kHeaderSize + entries.size() * kRowSize;
    ByteWriter(out, pair).Le32(static_cast<std::uint32_t>(directory));
    ByteWriter(out, pair + 4).Le32(static_cast<std::uint32_t>(entries.size() * kRecordSize));
    // Padding last keeps the pair's size at the records alone: two entries give 0x60.
    out.resize(AlignUp(out.size(), kAfsAlignment), 0);
    return out;
}

ByteVector MakeLateStreamEntry(std::span<const std::uint8_t> stream) {
    ByteVector out(kLateHeaderOffset + stream.size(), 0);
    std::copy(stream.begin(), stream.end(), out.begin() + kLateHeaderOffset);
    return out;
}

ByteVector MakeStreamTable(std::span<const ByteVector> streams) {
    // Three streams fill 8 + 24 = 0x20 bytes exactly; a fourth moves the first stream to 0x40.
    ByteVector out(AlignUp(kStreamRowsOffset + streams.size() * kRowSize, kStreamAlignment), 0);
    ByteWriter(out, kStreamCountOffset).Be16(static_cast<std::uint32_t>(streams.size()));
    for (std::size_t j = 0; j < streams.size(); ++j) {
        const std::size_t row = kStreamRowsOffset + j * kRowSize;
        ByteWriter(out, row).Be32(static_cast<std::uint32_t>(out.size()));
        ByteWriter(out, row + 4).Be32(static_cast<std::uint32_t>(streams[j].size()));
        out.insert(out.end(), streams[j].begin(), streams[j].end());
        out.resize(AlignUp(out.size(), kStreamAlignment), 0);
    }
    return out;
}

}  // namespace qar::sample
