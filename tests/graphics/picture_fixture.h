// Running one picture decoder of the job catalogue over bytes made in a test.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "graphics/block_picture.h"
#include "graphics/image_bank.h"
#include "jobs/job_support.h"
#include "tests/support/test_context.h"

namespace qar::test {

// The gallery and screen codecs as the job catalogue holds them, over the
// RawBuffer's bytes like every other codec (they only read them).
inline Fault GalleryCodec(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    return DecodeGalleryPictureBytes(scratch, file, sink);
}
inline Fault ScreenCodec(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    return DecodeScreenPictureBytes(scratch, file, sink);
}

// Hands `bytes` to `codec` as DecodeInput does once it has read the file:
// from the RawBuffer, with the jobs' scratch and sink and InputPath "IN.BIN"
// for the warnings. No file is read. The codec's fault, after it was told.
inline Fault DecodeBytes(TestContext& context, const std::vector<std::uint8_t>& bytes, PictureCodec codec,
                         const char* prefix) {
    if (bytes.size() > context->Buffers.RawBuffer.size()) throw std::length_error("larger than the RawBuffer");
    const std::span<std::uint8_t> file = context->Buffers.RawBuffer.first(bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin());
    std::snprintf(context->Input.InputPath, sizeof context->Input.InputPath, "%s", "IN.BIN");
    Scratch scratch = ScratchOf(*context);
    const Fault fault = codec(scratch, file, EmitUnder(*context, prefix));
    return FinishDecode(*context, scratch, fault);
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
