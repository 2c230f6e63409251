// Decodes arbitrary bytes as a fighter sheet of a size in no row (the palette
// group of offset entry 53, all zero in the bank) with the real buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "graphics/fighter_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qar::PictureSink sink = qar::fuzz::CheckingPictureSink();
    qar::DecodeFighterSheetBytes(qar::fuzz::TheScratch(), qar::Bytes(data, size), qar::kUnknownSheetRow, sink);
    return 0;
}
