// The voice archive: an AFS container of ADX streams, one WAV per stream.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The walk in its parts, for runners that spread the entries over several
// contexts. ReadVoiceTable reads and checks the open archive's header and
// entry table, with the warnings above, and copies them to the PaletteBank's
// scratch area: the entry count, or -1. ExtractVoiceEntry converts entry
// `entry` of `entries` lying at `place` of the open archive: one progress
// step and its WAVs; it sets `cutShort` when fewer bytes than the entry's
// size arrived; 0, or -1 when the walk ends with it (a stop before it, a WAV
// not written). FinishVoiceWalk is the walk's last step: -1 after a stop; the
// one warning with `archivePath` and -1 when an entry was cut short; else 0.
struct VoiceEntryPlace {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};
int ReadVoiceTable(ConversionContext& context);
VoiceEntryPlace VoiceEntryAt(const ConversionContext& context, std::size_t entry);
int ExtractVoiceEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                      bool& cutShort);
int FinishVoiceWalk(ConversionContext& context, bool entryCutShort, const char* archivePath);

}  // namespace qar
