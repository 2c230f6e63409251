#include "audio/voice_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "audio/adx_decoder.h"
#include "audio/adx_header.h"
#include "audio/loop_render.h"
#include "engine/buffers.h"
#include "engine/byte_reader.h"

namespace qar {
namespace {

// AFS archive, little-endian:
//   0x00      3  "AFS"
//   0x04      2  entry count n (offsets 6 and 7 are not part of it)
//   0x08+8i   4  entry i: offset of its first byte in the archive
//   0x0C+8i   4  entry i: size in bytes
//   0x08+8n   8  one more pair, for a block the walk does not use
constexpr char kAfsMagic[] = {'A', 'F', 'S'};
constexpr std::size_t kAfsHeaderSize = 0x08;
constexpr std::size_t kEntryCountOffset = 0x04;
constexpr std::size_t kEntryRowsOffset = 0x08;
constexpr std::size_t kEntryRowSize = 8;
constexpr std::size_t kEntryOffsetField = 0;
constexpr std::size_t kEntrySizeField = 4;
constexpr std::size_t kTrailingPairSize = 8;

// The header, table and trailing pair are copied to the PaletteBank's scratch
// area, since every entry is read into the RawBuffer over them. That area caps
// the table: an archive of more entries is refused as unreadable.
constexpr std::size_t TableCopySize(std::size_t entries) {
    return kAfsHeaderSize + entries * kEntryRowSize + kTrailingPairSize;
}
constexpr std::size_t kMaxEntries = (kVoiceScratchSize - TableCopySize(0)) / kEntryRowSize;
static_assert(kMaxEntries == kMaxArchiveEntries);
static_assert(TableCopySize(kMaxEntries) <= kVoiceScratchSize);

// Entry shapes: one stream at 0x00, one stream at 0x10, or a stream table,
// big-endian:
//   0x06      2  stream count m
//   0x08+8j   4  stream j: offset of its ADX header from the entry's start
constexpr std::uint32_t kAdxHeaderMark = 0x80;
constexpr std::size_t kLateHeaderOffset = 0x10;
constexpr std::size_t kStreamCountOffset = 0x06;
constexpr std::size_t kStreamRowsOffset = 0x08;
constexpr std::size_t kStreamRowSize = 8;
constexpr std::size_t kStreamHeaderFieldSize = 4;

// An entry's head stays in the RawBuffer while its streams are converted;
// frames that lie behind it are read into the piece area after it, so that
// the entry's table and headers stay in place for the streams after them.
constexpr std::size_t kStereoPairBytes = 2 * kAdxFrameBytes;
static_assert(kVoicePieceInputBytes % kStereoPairBytes == 0, "pieces of whole frame pairs");
static_assert(kVoicePieceInputBytes / kAdxFrameBytes * kAdxSamplesPerFrame * 2 == kVoicePieceSampleBytes,
              "a piece of frames decodes to a piece of samples");
static_assert(2 * kVoicePieceSampleBytes <= kDecodeBufferSize, "two piece areas");
constexpr std::size_t kEntryHeadCapacity = kVoicePieceInputBytes;
static_assert(kEntryHeadCapacity + kVoicePieceInputBytes <= kRawBufferSize);
// A header reaches at most to its signature, D - 2 + 6 with a 16-bit D.
constexpr std::size_t kLongestAdxHeader = 0xFFFF + 4;
static_assert(kLongestAdxHeader <= kVoicePieceInputBytes);

// Entry i's name is the stem with i as two hexadecimal digits at offsets 5
// and 6. Past 0xFF those two digits no longer suffice; three digits take
// their place ("QAR98100_"), a longer name than every two-digit one.
constexpr char kStem[] = "QAR9800_";
constexpr std::size_t kStemDigitsOffset = 5;
constexpr std::size_t kTwoDigitEntries = 0x100;
constexpr std::size_t kNameCapacity = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";
static_assert(kMaxEntries <= 0xFFF, "three digits name every entry");

void NameEntry(std::size_t entry, char (&name)[kNameCapacity]) {
    if (entry < kTwoDigitEntries) {
        std::memcpy(name, kStem, sizeof kStem);
        name[kStemDigitsOffset] = kHexDigits[entry >> 4];
        name[kStemDigitsOffset + 1] = kHexDigits[entry & 0xF];
    } else {
        std::snprintf(name, sizeof name, "QAR98%03X_", static_cast<unsigned>(entry));
    }
}

// An entry as the walk holds it: the bytes that arrived of it, and where
// the rest lies when it is larger than those.
struct HeldEntry {
    Bytes held;             // the entry's head
    std::uint64_t arrived;  // the bytes of the entry that the archive holds, the head's among them
    ArchiveSource& source;
    VoiceEntryPlace place;
    std::span<std::uint8_t> pieceArea;
};

bool Stopped(const VoiceWalk& walk) {
    return walk.Stopped != nullptr && walk.Stopped(walk.user);
}

// A row of the table that holds no stream the walk can take: told to the
// walker, never warned of.
Fault Skipped(const VoiceWalk& walk) {
    if (walk.Skipped != nullptr) walk.Skipped(walk.user);
    return Fault::None;
}

// Fills the whole of `area` from the source's position: Fault::None, or the
// source's fault, Fault::Unreadable when the archive ends first.
Fault Fill(ArchiveSource& source, std::span<std::uint8_t> area) {
    const OrFault<std::size_t> got = source.Read(source.user, area);
    if (!got.ok()) return got.fault;
    return got.value == area.size() ? Fault::None : Fault::Unreadable;
}

// Fills the whole of `area` from `offset` of the archive, as Fill does.
Fault FillAt(ArchiveSource& source, std::uint64_t offset, std::span<std::uint8_t> area) {
    const Fault seek = source.Seek(source.user, offset);
    return seek != Fault::None ? seek : Fill(source, area);
}

// Decodes the stream's frames piece by piece into the DecodeBuffer, each
// piece handed to the sink; false when the archive ended inside them. The
// pieces take the two piece areas in turn, so that a sink can still be
// writing one while the next is decoded.
bool DecodePieces(const VoiceWalk& walk, const HeldEntry& entry, const AdxHeader& header, std::uint64_t start,
                  std::uint64_t frameBytes, const StreamSink& sink, Fault& fault) {
    AdxDecoder decoder = StartAdxDecoder(header.coefficients, header.channels);
    std::size_t turn = 0;
    for (std::uint64_t done = 0; done < frameBytes; turn ^= 1) {
        const std::span<std::uint8_t> out = walk.decode.subspan(turn * kVoicePieceSampleBytes, kVoicePieceSampleBytes);
        if (Stopped(walk)) return false;
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kVoicePieceInputBytes, frameBytes - done));
        Bytes frames;
        if (Holds(entry.held, start + done, length)) {
            frames = entry.held.subspan(static_cast<std::size_t>(start + done), length);
        } else {
            const std::span<std::uint8_t> area = entry.pieceArea.first(length);
            if (FillAt(entry.source, std::uint64_t{entry.place.offset} + start + done, area) != Fault::None) {
                return false;
            }
            frames = area;
        }
        const AdxPiece piece = DecodeAdxPiece(decoder, frames, out);
        fault = sink.Piece(sink.user, out.first(piece.bytesWritten));
        if (fault != Fault::None) return true;
        done += length;
    }
    return true;
}

