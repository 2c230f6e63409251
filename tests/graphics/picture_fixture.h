// Running one picture decoder of the job catalogue over bytes made in a test.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "graphics/block_picture.h"
#include "graphics/image_bank.h"
#include "graphics/picture_sink.h"
#include "tests/support/test_context.h"

namespace qar::test {

using PictureDecoder = int (*)(ConversionContext& context, const char* prefix);

// Hands `bytes` to `core` as the operation does once it has read the file:
// from the RawBuffer, with the jobs' sink and InputPath "IN.BIN" for the
// warnings. No file is read.
template <typename Core>
int RunCore(TestContext& context, const std::vector<std::uint8_t>& bytes, Core core, const char* prefix) {
    if (bytes.size() > context->RawBuffer.size()) return -2;
    const std::span<std::uint8_t> file = context->RawBuffer.first(bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin());
    std::snprintf(context->InputPath, sizeof context->InputPath, "%s", "IN.BIN");
    return ReportFault(*context, core(*context, file, EmitUnder(*context, prefix)));
}

// The core behind `decoder` run over `bytes` (RunCore); -3 for an operation
// without a core here.
inline int DecodeBytes(TestContext& context, const std::vector<std::uint8_t>& bytes, PictureDecoder decoder,
                       const char* prefix) {
    if (decoder == DecodeGalleryPicture) return RunCore(context, bytes, DecodeGalleryPictureBytes, prefix);
    if (decoder == DecodeScreenPicture) return RunCore(context, bytes, DecodeScreenPictureBytes, prefix);
    if (decoder == DecodeImageBank) return RunCore(context, bytes, DecodeImageBankBytes, prefix);
    if (decoder == DecodeCompressedImageBank) return RunCore(context, bytes, DecodeCompressedImageBankBytes, prefix);
    if (decoder == DecodeMissionPicture) return RunCore(context, bytes, DecodeMissionPictureBytes, prefix);
    return -3;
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
