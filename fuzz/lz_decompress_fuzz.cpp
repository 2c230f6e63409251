// Expands arbitrary streams into output areas of every size up to 64 KiB, so
// that each of the three limits is met, and holds the result against the
// byte-by-byte expansion: the same end, the same count and the same whole
// area, bytes past the output included (both areas start with the same
// bytes, so that a store past the output would show).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/lz_decompress.h"
#include "sampledisc/lz_compress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> area(64 * 1024);
    static std::vector<std::uint8_t> judge(64 * 1024);
    if (size < 2) return 0;
    const std::size_t areaSize = (data[0] | data[1] << 8) % (area.size() + 1);
    for (std::size_t i = 0; i < areaSize; ++i) area[i] = judge[i] = static_cast<std::uint8_t>(i * 7 + data[i % size]);
    const qar::Bytes source(data + 2, size - 2);
    const qar::LzResult result = qar::LzDecompress(source, std::span(area).first(areaSize));
    const qar::LzResult expected = qar::sample::LzExpandByteByByte(source, std::span(judge).first(areaSize));
    if (result.written > areaSize) std::abort();
    if (result.written != expected.written || result.end != expected.end ||
        result.keptHeldBytes != expected.keptHeldBytes) {
        std::abort();
    }
    for (std::size_t i = 0; i < areaSize; ++i) {
        if (area[i] != judge[i]) std::abort();
    }
    return 0;
}