// The frames of the stream at `offset` of its entry, `length` bytes, from the
// held head or read into the piece area; empty when the entry ended first.
std::optional<Bytes> FramesAt(const HeldEntry& entry, std::uint64_t offset, std::size_t length) {
    if (Holds(entry.held, offset, length)) return entry.held.subspan(static_cast<std::size_t>(offset), length);
    const std::span<std::uint8_t> area = entry.pieceArea.first(length);
    if (FillAt(entry.source, std::uint64_t{entry.place.offset} + offset, area) != Fault::None) return std::nullopt;
    return Bytes(area);
}

// One span of a rendered stream: samples [from, to) of the stream (per
// channel), decoded from frame `first` on by `decoder`, faded from fade
// sample `fadeIndex` of `fadeLength` when `fadeLength` is not 0. With
// `atLoop`, the decoder's state as frame `loopFrame` begins is kept there.
struct RenderSpan {
    std::uint64_t first = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t fadeIndex = 0;
    std::uint64_t fadeLength = 0;
    AdxDecoder* atLoop = nullptr;
    std::uint64_t loopFrame = 0;
};

// False when the entry ended inside the frames or a stop came; `fault` is the
// sink's. Pieces are decoded into the two halves of the DecodeBuffer in
// turn, as DecodePieces does, `turn` carried from span to span: the sink
// may still be writing the piece before.
bool RenderStreamSpan(const VoiceWalk& walk, const HeldEntry& entry, std::uint64_t start, int channels,
                      AdxDecoder& decoder, const RenderSpan& span, std::size_t& turn, Fault& fault) {
    const std::uint64_t count = channels == 1 ? 1 : 2;
    const std::uint64_t frameBytes = kAdxFrameBytes * count;
    const std::uint64_t pieceFrames = kVoicePieceInputBytes / frameBytes;
    const std::uint64_t lastFrame = (span.to + kAdxSamplesPerFrame - 1) / kAdxSamplesPerFrame;
    for (std::uint64_t frame = span.first; frame < lastFrame; turn ^= 1) {
        const std::span<std::uint8_t> out = walk.decode.subspan(turn * kVoicePieceSampleBytes, kVoicePieceSampleBytes);
        if (Stopped(walk)) return false;
        if (span.atLoop != nullptr && frame == span.loopFrame) *span.atLoop = decoder;
        std::uint64_t frames = std::min(lastFrame - frame, pieceFrames);
        // A piece ends where the loop's frame begins, so that the state there is kept.
        if (span.atLoop != nullptr && frame < span.loopFrame) frames = std::min(frames, span.loopFrame - frame);
        const auto length = static_cast<std::size_t>(frames * frameBytes);
        const std::optional<Bytes> bytes = FramesAt(entry, start + frame * frameBytes, length);
        if (!bytes) return false;
        const AdxPiece piece = DecodeAdxPiece(decoder, *bytes, out);
        const std::uint64_t firstSample = frame * kAdxSamplesPerFrame;
        const std::uint64_t from = std::max(span.from, firstSample);
        const std::uint64_t to = std::min(span.to, firstSample + piece.bytesWritten / (2 * count));
        if (from < to) {
            const std::span<std::uint8_t> samples =
                out.subspan(static_cast<std::size_t>((from - firstSample) * 2 * count),
                            static_cast<std::size_t>((to - from) * 2 * count));
            if (span.fadeLength != 0) {
                ApplyFade(samples, channels, span.fadeIndex + (from - span.from), span.fadeLength);
            }
            fault = walk.sink.Piece(walk.sink.user, samples);
            if (fault != Fault::None) return true;
        }
        frame += frames;
    }
    return true;
}

