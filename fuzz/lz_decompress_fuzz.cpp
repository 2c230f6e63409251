// Expands arbitrary streams into output areas of every size up to 64 KiB, so
// that each of the three limits is met.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/lz_decompress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> area(64 * 1024);
    if (size < 2) return 0;
    const std::size_t areaSize = (data[0] | data[1] << 8) % (area.size() + 1);
    const qar::LzResult result = qar::LzDecompress(qar::Bytes(data + 2, size - 2), std::span(area).first(areaSize));
    if (result.written > areaSize) std::abort();
    return 0;
}
