// The voice archive: an AFS container of ADX streams, one WAV per stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/fault.h"
#include "engine/output_sink.h"

namespace qar {

// Where the walk's bytes come from: the open archive, or bytes in memory.
// Read fills from the current position and gives the count it filled (less
// at the end); Seek sets the position, also past the end.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual std::size_t Read(std::span<std::uint8_t> destination) = 0;
    virtual bool Seek(std::uint64_t offset) = 0;
};

// A decoded stream: 16-bit samples (interleaved when `channels` is not 1),
// named by its entry's `name` and its `index` in a stream table (-1 for an
// entry of one stream), with the loop its header tells, if any. Fault::None
// goes on; any other fault ends the walk.
using StreamSink =
    std::function<Fault(Bytes pcm, const char* name, int index, std::int32_t sampleRate, int channels, SoundLoop loop)>;

// The core: the walk of ExtractVoiceArchive over `source`, every stream to
// `sink`; it shows nothing and gives back its fault: Fault::Unreadable for
// each case that warns below, Fault::Stopped after a stop, the sink's fault.
// The RawBuffer holds each entry in turn, the PaletteBank's scratch area the
// table, the DecodeBuffer the samples.
Fault WalkVoiceArchive(ConversionContext& context, ArchiveSource& source, const StreamSink& sink);
// The same walk over an archive's bytes in memory.
Fault ExtractVoiceArchiveBytes(ConversionContext& context, Bytes archive, const StreamSink& sink);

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