// The stream rendered as its intro, its loop `passes` times and the fade
// over the loop's continuation: every span after the first decodes again
// from the state the decoder had where the loop's frame began, so that each
// pass is the first pass's samples exactly.
bool RenderLoop(const VoiceWalk& walk, const HeldEntry& entry, const AdxHeader& header, std::uint64_t start,
                const RenderedLoop& rendered, Fault& fault) {
    AdxDecoder decoder = StartAdxDecoder(header.coefficients, header.channels);
    AdxDecoder atLoop = decoder;
    std::size_t turn = 0;
    const std::uint64_t loopStart = header.loop.start;
    const std::uint64_t loopEnd = std::uint64_t{header.loop.end} + 1;
    const std::uint64_t loopFrame = loopStart / kAdxSamplesPerFrame;
    if (!RenderStreamSpan(walk, entry, start, header.channels, decoder,
                          RenderSpan{0, 0, loopEnd, 0, 0, &atLoop, loopFrame}, turn, fault) ||
        fault != Fault::None) {
        return fault != Fault::None;
    }
    for (std::uint64_t pass = 1; pass < rendered.passes; ++pass) {
        decoder = atLoop;
        if (!RenderStreamSpan(walk, entry, start, header.channels, decoder,
                              RenderSpan{loopFrame, loopStart, loopEnd, 0, 0, nullptr, 0}, turn, fault) ||
            fault != Fault::None) {
            return fault != Fault::None;
        }
    }
    for (std::uint64_t faded = 0; faded < rendered.fade;) {
        const std::uint64_t length = std::min(rendered.loop, rendered.fade - faded);
        decoder = atLoop;
        if (!RenderStreamSpan(walk, entry, start, header.channels, decoder,
                              RenderSpan{loopFrame, loopStart, loopStart + length, faded, rendered.fade, nullptr, 0},
                              turn, fault) ||
            fault != Fault::None) {
            return fault != Fault::None;
        }
        faded += length;
    }
    return true;
}

