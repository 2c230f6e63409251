#include "audio/afs_archive.h"

#include <algorithm>
#include <cstring>

namespace qar {
namespace {

// AFS archive, little-endian:
//   0x00      4  "AFS\0"
//   0x04      4  entry count n
//   0x08+8i   4  entry i: offset of its first byte in the archive
//   0x0C+8i   4  entry i: size in bytes
//   0x08+8n   4  offset of the name directory, 0 without one
//   0x0C+8n   4  its size
// Name directory, one record per entry, in the entries' order:
//   0x00  32  name, NUL-padded (a name of 32 characters has no NUL)
//   0x20  12  year, month, day, hour, minute, second, 16 bits each
//   0x2C   4  the entry's size
constexpr char kMagic[] = {'A', 'F', 'S', '\0'};
constexpr std::size_t kCountField = 0x04;
constexpr std::size_t kRowsOffset = 0x08;
constexpr std::size_t kRowSize = 8;
constexpr std::size_t kRecordSizeField = 0x2C;
static_assert(kRecordSizeField + 4 == kAfsNameRecordSize);
static_assert(AfsTableBytes(0) == kRowsOffset + kRowSize);

bool Overlaps(std::uint64_t start, std::uint64_t length, std::uint64_t otherStart, std::uint64_t otherLength) {
    return length > 0 && otherLength > 0 && start < otherStart + otherLength && otherStart < start + length;
}

}  // namespace

bool IsAfsArchive(Bytes head, std::size_t& entries) {
    if (head.size() < kAfsProbeBytes || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) return false;
    entries = *ReadLe32(head, kCountField);
    return true;
}

AfsTable ReadAfsTable(Bytes table, std::size_t entries) {
    AfsTable out;
    out.places.reserve(entries);
    // Rows past the table's end read as zeros.
    ByteReader rows(table, kRowsOffset);
    static_assert(kRowSize == 8, "a row is its offset, then its size");
    for (std::size_t i = 0; i <= entries; ++i) {
        const std::uint32_t offset = rows.Le32();
        const VoiceEntryPlace place{offset, rows.Le32()};
        if (i < entries) {
            out.places.push_back(place);
        } else {
            out.names = place;
        }
    }
    return out;
}

AfsNames PlaceOfNames(const AfsTable& table, std::uint64_t fileSize) {
    const VoiceEntryPlace names = table.names;
    if (names.size == 0) return AfsNames::Absent;
    const std::uint64_t needed = std::uint64_t{kAfsNameRecordSize} * table.places.size();
    if (names.size < needed || names.offset < AfsTableBytes(table.places.size())) return AfsNames::Ignored;
    if (names.offset > fileSize || names.size > fileSize - names.offset) return AfsNames::Ignored;
    for (const VoiceEntryPlace& entry : table.places) {
        if (Overlaps(names.offset, names.size, entry.offset, entry.size)) return AfsNames::Ignored;
    }
    return AfsNames::Valid;
}

AfsNames ReadAfsNames(const AfsTable& table, Bytes records, std::vector<std::string>& names) {
    names.clear();
    for (std::size_t i = 0; i < table.places.size(); ++i) {
        const std::size_t record = i * kAfsNameRecordSize;
        if (!Holds(records, record, kAfsNameRecordSize) || records[record] == 0 ||
            ReadLe32(records, record + kRecordSizeField) != table.places[i].size) {
            names.clear();
            return AfsNames::Ignored;
        }
        const Bytes field = records.subspan(record, kAfsNameBytes);
        const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
        names.emplace_back(field.begin(), end);
    }
    return AfsNames::Valid;
}

}  // namespace qar
