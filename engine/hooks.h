// The engine's calls of the front end's hooks (Hooks in conversion_context.h).
// Each obeys the stop flag: once a stop is requested, it returns without
// reaching the user interface.
#pragma once

#include <cstdint>

#include "engine/conversion_context.h"

namespace qar {

void ReportProgress(ConversionContext& context, std::uint16_t index, std::uint16_t total);
void RefreshPreview(ConversionContext& context);
void ShowWarning(ConversionContext& context, const char* text, const char* caption);
// Tells the OutputSkipped hook of a picture or stream left without a file.
void ReportSkipped(ConversionContext& context);
// One of the notes of messages.h, through the optional ShowNote hook.
void ShowNote(ConversionContext& context, const char* text, const char* caption);

}  // namespace qar
