#include "engine/disc_image.h"

#include <array>
#include <cstring>

#include "engine/byte_reader.h"
#include "platform/path.h"

namespace qar::disc {
namespace {

// Sectors 0-15 are the system area; the volume descriptor set begins at 16.
// Primary volume descriptor, in its sector ("both" = little-endian copy
// followed by a big-endian copy of the same value):
//   0x000    1  type, 1 for the primary descriptor
//   0x001    5  "CD001"
//   0x006    1  version
//   0x080  2+2  logical block size, both
//   0x09C   34  directory record of the root
constexpr std::uint64_t kDescriptorSector = 16;
constexpr std::uint64_t kDescriptorOffset = kDescriptorSector * kSectorSize;
constexpr std::uint8_t kPrimaryDescriptorType = 1;
constexpr std::size_t kIdentifierField = 0x001;
constexpr char kIdentifier[] = {'C', 'D', '0', '0', '1'};
constexpr std::size_t kBlockSizeField = 0x080;
constexpr std::size_t kRootRecordField = 0x09C;
constexpr std::size_t kRootRecordSize = 34;
static_assert(kDescriptorOffset + kIdentifierField == 32'769, "the signature every image carries");

// Directory record (within a directory's extent; records never cross a
// sector, and a zero length byte pads the rest of a sector):
//   0x00     1  record length
//   0x01     1  extended attribute record length, in sectors before the data
//   0x02   4+4  first sector of the extent, both
//   0x0A   4+4  data length in bytes, both
//   0x19     1  flags: bit 1 set for a directory
//   0x20     1  name length n
//   0x21     n  name: "NAME.EXT;1" for a file, "NAME" for a directory,
//               0x00 for the directory itself and 0x01 for its parent
constexpr std::size_t kLengthField = 0x00;
constexpr std::size_t kAttributeLengthField = 0x01;
constexpr std::size_t kSectorField = 0x02;
constexpr std::size_t kDataLengthField = 0x0A;
constexpr std::size_t kBothEndianHalf = 4;
constexpr std::size_t kFlagsField = 0x19;
constexpr std::uint8_t kDirectoryFlag = 0x02;
constexpr std::size_t kNameLengthField = 0x20;
constexpr std::size_t kNameField = 0x21;
constexpr std::size_t kMinRecordSize = kNameField + 1;
static_assert(kMinRecordSize <= kRootRecordSize);
constexpr std::uint8_t kSelfName = 0x00;
constexpr std::uint8_t kParentName = 0x01;

// Sector numbers are 32 bits: no extent of a valid image ends past 2^32 sectors.
constexpr std::uint64_t kSectorLimit = std::uint64_t{1} << 32;

using Sector = std::array<std::uint8_t, kSectorSize>;

// The 32-bit field at `field`, recorded in both byte orders; `agree` turns
// false when the two copies differ or do not fit.
std::uint32_t Both32(ByteReader& fields, std::size_t field, bool& agree) {
    const std::uint32_t little = fields.Seek(field).Le32();
    const std::uint32_t big = fields.Be32();
    agree = agree && fields.ok() && little == big;
    return little;
}

// The entry one record describes, `record` holding the whole record.
Lookup ParseRecord(const ByteSource& source, Bytes record) {
    ByteReader fields(record);
    const std::uint32_t attributeSectors = fields.Seek(kAttributeLengthField).U8();
    bool agree = true;
    const std::uint64_t first = std::uint64_t{Both32(fields, kSectorField, agree)} + attributeSectors;
    const std::uint64_t size = Both32(fields, kDataLengthField, agree);
    const bool directory = (fields.Seek(kFlagsField).U8() & kDirectoryFlag) != 0;
    if (!agree) return {Fault::ImageExtentOverflow, {}};
    const std::uint64_t sectors = (size + kSectorSize - 1) / kSectorSize;
    if (first + sectors > kSectorLimit) return {Fault::ImageExtentOverflow, {}};
    const Extent extent{first * kSectorSize, size};
    // An empty file may name any sector; it is never read.
    if (size > 0 && (extent.offset > source.size || size > source.size - extent.offset)) {
        return {Fault::ImageCutShort, {}};
    }
    return {Fault::None, Entry{extent, directory}};
}

// A name without its version suffix and without the '.' that ends a name
// that has no extension.
std::string_view BareName(std::string_view name) {
    name = name.substr(0, name.find(';'));
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

bool SameName(std::string_view recorded, std::string_view wanted) {
    recorded = BareName(recorded);
    wanted = BareName(wanted);
    if (recorded.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const auto a = static_cast<unsigned char>(recorded[i]);
        const auto b = static_cast<unsigned char>(wanted[i]);
        const auto lowerA = (a >= 'A' && a <= 'Z') ? a + ('a' - 'A') : a;
        const auto lowerB = (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
        if (lowerA != lowerB) return false;
    }
    return true;
}

// Fills `out` with the directory bytes at `offset`, from the cache when it
// holds them: Fault::None, or the source's fault. A failed read is not kept.
Fault ReadDirectoryBytes(const ByteSource& source, SectorCache* cache, std::uint64_t offset,
                         std::span<std::uint8_t> out) {
    if (cache == nullptr) return source.ReadAt(source.user, offset, out);
    const std::uint64_t use = ++cache->uses;
    SectorCache::Slot* oldest = &cache->slots.front();
    for (SectorCache::Slot& slot : cache->slots) {
        if (slot.size == out.size() && slot.offset == offset) {
            slot.lastUse = use;
            std::memcpy(out.data(), cache->bytes[static_cast<std::size_t>(&slot - cache->slots.data())].data(),
                        out.size());
            return Fault::None;
        }
        if (slot.lastUse < oldest->lastUse) oldest = &slot;
    }
    if (const Fault fault = source.ReadAt(source.user, offset, out); fault != Fault::None) return fault;
    std::memcpy(cache->bytes[static_cast<std::size_t>(oldest - cache->slots.data())].data(), out.data(), out.size());
    *oldest = SectorCache::Slot{offset, out.size(), use};
    return Fault::None;
}

// Every record of `directory` but its own and its parent's, read one sector
// at a time, handed to `visit` with its name until `visit` gives true. Every
// record is checked whole against its sector before its fields are read.
// Fault::None once every record was visited, or when `visit` stopped.
template <typename Visit>
Fault ForEachRecord(const ByteSource& source, SectorCache* cache, const Entry& directory, Visit&& visit) {
    Sector sector{};
    for (std::uint64_t start = 0; start < directory.extent.size; start += kSectorSize) {
        const auto span = static_cast<std::size_t>(std::min<std::uint64_t>(kSectorSize, directory.extent.size - start));
        const std::span<std::uint8_t> bytes(sector.data(), span);
        const Fault read = ReadDirectoryBytes(source, cache, directory.extent.offset + start, bytes);
        if (read != Fault::None) return read;
        for (ByteReader records(bytes); records.left() > 0;) {
            const std::size_t length = ReadU8(records.Rest(), kLengthField).value_or(0);
            if (length == 0) break;  // the rest of the sector is padding
            if (length < kMinRecordSize) return Fault::ImageBadRecord;
            const Bytes record = records.Take(length);
            if (!records.ok()) return Fault::ImageBadRecord;
            const std::size_t nameLength = record[kNameLengthField];
            if (nameLength == 0 || nameLength > length - kNameField) return Fault::ImageBadRecord;
            const std::string_view recorded(reinterpret_cast<const char*>(record.data() + kNameField), nameLength);
            if (nameLength == 1 && (record[kNameField] == kSelfName || record[kNameField] == kParentName)) continue;
            if (visit(recorded, record)) return Fault::None;
        }
    }
    return Fault::None;
}

// The record named `name` in `directory`.
Lookup FindInDirectory(const ByteSource& source, SectorCache* cache, const Entry& directory, std::string_view name) {
    Lookup found{Fault::NotFound, {}};
    const Fault fault =
        ForEachRecord(source, cache, directory, [&](std::string_view recorded, std::span<const std::uint8_t> record) {
            if (!SameName(recorded, name)) return false;
            found = ParseRecord(source, record);
            return true;
        });
    return fault != Fault::None ? Lookup{fault, {}} : found;
}

// The next non-empty component of `rest`, which loses it; empty at the end.
std::string_view NextComponent(std::string_view& rest) {
    while (!rest.empty() && platform::IsAnySeparator(rest.front())) rest.remove_prefix(1);
    std::size_t length = 0;
    while (length < rest.size() && !platform::IsAnySeparator(rest[length])) ++length;
    const std::string_view component = rest.substr(0, length);
    rest.remove_prefix(length);
    return component;
}

}  // namespace

namespace {

Fault ReadMemory(void* user, std::uint64_t offset, std::span<std::uint8_t> out) {
    const auto& bytes = *static_cast<const std::span<const std::uint8_t>*>(user);
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return Fault::Unreadable;
    if (!out.empty()) std::memcpy(out.data(), bytes.data() + offset, out.size());
    return Fault::None;
}

}  // namespace

ByteSource MemorySource(const std::span<const std::uint8_t>& bytes) {
    return ByteSource{bytes.size(), ReadMemory, const_cast<std::span<const std::uint8_t>*>(&bytes)};
}

bool HasSignature(const ByteSource& source) {
    std::array<std::uint8_t, sizeof kIdentifier> identifier{};
    const std::uint64_t at = kDescriptorOffset + kIdentifierField;
    if (source.size < at + identifier.size() || source.ReadAt(source.user, at, identifier) != Fault::None) return false;
    return std::memcmp(identifier.data(), kIdentifier, sizeof kIdentifier) == 0;
}

Lookup ReadRootDirectory(const ByteSource& source) {
    Sector descriptor{};
    if (source.size < kDescriptorOffset + kSectorSize) return {Fault::ImageDamaged, {}};
    if (source.ReadAt(source.user, kDescriptorOffset, descriptor) != Fault::None) return {Fault::Unreadable, {}};
    ByteReader fields(descriptor);
    const std::uint32_t type = fields.U8();
    const Bytes identifier = fields.Seek(kIdentifierField).Take(sizeof kIdentifier);
    const std::uint32_t littleBlockSize = fields.Seek(kBlockSizeField).Le16();
    const std::uint32_t bigBlockSize = fields.Be16();
    const Bytes record = fields.Seek(kRootRecordField).Take(kRootRecordSize);
    if (!fields.ok() || type != kPrimaryDescriptorType ||
        std::memcmp(identifier.data(), kIdentifier, sizeof kIdentifier) != 0 || littleBlockSize != kSectorSize ||
        bigBlockSize != kSectorSize) {
        return {Fault::ImageDamaged, {}};
    }
    if (record[kLengthField] != kRootRecordSize || record[kNameLengthField] != 1) {
        return {Fault::ImageDamaged, {}};
    }
    const Lookup root = ParseRecord(source, record);
    if (root.fault != Fault::None) return root;
    if (!root.entry.directory) return {Fault::ImageDamaged, {}};
    return root;
}

Lookup FindFile(const ByteSource& source, const Entry& root, std::string_view path, SectorCache* cache) {
    int depth = 0;
    for (std::string_view rest = path; !NextComponent(rest).empty();) ++depth;
    if (depth == 0) return {Fault::NotFound, {}};
    if (depth > kMaxPathDepth) return {Fault::ImageTooDeep, {}};

    // The directories walked so far, the root first: a record that leads back
    // to one of them is a loop.
    std::array<Extent, kMaxPathDepth> walked{};
    walked[0] = root.extent;
    Entry current = root;
    std::string_view rest = path;
    for (int level = 0; level < depth; ++level) {
        const std::string_view component = NextComponent(rest);
        const Lookup found = FindInDirectory(source, cache, current, component);
        if (found.fault != Fault::None) return found;
        const bool last = level + 1 == depth;
        if (last) return found.entry.directory ? Lookup{Fault::NotFound, {}} : found;
        if (!found.entry.directory) return {Fault::NotFound, {}};
        for (int i = 0; i <= level; ++i) {
            if (walked[static_cast<std::size_t>(i)].offset == found.entry.extent.offset) return {Fault::ImageLoop, {}};
        }
        walked[static_cast<std::size_t>(level) + 1] = found.entry.extent;
        current = found.entry;
    }
    return {Fault::NotFound, {}};
}

Fault ListDirectory(const ByteSource& source, const Entry& directory, std::vector<Listed>& entries,
                    SectorCache* cache) {
    entries.clear();
    Fault parsed = Fault::None;
    const Fault fault =
        ForEachRecord(source, cache, directory, [&](std::string_view recorded, std::span<const std::uint8_t> record) {
            const Lookup entry = ParseRecord(source, record);
            if (entry.fault != Fault::None) {
                parsed = entry.fault;
                return true;
            }
            entries.push_back(Listed{std::string(BareName(recorded)), entry.entry});
            return false;
        });
    return fault != Fault::None ? fault : parsed;
}

}  // namespace qar::disc
