// Decodes arbitrary bytes as a BIN image bank, as a compressed BGUM bank and
// as a mission picture with the real buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "graphics/image_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qar::PictureSink sink = qar::fuzz::CheckingPictureSink();
    for (auto core : {qar::DecodeImageBankBytes, qar::DecodeCompressedImageBankBytes, qar::DecodeMissionPictureBytes}) {
        core(qar::fuzz::TheScratch(), qar::fuzz::CopyOfInput(data, size), sink);
    }
    return 0;
}
