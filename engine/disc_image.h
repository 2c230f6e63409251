// A bounded reader of ISO 9660 disc images (ECMA-119): the primary volume
// descriptor, the directory records on the way to one file, and that file's
// extent. It reads through a ByteSource, a few sectors at a time, and never
// holds more than one sector; the image is read in place, never loaded whole.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fault.h"

namespace qar::disc {

inline constexpr std::uint64_t kSectorSize = 2048;

// ISO 9660 allows eight levels of directories, the root being the first: a
// path inside the image has at most eight components, the file included.
inline constexpr int kMaxPathDepth = 8;

// Where the image's bytes come from: an open file, or memory. ReadAt fills
// `out` with the bytes at `offset`: Fault::None, or Fault::Unreadable when
// they cannot all be read. The reader asks only for bytes below `size`.
struct ByteSource {
    std::uint64_t size = 0;
    Fault (*ReadAt)(void* user, std::uint64_t offset, std::span<std::uint8_t> out) = nullptr;
    void* user = nullptr;
};

// A source over bytes in memory; `bytes` must outlive it (so a temporary
// span is refused).
ByteSource MemorySource(const std::span<const std::uint8_t>& bytes);
ByteSource MemorySource(std::span<const std::uint8_t>&& bytes) = delete;

// Bytes [offset, offset + size) of the image.
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

struct Entry {
    Extent extent;
    bool directory = false;
};

// The entry found, or why there is none: NotFound, Unreadable (the source
// could not give bytes it holds) or one of the Image faults.
struct Lookup {
    Fault fault = Fault::None;
    Entry entry;
};

// Directory sectors read before, kept for the lookups that follow: every file
// opened in an image walks the same few directories from the root, and would
// otherwise read them again each time. An image is never written while it is
// read, so a kept sector stays what the image holds. When every slot is taken,
// the one used longest ago makes room. A cache serves one image and one
// thread, and is made anew for another image.
inline constexpr std::size_t kCachedSectors = 64;  // arbitrary cap: 128 KiB, more than the directories of a game disc
struct SectorCache {
    struct Slot {
        std::uint64_t offset = 0;
        std::size_t size = 0;  // of the bytes kept; 0 for an empty slot
        std::uint64_t lastUse = 0;
    };
    std::array<Slot, kCachedSectors> slots{};
    std::array<std::array<std::uint8_t, kSectorSize>, kCachedSectors> bytes{};
    std::uint64_t uses = 0;
};

// True when the source holds "CD001" at byte 32,769, as every ISO 9660 image
// does in its first volume descriptor.
bool HasSignature(const ByteSource& source);

// The root directory that the primary volume descriptor records.
Lookup ReadRootDirectory(const ByteSource& source);

// Walks `path` from `root` one component at a time. Components are separated
// by '/' or '\'; empty ones are skipped. Names match without regard to ASCII
// case and without their ";1" version suffix (or the '.' that ends a name
// without extension). A file is found only as a file: a directory at the end
// of the path is NotFound. With a cache, directory sectors it holds are not
// read again, and those read are kept in it.
Lookup FindFile(const ByteSource& source, const Entry& root, std::string_view path, SectorCache* cache = nullptr);

// One record of a directory: its name without the ";1" version (and the
// '.' that ends a name without extension), and what it is.
struct Listed {
    std::string name;
    Entry entry;
};
// Every record of `directory` but its own and its parent's, in the order the
// directory holds them (ISO 9660 sorts them by name). A record that is
// damaged or whose extent lies outside the image ends the list with its
// fault; the records before it stay in `entries`.
Fault ListDirectory(const ByteSource& source, const Entry& directory, std::vector<Listed>& entries,
                    SectorCache* cache = nullptr);

}  // namespace qar::disc
