// Reads arbitrary bytes as the start of a file that the sounds job's scan
// takes for an AFS archive: the entry table, the name directory's place and
// its records. A directory taken as valid gives one name per entry, each of
// at most 32 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/afs_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qar::Bytes bytes(data, size);
    std::size_t entries = 0;
    if (!qar::IsAfsArchive(bytes, entries) || entries > qar::kMaxArchiveEntries) return 0;
    if (qar::AfsTableBytes(entries) > size) return 0;
    const qar::AfsTable table = qar::ReadAfsTable(bytes, entries);
    if (qar::PlaceOfNames(table, size) != qar::AfsNames::Valid) return 0;
    // A valid place lies inside the file and holds a record for every entry.
    const std::size_t records = entries * qar::kAfsNameRecordSize;
    if (table.names.offset > size || records > size - table.names.offset) std::abort();
    std::vector<std::string> names;
    if (qar::ReadAfsNames(table, bytes.subspan(table.names.offset, records), names) != qar::AfsNames::Valid) return 0;
    if (names.size() != entries) std::abort();
    for (const std::string& name : names) {
        if (name.empty() || name.size() > qar::kAfsNameBytes) std::abort();
    }
    return 0;
}
