// Decodes arbitrary frames with a sample count, a channel count and an output
// area of up to 64 KiB taken from the input's first bytes, so that both
// refusals (frames past the source, samples past the area) are met.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/adx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> area(64 * 1024);
    if (size < 7) return 0;
    const auto count = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24);
    const std::size_t areaSize = (data[5] | data[6] << 8) % (area.size() + 1);
    const std::int32_t values =
        qar::DecodeAdx(qar::Bytes(data + 7, size - 7), std::span(area).first(areaSize), count, data[4] % 4);
    if (values < -1 || static_cast<std::int64_t>(values) * 2 > static_cast<std::int64_t>(areaSize)) std::abort();
    return 0;
}
