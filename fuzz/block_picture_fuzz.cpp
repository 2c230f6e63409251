// Decodes arbitrary bytes as an expanded block picture, and arbitrary files as
// a compressed gallery picture and as a screen picture, with the real buffers;
// the pictures go to a temporary folder, removed at exit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "graphics/block_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::fuzz::Workspace& workspace = qar::fuzz::TheWorkspace("block");
    qar::DecodeBlockPicture(workspace.context, qar::Bytes(data, size), workspace.context.RawBuffer);
    const std::string picture = qar::fuzz::WriteInput(workspace, "PICTURE.GRC", data, size);
    for (auto decode : {qar::DecodeGalleryPicture, qar::DecodeScreenPicture}) {
        qar::fuzz::DecodeFile(workspace, picture, decode, "F_");
    }
    return 0;
}
