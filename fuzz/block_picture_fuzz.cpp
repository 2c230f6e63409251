// Decodes arbitrary bytes as an expanded block picture, as a compressed
// gallery picture and as a screen picture, with the real buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "graphics/block_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::ConversionContext& context = qar::fuzz::TheContext();
    static const qar::PictureSink sink = qar::fuzz::CheckingPictureSink(context);
    const qar::Bytes input(data, size);
    qar::DetileBlockPicture(context, input, context.RawBuffer);
    qar::DecodeGalleryPictureBytes(context, input, sink);
    qar::DecodeScreenPictureBytes(context, input, sink);
    return 0;
}