// The sound a stream's header describes, of `sampleFrames` frames; a loop
// that is played out (rendered) leaves the file without a loop.
Sound SoundOf(const VoiceWalk& walk, const AdxHeader& adx, const char* name, int index, std::uint64_t sampleFrames) {
    const std::uint64_t channels = adx.channels == 1 ? 1 : 2;
    const bool render = walk.rendering.passes > 0 && adx.loop.present;
    Sound sound;
    sound.prefix = name;
    sound.index = index;
    sound.sampleRate = adx.sampleRate;
    sound.channels = adx.channels;
    sound.dataBytes = sampleFrames * channels * 2;
    sound.loop = render ? SoundLoop{} : SoundLoop{adx.loop.present, adx.loop.start, adx.loop.end};
    sound.encoding = AdxEncodingName(adx.encoding);
    sound.source = walk.source;
    return sound;
}

// Decodes and hands on the stream whose header begins at `header` of the
// entry. A stream that fails the signature test, or whose header or
// signature is not held, or whose frames lie past what arrived of a
// cut-short archive, is skipped without a message; a stream of a kind not
// decoded, or whose header tells more frames than its entry holds, is told
// and skipped. The sink's fault when it gives one.
Fault ConvertStream(const VoiceWalk& walk, const HeldEntry& held, std::uint64_t header, const char* name, int index,
                    bool& cutShort) {
    AdxHeader adx = ReadAdxHeader(held.held, header);
    HeldEntry entry = held;
    // A header that may reach past the held head is read from the archive
    // into the piece area; the stream's frames then all come from there.
    if (held.held.size() < held.arrived && !Holds(held.held, header, kLongestAdxHeader) && header < held.arrived) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kLongestAdxHeader, held.arrived - header));
        const std::span<std::uint8_t> area = held.pieceArea.first(length);
        if (FillAt(held.source, std::uint64_t{held.place.offset} + header, area) != Fault::None) {
            return Stopped(walk) ? Fault::Stopped : Fault::None;
        }
        adx = ReadAdxHeader(area, 0);
        entry.held = {};
    }
    if (adx.verdict == AdxVerdict::NotAStream) return Skipped(walk);
    if (adx.verdict == AdxVerdict::Refused) {
        if (walk.Refused != nullptr) walk.Refused(walk.user, name, index);
        return Fault::None;
    }

    // Whole frames: the last one is decoded in full even when the count ends inside it.
    const std::uint64_t channels = adx.channels == 1 ? 1 : 2;
    const std::uint64_t frames =
        adx.sampleCount <= 0 ? 0 : (std::uint64_t(adx.sampleCount) + kAdxSamplesPerFrame - 1) / kAdxSamplesPerFrame;
    const std::uint64_t frameBytes = frames * kAdxFrameBytes * channels;
    const std::uint64_t start = header + adx.framesOffset;
    if (start > entry.arrived || frameBytes > entry.arrived - start) {
        // A header that tells more frames than its own entry holds is
        // refused with the warning that names the stream; frames cut off
        // only by the end of a cut-short archive are told once, with it.
        const std::uint64_t size = entry.place.size;
        const bool pastItsEntry = start > size || frameBytes > size - start;
        if (!pastItsEntry || walk.Refused == nullptr) return Skipped(walk);
        walk.Refused(walk.user, name, index);
        return Fault::None;
    }

    const bool render = walk.rendering.passes > 0 && adx.loop.present;
    const RenderedLoop rendered = PlanRenderedLoop(adx.loop, adx.sampleRate, walk.rendering);
    const Sound sound = SoundOf(walk, adx, name, index, render ? rendered.Total() : frames * kAdxSamplesPerFrame);
    const StreamSink& sink = walk.sink;
    Fault fault = sink.Begin(sink.user, sound);
    if (fault != Fault::None) return fault;
    const bool complete =
        sink.Piece == nullptr || (render ? RenderLoop(walk, entry, adx, start, rendered, fault)
                                         : DecodePieces(walk, entry, adx, start, frameBytes, sink, fault));
    const Fault end = sink.End(sink.user, complete && fault == Fault::None);
    if (fault != Fault::None) return fault;
    if (Stopped(walk)) return Fault::Stopped;
    if (!complete) cutShort = true;
    return end;
}

