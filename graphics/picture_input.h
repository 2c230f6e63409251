// The way into the picture decoders of the job catalogue: the whole input file
// in the RawBuffer, for the decoder's core.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/conversion_context.h"
#include "engine/file_access.h"

namespace qar {

// The whole input file at the start of the RawBuffer, or no value once a
// warning has been shown: a file larger than the RawBuffer or unreadable
// (ReadWholeInput's warning), or one whose read arrived short (a picture
// decoded from part of a file would hold made-up pixels).
inline std::optional<std::span<std::uint8_t>> ReadPictureInput(ConversionContext& context) {
    const std::int64_t size = InputSize(context);
    const WholeFile file = ReadWholeInput(context);
    if (!file.ok) return std::nullopt;
    if (static_cast<std::int64_t>(file.bytes.size()) != size) {
        ReportFault(context, Fault::Unreadable);
        return std::nullopt;
    }
    return file.bytes;
}

}  // namespace qar
