// Decodes arbitrary files as fighter sheets (a size in no row: the palette
// group of offset entry 53, all zero in the bank) with the real buffers; the
// pictures go to a temporary folder, removed at exit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "graphics/fighter_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::fuzz::Workspace& workspace = qar::fuzz::TheWorkspace("sheet");
    const std::string sheet = qar::fuzz::WriteInput(workspace, "P00.GRC", data, size);
    qar::fuzz::DecodeFile(workspace, sheet, qar::DecodeFighterSheet);
    return 0;
}
