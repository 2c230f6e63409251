// Decodes arbitrary bytes as an expanded block picture, as a compressed
// gallery picture and as a screen picture, with the real buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "graphics/block_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::Scratch& scratch = qar::fuzz::TheScratch();
    static const qar::PictureSink sink = qar::fuzz::CheckingPictureSink();
    const qar::Bytes input(data, size);
    qar::Picture detiled;
    if (qar::DetileBlockPicture(input, scratch.raw, detiled) == qar::Fault::None) qar::fuzz::CheckPicture(detiled);
    qar::DecodeGalleryPictureBytes(scratch, input, sink);
    qar::DecodeScreenPictureBytes(scratch, input, sink);
    return 0;
}
