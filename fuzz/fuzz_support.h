// What the fuzz targets over whole game files share: one context with the
// real buffers and no hooks, whose pictures and sounds go to a temporary
// folder removed at exit, and the input written there as a game file for a
// decoder to open.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/conversion_context.h"
#include "engine/file_access.h"

namespace qar::fuzz {

// The context and its folder, qarfuzz-<kind>-<pid>. A failure here aborts:
// without buffers or a folder no input would reach a decoder.
struct Workspace {
    ConversionContext context;
    std::filesystem::path folder;
    explicit Workspace(const char* kind) {
        folder =
            std::filesystem::temp_directory_path() / ("qarfuzz-" + std::string(kind) + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        if (ObtainBuffers(context) != 0) std::abort();
        std::snprintf(context.OutputFolder, sizeof context.OutputFolder, "%s/", folder.string().c_str());
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
};

// The target's one workspace, made at its first use; a target names the same
// `kind` at every call.
inline Workspace& TheWorkspace(const char* kind) {
    static Workspace workspace(kind);
    return workspace;
}

// Writes the input as `name` in the workspace's folder and returns its path.
inline std::string WriteInput(const Workspace& workspace, const char* name, const std::uint8_t* data,
                              std::size_t size) {
    const std::string path = (workspace.folder / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    return path;
}

// Opens the game file at `path` as the input, runs `decode(context, args...)`
// on it and closes it again.
template <typename Decode, typename... Args>
void DecodeFile(Workspace& workspace, const std::string& path, Decode decode, Args... args) {
    if (OpenInput(workspace.context, path.c_str()) != 0) std::abort();
    decode(workspace.context, args...);
    CloseInput(workspace.context);
}

}  // namespace qar::fuzz
