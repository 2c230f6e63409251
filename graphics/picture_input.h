// The way into the picture decoders of the job catalogue: the whole input file
// in the RawBuffer, and the one reaction to a file that breaks a limit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/conversion_context.h"
#include "engine/file_access.h"
#include "engine/messages.h"

namespace qar {

// Shows "ファイルが読めません." with the input file's path; -1 for the caller to return.
inline int RejectPictureFile(ConversionContext& context) {
    ShowWarning(context, messages::kFileUnreadable, context.InputPath);
    return -1;
}

// The whole input file at the start of the RawBuffer, or no value once a
// warning has been shown: a file larger than the RawBuffer or unreadable
// (ReadWholeInput's warning), or one whose read arrived short (a picture
// decoded from part of a file would hold made-up pixels).
inline std::optional<std::span<std::uint8_t>> ReadPictureInput(ConversionContext& context) {
    const std::int64_t size = InputSize(context);
    const WholeFile file = ReadWholeInput(context);
    if (!file.ok) return std::nullopt;
    if (static_cast<std::int64_t>(file.bytes.size()) != size) {
        RejectPictureFile(context);
        return std::nullopt;
    }
    return file.bytes;
}

}  // namespace qar
