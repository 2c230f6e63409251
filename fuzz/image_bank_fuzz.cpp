// Decodes arbitrary files as a BIN image bank, as a compressed BGUM bank and
// as a mission picture with the real buffers; the pictures go to a temporary
// folder, removed at exit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "graphics/image_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::fuzz::Workspace& workspace = qar::fuzz::TheWorkspace("bank");
    const std::string bank = qar::fuzz::WriteInput(workspace, "BANK.BIN", data, size);
    for (auto decode : {qar::DecodeImageBank, qar::DecodeCompressedImageBank, qar::DecodeMissionPicture}) {
        qar::fuzz::DecodeFile(workspace, bank, decode, "F_");
    }
    return 0;
}