Fault ConvertEntry(const VoiceWalk& walk, const HeldEntry& entry, const char* name, bool& cutShort) {
    const Bytes bytes = entry.held;
    if (ReadU8(bytes, 0) == kAdxHeaderMark) return ConvertStream(walk, entry, 0, name, -1, cutShort);
    if (ReadU8(bytes, kLateHeaderOffset) == kAdxHeaderMark) {
        return ConvertStream(walk, entry, kLateHeaderOffset, name, -1, cutShort);
    }
    const std::uint32_t streams = ByteReader(bytes, kStreamCountOffset).Be16();
    const std::string tableName = walk.separateIndex ? std::string(name) + "_" : std::string(name);
    ByteReader rows(bytes, kStreamRowsOffset);
    for (std::uint32_t j = 0; j < streams; ++j) {
        const std::uint32_t header = rows.Be32();
        if (!rows.ok()) break;
        rows.Skip(kStreamRowSize - kStreamHeaderFieldSize);
        const Fault fault = ConvertStream(walk, entry, header, tableName.c_str(), static_cast<int>(j), cutShort);
        if (fault != Fault::None) return fault;
    }
    return Fault::None;
}

// Bytes in memory, read as a file of their size would be: a position past
// the end can be set, and reads there give nothing.
struct MemoryBytes {
    Bytes bytes;
    std::uint64_t position = 0;
};

OrFault<std::size_t> ReadMemory(void* user, std::span<std::uint8_t> destination) {
    auto& memory = *static_cast<MemoryBytes*>(user);
    if (memory.position >= memory.bytes.size()) return {0};
    const std::size_t count = std::min<std::uint64_t>(destination.size(), memory.bytes.size() - memory.position);
    std::copy_n(memory.bytes.begin() + static_cast<std::ptrdiff_t>(memory.position), count, destination.begin());
    memory.position += count;
    return {count};
}

Fault SeekMemory(void* user, std::uint64_t offset) {
    static_cast<MemoryBytes*>(user)->position = offset;
    return Fault::None;
}

OrFault<std::uint64_t> MemorySize(void* user) {
    return {static_cast<MemoryBytes*>(user)->bytes.size()};
}

// Reads the header and the table into the PaletteBank's scratch area.
Fault ReadTable(const VoiceWalk& walk, ArchiveSource& source, std::size_t& entries) {
    const std::span<std::uint8_t> raw = walk.raw;
    if (Fill(source, raw.first(kAfsHeaderSize)) != Fault::None) return Fault::Unreadable;
    ByteReader header(raw.first(kAfsHeaderSize));
    const Bytes magic = header.Take(sizeof kAfsMagic);
    const std::uint32_t count = header.Seek(kEntryCountOffset).Le16();
    if (!header.ok() || std::memcmp(magic.data(), kAfsMagic, sizeof kAfsMagic) != 0) return Fault::Unreadable;
    entries = count;
    if (entries > kMaxEntries) return Fault::Unreadable;

    // The entry rows must all arrive; the trailing pair is not used, and
    // whatever of it is missing is copied as zeros, never as stale bytes (a
    // fault after the rows arrived is the walk's to meet at its next read).
    const std::size_t rowBytes = entries * kEntryRowSize;
    const std::span<std::uint8_t> table = raw.subspan(kEntryRowsOffset, rowBytes + kTrailingPairSize);
    const std::size_t got = source.Read(source.user, table).value;
    if (got < rowBytes) return Fault::Unreadable;
    std::fill(table.begin() + static_cast<std::ptrdiff_t>(got), table.end(), std::uint8_t{0});
    if (walk.table.size() < TableCopySize(entries)) return Fault::Unreadable;
    std::copy_n(raw.begin(), TableCopySize(entries), walk.table.begin());
    return Fault::None;
}

