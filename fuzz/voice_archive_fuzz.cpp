// Walks arbitrary files as the voice archive with the real buffers; the WAV
// files go to a temporary folder, removed at exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/voice_archive.h"
#include "engine/file_access.h"

namespace {
qar::ConversionContext g_context;
std::filesystem::path g_folder;
void RemoveFolder() {
    std::filesystem::remove_all(g_folder);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_folder.empty()) {
        g_folder = std::filesystem::temp_directory_path() / ("qarfuzz-voice-" + std::to_string(getpid()));
        std::filesystem::create_directories(g_folder);
        std::atexit(RemoveFolder);
        if (qar::ObtainBuffers(g_context) != 0) std::abort();
        std::snprintf(g_context.OutputFolder, sizeof g_context.OutputFolder, "%s/", g_folder.string().c_str());
    }
    const std::string archive = (g_folder / "QAR98BGM.AFS").string();
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    if (qar::OpenInput(g_context, archive.c_str()) != 0) std::abort();
    qar::ExtractVoiceArchive(g_context);
    qar::CloseInput(g_context);
    return 0;
}
