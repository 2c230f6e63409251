// Decodes arbitrary bytes as an expanded block picture, and arbitrary files as
// a compressed gallery picture and as a screen picture, with the real buffers;
// the pictures go to a temporary folder, removed at exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/file_access.h"
#include "graphics/block_picture.h"

namespace {
qar::ConversionContext g_context;
std::filesystem::path g_folder;
void RemoveFolder() {
    std::filesystem::remove_all(g_folder);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_folder.empty()) {
        g_folder = std::filesystem::temp_directory_path() / ("qarfuzz-block-" + std::to_string(getpid()));
        std::filesystem::create_directories(g_folder);
        std::atexit(RemoveFolder);
        if (qar::ObtainBuffers(g_context) != 0) std::abort();
        std::snprintf(g_context.OutputFolder, sizeof g_context.OutputFolder, "%s/", g_folder.string().c_str());
    }
    qar::DecodeBlockPicture(g_context, qar::Bytes(data, size), g_context.RawBuffer);
    const std::string picture = (g_folder / "PICTURE.GRC").string();
    std::FILE* file = std::fopen(picture.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    for (auto decode : {qar::DecodeGalleryPicture, qar::DecodeScreenPicture}) {
        if (qar::OpenInput(g_context, picture.c_str()) != 0) std::abort();
        decode(g_context, "F_");
        qar::CloseInput(g_context);
    }
    return 0;
}
