// The voice archive: an AFS container of ADX streams, one WAV per stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/wav_writer.h"
#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/fault.h"

namespace qar {

// Where the walk's bytes come from: the open archive, or bytes in memory.
// Read fills from the current position and gives the count it filled (less
// at the end); Seek sets the position, also past the end; Size is the
// archive's length in bytes.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual std::size_t Read(std::span<std::uint8_t> destination) = 0;
    virtual bool Seek(std::uint64_t offset) = 0;
    virtual std::uint64_t Size() = 0;
};

// A stream as the walk hands it on, named by its entry's `name` and its
// `index` in a stream table (-1 for an entry of one stream); `format` tells
// its rate, channels, loop and the byte count of all its samples.
struct DecodedStream {
    const char* name = nullptr;
    int index = -1;
    WavFormat format;
};

// Where the walk's streams go, piece by piece: Begin once, Piece for each
// decoded piece of 16-bit samples (interleaved when the stream has two
// channels; a null Piece wants no samples, and none are decoded), End once
// after every Begin that succeeded, `complete` false when the entry's bytes
// ended inside the stream. Fault::None goes on; any other fault ends the walk.
struct StreamSink {
    Fault (*Begin)(void* user, const DecodedStream& stream) = nullptr;
    Fault (*Piece)(void* user, Bytes pcm) = nullptr;
    Fault (*End)(void* user, bool complete) = nullptr;
    void* user = nullptr;
};

// The sink that writes each stream as a WAV file (or tells the listing of
// it) through `writer.context`; `writer` holds the file being written.
struct WavStreamWriter {
    ConversionContext* context = nullptr;
    WavStream stream;
};
StreamSink WavStreamSink(WavStreamWriter& writer);

// A stream is decoded in pieces of this many bytes of samples at most. Of
// each entry the RawBuffer holds the first kVoicePieceInputBytes (its table
// and headers); frames beyond those are read through the next
// kVoicePieceInputBytes, so that no entry touches more of the RawBuffer.
inline constexpr std::size_t kVoicePieceSampleBytes = std::size_t{4} << 20;
inline constexpr std::size_t kVoicePieceInputBytes = kVoicePieceSampleBytes / 128 * 36;

// The core: the walk of ExtractVoiceArchive over `source`, every stream to
// `sink`; it shows nothing and gives back its fault: Fault::Unreadable for
// each case that warns below, Fault::Stopped after a stop, the sink's fault;
// only a stream of a kind it does not decode is told on the spot, as below.
// The RawBuffer holds the head of each entry in turn and the pieces of its
// frames, the PaletteBank's scratch area the table, the DecodeBuffer each
// piece of samples.
Fault WalkVoiceArchive(ConversionContext& context, ArchiveSource& source, const StreamSink& sink);
// The same walk over an archive's bytes in memory.
Fault ExtractVoiceArchiveBytes(ConversionContext& context, Bytes archive, const StreamSink& sink);

// Walks the open archive (InputHandle), one progress step per entry, one WAV
// per stream. 0 when the walk ended normally; -1 after "ファイルが読めません."
// with the archive's path for an archive shorter than its header or without
// the "AFS" magic, for an entry table that the PaletteBank's scratch area
// cannot hold (more than 2046 entries) or that the archive cuts short, and,
// once the walk is done, when an entry was cut short by the end of the
// archive: the streams that arrived whole are still written. -1 also for a
// WAV that could not be written (its writer has warned) and after a stop.
// Streams that do not lie wholly inside their entry (or what arrived of it)
// are skipped without a message, as are those without the "(c)CRI"
// signature. A stream of a kind not decoded (another encoding, an unknown
// version, encrypted) gets "ファイルが読めません." with the archive's path
// and the stream's name, and the walk goes on. Streams of any length are
// converted in pieces.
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
