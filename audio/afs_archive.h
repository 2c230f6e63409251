// AFS archives as the sounds job finds them: the entry table at the start of
// a file, and the optional directory of the entries' names behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/voice_archive.h"
#include "engine/byte_reader.h"

namespace qar {

// An archive begins with "AFS\0" and its entry count; the table behind them
// holds one (offset, size) pair per entry and one more for the name
// directory.
inline constexpr std::size_t kAfsProbeBytes = 8;
// The bytes from the file's start to the end of the table of `entries`
// entries, the name directory's pair included.
constexpr std::uint64_t AfsTableBytes(std::uint64_t entries) {
    return 8 + entries * 8 + 8;
}

// Whether `head` (the file's first kAfsProbeBytes) begins an archive, and of
// how many entries.
bool IsAfsArchive(Bytes head, std::size_t& entries);

// How the name directory of an archive was found.
enum class AfsNames {
    Absent,   // the table's last pair is of size 0: the entries have no names
    Valid,    // every entry has the name its record gives
    Ignored,  // the pair or the records lie: the entries are named by number
};

struct AfsTable {
    std::vector<VoiceEntryPlace> places;
    VoiceEntryPlace names;  // where the name directory lies, as the table says
};

// The table of an archive of `entries` entries from `table`, which holds the
// file's first AfsTableBytes(entries) bytes.
AfsTable ReadAfsTable(Bytes table, std::size_t entries);

// Bytes of the name directory that ReadAfsNames reads: one 48-byte record an
// entry.
inline constexpr std::size_t kAfsNameRecordSize = 0x30;
inline constexpr std::size_t kAfsNameBytes = 0x20;

// Whether the directory's place, as the table gives it, can hold a record
// for every entry inside a file of `fileSize` bytes, clear of the table and
// of every entry's data. Absent for an empty pair.
AfsNames PlaceOfNames(const AfsTable& table, std::uint64_t fileSize);

// The entries' names from `records` (the directory's first
// entries x kAfsNameRecordSize bytes), each as its 32-byte field holds it, up
// to its first NUL: Valid, or Ignored (with `names` empty) when a record
// names nothing or tells another size than its entry's.
AfsNames ReadAfsNames(const AfsTable& table, Bytes records, std::vector<std::string>& names);

}  // namespace qar
