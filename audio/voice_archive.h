// The voice archive: an AFS container of ADX streams, one WAV per stream.
#pragma once

#include "engine/conversion_context.h"

namespace qar {

// Walks the open archive (InputHandle), one progress step per entry, one WAV
// per stream. 0 when the walk ended normally; -1 after "ファイルが読めません."
// with the archive's path for an archive shorter than its header or without
// the "AFS" magic, for an entry table that the PaletteBank's scratch area
// cannot hold (more than 2046 entries) or that the archive cuts short, and,
// once the walk is done, when an entry was cut short by the end of the
// archive (or passed the RawBuffer): the streams that arrived whole are still
// written. -1 also for a WAV that could not be written (its writer has
// warned) and after a stop. Streams that do not lie wholly inside the bytes
// read of their entry, or would overflow the DecodeBuffer, are skipped
// without a message, as are those without the "(c)CRI" signature.
int ExtractVoiceArchive(ConversionContext& context);

}  // namespace qar