// One entry: its bytes from `source` into the RawBuffer, its streams to `sink`.
Fault ConvertEntryAt(const VoiceWalk& walk, ArchiveSource& source, std::size_t entry, std::size_t entries,
                     VoiceEntryPlace place, bool& cutShort, const char* givenName) {
    if (Stopped(walk)) return Fault::Stopped;
    if (walk.EntryBegins != nullptr) walk.EntryBegins(walk.user, entry, entries);

    // Only the bytes that the archive holds are looked at: an entry cut
    // short by the end of the archive gives the streams that lie wholly
    // inside what arrived. The head is read at once; frames behind it are
    // read in pieces as their streams are decoded.
    const std::uint64_t size = source.Size(source.user).value;
    std::uint64_t arrived = place.offset >= size ? 0 : std::min<std::uint64_t>(place.size, size - place.offset);
    const std::span<std::uint8_t> raw = walk.raw;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(arrived, kEntryHeadCapacity));
    // A read that failed or stopped holds what arrived; the entry is short there.
    const std::size_t held =
        source.Seek(source.user, place.offset) == Fault::None ? source.Read(source.user, raw.first(wanted)).value : 0;
    if (held < wanted) arrived = held;
    if (arrived < place.size) cutShort = true;

    char name[kNameCapacity];
    NameEntry(entry, name);
    const HeldEntry view{raw.first(held), arrived, source, place,
                         raw.subspan(kEntryHeadCapacity, kVoicePieceInputBytes)};
    return ConvertEntry(walk, view, givenName != nullptr ? givenName : name, cutShort);
}

}  // namespace

Fault ReadVoiceTableFrom(const VoiceWalk& walk, ArchiveSource& source, std::size_t& entries) {
    entries = 0;
    return ReadTable(walk, source, entries);
}

VoiceEntryPlace VoiceEntryOf(Bytes table, std::size_t entry) {
    static_assert(kEntryOffsetField == 0 && kEntrySizeField == 4, "a row is its offset, then its size");
    ByteReader row(table, kEntryRowsOffset + std::uint64_t{entry} * kEntryRowSize);
    const std::uint32_t offset = row.Le32();
    return VoiceEntryPlace{offset, row.Le32()};
}

Fault ConvertVoiceEntry(const VoiceWalk& walk, ArchiveSource& source, std::size_t entry, std::size_t entries,
                        VoiceEntryPlace place, bool& cutShort, const char* name) {
    return ConvertEntryAt(walk, source, entry, entries, place, cutShort, name);
}

Fault WalkVoiceArchive(const VoiceWalk& walk, ArchiveSource& source) {
    std::size_t entries = 0;
    const Fault table = ReadTable(walk, source, entries);
    if (table != Fault::None) return table;
    bool entryCutShort = false;
    for (std::size_t i = 0; i < entries; ++i) {
        const Fault fault =
            ConvertEntryAt(walk, source, i, entries, VoiceEntryOf(walk.table, i), entryCutShort, nullptr);
        if (fault != Fault::None) return fault;
    }
    if (Stopped(walk)) return Fault::Stopped;
    // The streams that arrived whole have been handed over; the loss is told once.
    return entryCutShort ? Fault::Unreadable : Fault::None;
}

Fault WalkVoiceArchiveBytes(const VoiceWalk& walk, Bytes archive) {
    MemoryBytes memory{archive};
    ArchiveSource source{ReadMemory, SeekMemory, MemorySize, &memory};
    return WalkVoiceArchive(walk, source);
}

}  // namespace qar
