// Decodes arbitrary bytes as a fighter sheet with the real buffers. The first
// byte chooses the sheet's row (and with it the palette group; the bank is all
// zero), the last choice being a size found in no row; the rest is the sheet.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "graphics/fighter_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr int kChoices = qar::kUnknownSheetRow + 1;
    const int row = data[0] % kChoices;
    static const qar::PictureSink sink = qar::fuzz::CheckingPictureSink();
    qar::DecodeFighterSheetBytes(qar::fuzz::TheScratch(), qar::Bytes(data + 1, size - 1), row, sink);
    return 0;
}
