// Decodes arbitrary files as a BIN image bank, as a compressed BGUM bank and
// as a mission picture with the real buffers; the pictures go to a temporary
// folder, removed at exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/file_access.h"
#include "graphics/image_bank.h"

namespace {
qar::ConversionContext g_context;
std::filesystem::path g_folder;
void RemoveFolder() {
    std::filesystem::remove_all(g_folder);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_folder.empty()) {
        g_folder = std::filesystem::temp_directory_path() / ("qarfuzz-bank-" + std::to_string(getpid()));
        std::filesystem::create_directories(g_folder);
        std::atexit(RemoveFolder);
        if (qar::ObtainBuffers(g_context) != 0) std::abort();
        std::snprintf(g_context.OutputFolder, sizeof g_context.OutputFolder, "%s/", g_folder.string().c_str());
    }
    const std::string bank = (g_folder / "BANK.BIN").string();
    std::FILE* file = std::fopen(bank.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    for (auto decode : {qar::DecodeImageBank, qar::DecodeCompressedImageBank, qar::DecodeMissionPicture}) {
        if (qar::OpenInput(g_context, bank.c_str()) != 0) std::abort();
        decode(g_context, "F_");
        qar::CloseInput(g_context);
    }
    return 0;
}
