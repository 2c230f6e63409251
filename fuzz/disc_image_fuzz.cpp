// Reads arbitrary bytes as a disc image, in memory: the descriptor, a walk
// to each path a game is opened through, and the listing of the first two
// levels of folders. Every extent found must lie inside the image. The input
// is placed at the primary volume descriptor's sector, behind a system area
// of zeros, so that its first bytes are the descriptor, and an input shorter
// than the descriptor is filled up with zeros to its sector's end: the fuzzer
// reaches the reader from short inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engine/disc_image.h"

namespace {

// The system area: the sectors ahead of the first volume descriptor.
constexpr std::size_t kSystemAreaBytes = 16 * qar::disc::kSectorSize;

constexpr std::string_view kPaths[] = {
    "SYSTEM.CNF",
    "DVKT_418.06",
    "DATA/DEF.PAL",
    "DATA/OBJ/P00.GRC",
    "data\\zdx\\qar98bgm.afs;1",
    "DATA/DATA/DATA/DATA/DATA/DATA/DATA/DEF.PAL",
    "A/B/C/D/E/F/G/H/I",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t length) {
    static std::vector<std::uint8_t> image;
    image.assign(kSystemAreaBytes, 0);
    image.insert(image.end(), input, input + length);
    if (image.size() < kSystemAreaBytes + qar::disc::kSectorSize)
        image.resize(kSystemAreaBytes + qar::disc::kSectorSize, 0);
    const std::uint8_t* data = image.data();
    const std::size_t size = image.size();
    const std::span<const std::uint8_t> bytes(data, size);
    const qar::disc::ByteSource source = qar::disc::MemorySource(bytes);
    if (!qar::disc::HasSignature(source)) return 0;
    const qar::disc::Lookup root = qar::disc::ReadRootDirectory(source);
    if (root.fault != qar::Fault::None) return 0;
    for (std::string_view path : kPaths) {
        const qar::disc::Lookup found = qar::disc::FindFile(source, root.entry, path);
        if (found.fault != qar::Fault::None || found.entry.extent.size == 0) continue;
        const qar::disc::Extent& extent = found.entry.extent;
        if (extent.offset > size || extent.size > size - extent.offset) std::abort();
    }
    // The listing of the root and of each folder in it, as the walk of a game
    // reads them: every entry listed lies inside the image too.
    std::vector<qar::disc::Listed> top;
    qar::disc::ListDirectory(source, root.entry, top);
    std::vector<qar::disc::Listed> below;
    for (const qar::disc::Listed& entry : top) {
        const qar::disc::Extent& extent = entry.entry.extent;
        if (extent.size > 0 && (extent.offset > size || extent.size > size - extent.offset)) std::abort();
        if (entry.entry.directory) qar::disc::ListDirectory(source, entry.entry, below);
        for (const qar::disc::Listed& inner : below) {
            const qar::disc::Extent& place = inner.entry.extent;
            if (place.size > 0 && (place.offset > size || place.size > size - place.offset)) std::abort();
        }
    }
    return 0;
}
