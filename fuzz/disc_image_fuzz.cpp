// Reads arbitrary bytes as a disc image, in memory: the descriptor, then a
// walk to each path a game is opened through. Every extent found must lie
// inside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/disc_image.h"

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qar::disc::MemorySource source(std::span<const std::uint8_t>(data, size));
    if (!qar::disc::HasSignature(source)) return 0;
    const qar::disc::Lookup root = qar::disc::ReadRootDirectory(source);
    if (root.fault != qar::Fault::None) return 0;
    for (std::string_view path : kPaths) {
        const qar::disc::Lookup found = qar::disc::FindFile(source, root.entry, path);
        if (found.fault != qar::Fault::None || found.entry.extent.size == 0) continue;
        const qar::disc::Extent& extent = found.entry.extent;
        if (extent.offset > size || extent.size > size - extent.offset) std::abort();
    }
    return 0;
}
