// The voice archive: an AFS container of ADX streams. The walk reads the
// archive through a source, decodes every stream in pieces and hands them to
// a stream sink; it knows no context, no file and no user interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/loop_render.h"
#include "engine/byte_reader.h"
#include "engine/fault.h"
#include "engine/media.h"

namespace qar {

// Where the walk's bytes come from: the open archive, or bytes in memory.
// Read fills from the current position and gives the count it filled, fewer
// only at the end of the archive, or its fault with the count that arrived
// before it; Seek sets the position, also past the end; Size is the archive's
// length in bytes. The walk finds the archive short where a read failed.
struct ArchiveSource {
    OrFault<std::size_t> (*Read)(void* user, std::span<std::uint8_t> destination) = nullptr;
    Fault (*Seek)(void* user, std::uint64_t offset) = nullptr;
    OrFault<std::uint64_t> (*Size)(void* user) = nullptr;
    void* user = nullptr;
};

// Where the walk's streams go, piece by piece: Begin once, Piece for each
// decoded piece of 16-bit samples (interleaved when the stream has two
// channels; a null Piece wants no samples, and none are decoded), End once
// after every Begin that succeeded, `complete` false when the entry's bytes
// ended inside the stream. Fault::None goes on; any other fault ends the walk.
// A piece's bytes stay as they are until the sink's next Piece or End has
// returned (the pieces take two areas of `decode` in turn), so that a sink
// may still be writing one piece while the walk decodes the next.
// The sound's prefix is its entry's name ("QAR9802_").
struct StreamSink {
    Fault (*Begin)(void* user, const Sound& sound) = nullptr;
    Fault (*Piece)(void* user, Bytes pcm) = nullptr;
    Fault (*End)(void* user, bool complete) = nullptr;
    void* user = nullptr;
};

// Everything the walk uses besides the archive's bytes. `raw` holds the head
// of each entry in turn and the pieces of its frames, `decode` each piece of
// samples, `table` (the palette bank's voice scratch area) the archive's
// header and entry table, copied there since every entry is read into `raw`
// over them. The walker's side: Stopped is asked before every entry and
// piece (a stop ends the walk with Fault::Stopped), EntryBegins told of
// every entry before its bytes are read, Refused of every stream of a kind
// not decoded (its entry's name and its index in the entry's table, -1 for
// an entry of one stream), which is then passed over. Each may be null.
struct VoiceWalk {
    std::span<std::uint8_t> raw;
    std::span<std::uint8_t> decode;
    std::span<std::uint8_t> table;
    StreamSink sink;
    bool (*Stopped)(void* user) = nullptr;
    void (*EntryBegins)(void* user, std::size_t entry, std::size_t entries) = nullptr;
    void (*Refused)(void* user, const char* name, int index) = nullptr;
    // Told of every stream passed over without a word (no signature, frames
    // outside what arrived of the entry).
    void (*Skipped)(void* user) = nullptr;
    void* user = nullptr;
    // What the sounds name as their source for a listing (Sound::source):
    // null for the archive itself.
    const char* source = nullptr;
    // Whether the streams of an entry's table are named with '_' between
    // the entry's name and their number ("SE00_001_000"), rather than the
    // number right behind it as in the voice archive ("QAR9802_000").
    bool separateIndex = false;
    // A looped stream's samples as a listener plays them (audio/loop_render.h):
    // with passes, the sound has no loop and the rendered length.
    LoopRendering rendering{};
};

// A stream is decoded in pieces of this many bytes of samples at most, each
// into one of the first two such areas of `decode`. Of
// each entry `raw` holds the first kVoicePieceInputBytes (its table and
// headers); frames beyond those are read through the next
// kVoicePieceInputBytes, so that no entry touches more of the RawBuffer.
inline constexpr std::size_t kVoicePieceSampleBytes = std::size_t{4} << 20;
inline constexpr std::size_t kVoicePieceInputBytes = kVoicePieceSampleBytes / 128 * 36;

// The most entries an archive's table may have: what the table area holds.
inline constexpr std::size_t kMaxArchiveEntries = 2046;

// Where an entry lies in the archive, as its table gives it.
struct VoiceEntryPlace {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// The whole walk over `source`: the table, then every entry, every stream to
// the sink. Fault::Unreadable for an archive shorter than its header or
// without the "AFS" magic, for an entry table that the table area cannot hold
// (more than 2046 entries) or that the archive cuts short, and, once every
// entry is done, when one was cut short by the end of the archive (the
// streams that arrived whole have gone to the sink); Fault::Stopped after a
// stop; the sink's fault. Streams that do not lie wholly inside their entry
// (or what arrived of it) are skipped without a word, as are those without
// the "(c)CRI" signature. Streams of any length are decoded in pieces.
Fault WalkVoiceArchive(const VoiceWalk& walk, ArchiveSource& source);
// The same walk over an archive's bytes in memory.
Fault WalkVoiceArchiveBytes(const VoiceWalk& walk, Bytes archive);

// The walk in its parts, for runners that spread the entries over several
// contexts. ReadVoiceTableFrom reads and checks the header and entry table
// into walk.table, with the faults above, and gives the entry count.
// VoiceEntryOf reads entry `entry` back from the table area. ConvertVoiceEntry
// converts entry `entry` of `entries` lying at `place`, its sounds named
// `name` (the voice archive's own names when null); it sets `cutShort` when
// fewer bytes than the entry's size arrived.
Fault ReadVoiceTableFrom(const VoiceWalk& walk, ArchiveSource& source, std::size_t& entries);
VoiceEntryPlace VoiceEntryOf(Bytes table, std::size_t entry);
Fault ConvertVoiceEntry(const VoiceWalk& walk, ArchiveSource& source, std::size_t entry, std::size_t entries,
                        VoiceEntryPlace place, bool& cutShort, const char* name = nullptr);

}  // namespace qar
