// The voice job: the open voice archive walked with a sink that puts each
// stream to the run's destination, one WAV per stream, its progress,
// warnings and stop those of the context.
#pragma once

#include <cstddef>

#include "audio/voice_archive.h"
#include "engine/conversion_context.h"

namespace qar {

// Walks the open archive (InputHandle), one progress step per entry, one WAV
// per stream. 0 when the walk ended normally; -1 after "ファイルが読めません."
// with the archive's path for each fault WalkVoiceArchive gives (the streams
// that arrived whole are still written), -1 also for a WAV that could not be
// written (its writer has warned) and after a stop: Fault::None or the walk's fault. A stream of a kind not
// decoded gets "ファイルが読めません." with the archive's path and the
// stream's name ("archive (QAR9802_001)"), and the walk goes on.
Fault ExtractVoiceArchive(ConversionContext& context);
// The same walk over an archive's bytes in memory, its fault given back
// rather than told.
Fault WalkVoiceBytes(ConversionContext& context, Bytes archive);

// The walk in its parts, for runners that spread the entries over several
// contexts. ReadVoiceTable reads and checks the open archive's header and
// entry table, with the warnings above, and copies them to the PaletteBank's
// scratch area: the entry count, or the fault. ExtractVoiceEntry converts entry
// `entry` of `entries` lying at `place` of the open archive: one progress
// step and its WAVs; it sets `cutShort` when fewer bytes than the entry's
// size arrived; Fault::None, or the fault when the walk ends with it (a stop
// before it, a WAV not written). FinishVoiceWalk is the walk's last step:
// Fault::Stopped after a stop; the one warning with `archivePath` and
// Fault::Unreadable when an entry was cut short; else Fault::None.
OrFault<std::size_t> ReadVoiceTable(ConversionContext& context);
VoiceEntryPlace VoiceEntryAt(const ConversionContext& context, std::size_t entry);
Fault ExtractVoiceEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                        bool& cutShort);
Fault FinishVoiceWalk(ConversionContext& context, bool entryCutShort, const char* archivePath);
// Reads the entry at `place` of the voice archive ahead (ReadAhead).
void ReadVoiceEntryAhead(ConversionContext& context, VoiceEntryPlace place);

// ExtractVoiceEntry for an entry of another archive, or for a stream file
// taken as an archive's one entry: its sounds named `name`, and listed as
// coming from `source` (the open file itself when null).
Fault ExtractSoundEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                        const char* name, const char* source, bool& cutShort);

}  // namespace qar
