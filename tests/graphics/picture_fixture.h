// Running one picture decoder of the job catalogue over bytes made in a test.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "tests/support/test_context.h"

namespace qar::test {

using PictureDecoder = int (*)(ConversionContext& context, const char* prefix);

// Writes `bytes` as the game file IN.BIN, opens it as the current input file,
// runs `decoder` with `prefix` and closes the file again. The decoder's result.
inline int DecodeBytes(TestContext& context, const std::vector<std::uint8_t>& bytes, PictureDecoder decoder,
                       const char* prefix) {
    const TempDir folder;
    const std::filesystem::path path = folder.path() / "IN.BIN";
    WriteFileBytes(path, bytes);
    if (OpenInput(*context, path.string().c_str()) != 0) return -2;
    const int result = decoder(*context, prefix);
    CloseInput(*context);
    return result;
}

// The names of the files in the context's output folder, sorted.
inline std::vector<std::string> OutputNames(TestContext& context) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(context.out())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qar::test
