// The voice archive: an AFS container of ADX streams, one WAV per stream.
#pragma once

#include "engine/conversion_context.h"

namespace qar {

// Walks the open archive. 0 when the walk ended normally, -1 for a wrong magic
// or a WAV that could not be written.
int ExtractVoiceArchive(ConversionContext& context);

}  // namespace qar
