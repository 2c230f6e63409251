#include "audio/voice_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/adx_decoder.h"
#include "audio/wav_writer.h"
#include "engine/byte_reader.h"
#include "engine/file_access.h"
#include "engine/game_folder.h"
#include "engine/messages.h"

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
static_assert(kMaxEntries == 2046);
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

// ADX stream header, big-endian, from the header's first byte:
//   0x02  2  signature offset D: "(c)CRI" at D - 2, frames from D + 4
//   0x07  1  channel count
//   0x08  4  sample rate, of which only the low 16 bits (0x0A) are taken
//   0x0C  4  samples per channel, signed
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kChannelsField = 0x07;
constexpr std::size_t kSampleRateLowField = 0x0A;
constexpr std::size_t kSampleCountField = 0x0C;
constexpr char kSignature[] = {'(', 'c', ')', 'C', 'R', 'I'};
constexpr std::int64_t kSignatureBeforeD = 2;
constexpr std::int64_t kFramesAfterD = 4;

// The loop of header versions 3 and 4, big-endian, where the header's bytes
// before the signature reach that far (the shorter headers have none):
//   0x12      1  version
//   v3 0x18   4  loop flag, not 0 when the stream loops
//   v3 0x1C   4  loop start, in samples per channel
//   v3 0x24   4  loop end
//   v4 0x24   4  loop flag; 0x28 loop start; 0x30 loop end
struct LoopFields {
    std::uint8_t version;
    std::size_t flag;
    std::size_t start;
    std::size_t end;
};
constexpr LoopFields kLoopFields[] = {{3, 0x18, 0x1C, 0x24}, {4, 0x24, 0x28, 0x30}};
constexpr std::size_t kVersionField = 0x12;
constexpr std::size_t kLoopFieldSize = 4;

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

// A loop whose fields lie before `signature` and that lies inside the
// stream's `count` samples; none otherwise.
SoundLoop LoopOf(Bytes entry, std::uint64_t header, std::uint64_t signature, std::uint32_t count) {
    const auto version = ReadU8(entry, header + kVersionField);
    for (const LoopFields& fields : kLoopFields) {
        if (!version || *version != fields.version || header + fields.end + kLoopFieldSize > signature) continue;
        const auto flag = ReadBe32(entry, header + fields.flag);
        const auto start = ReadBe32(entry, header + fields.start);
        const auto end = ReadBe32(entry, header + fields.end);
        if (!flag || *flag == 0 || !start || !end || *start >= *end || *end > count) return {};
        return SoundLoop{true, *start, *end};
    }
    return {};
}

// A row that holds no stream the walk can take: counted, never warned of.
Fault Skipped(ConversionContext& context) {
    ReportSkipped(context);
    return Fault::None;
}

// Decodes and writes the stream whose header begins at `header` of the entry
// bytes held. A stream that fails the signature test, or whose header,
// signature or frames are not all held, or whose samples would not fit the
// DecodeBuffer, is skipped without a message. The sink's fault when it gives one.
Fault ConvertStream(ConversionContext& context, Bytes entry, std::uint64_t header, const char* name, int index,
                    const StreamSink& sink) {
    const auto d = ReadBe16(entry, header + kSignatureOffsetField);
    const auto channels = ReadU8(entry, header + kChannelsField);
    const auto rate = ReadBe16(entry, header + kSampleRateLowField);
    const auto count = ReadBe32(entry, header + kSampleCountField);
    if (!d || !channels || !rate || !count) return Skipped(context);

    const auto signature = static_cast<std::int64_t>(header) + *d - kSignatureBeforeD;
    if (signature < 0 || !Holds(entry, static_cast<std::uint64_t>(signature), sizeof kSignature))
        return Skipped(context);
    if (std::memcmp(entry.data() + signature, kSignature, sizeof kSignature) != 0) return Skipped(context);

    const std::uint64_t frames = header + *d + kFramesAfterD;
    if (!Holds(entry, frames, 0)) return Skipped(context);
    const std::int32_t values =
        DecodeAdx(entry.subspan(frames), context.DecodeBuffer, static_cast<std::int32_t>(*count), int(*channels));
    if (values < 0) return Skipped(context);

    const Bytes pcm = context.DecodeBuffer.first(static_cast<std::size_t>(values) * 2);
    const SoundLoop loop = LoopOf(entry, header, static_cast<std::uint64_t>(signature), *count);
    return sink(pcm, name, index, static_cast<std::int32_t>(*rate), int(*channels), loop);
}

Fault ConvertEntry(ConversionContext& context, Bytes entry, const char* name, const StreamSink& sink) {
    if (ReadU8(entry, 0) == kAdxHeaderMark) return ConvertStream(context, entry, 0, name, -1, sink);
    if (ReadU8(entry, kLateHeaderOffset) == kAdxHeaderMark) {
        return ConvertStream(context, entry, kLateHeaderOffset, name, -1, sink);
    }
    const std::uint32_t streams = ReadBe16(entry, kStreamCountOffset).value_or(0);
    for (std::uint32_t j = 0; j < streams; ++j) {
        const auto header = ReadBe32(entry, kStreamRowsOffset + j * kStreamRowSize);
        if (!header) break;
        const Fault fault = ConvertStream(context, entry, *header, name, static_cast<int>(j), sink);
        if (fault != Fault::None) return fault;
    }
    return Fault::None;
}

// The open archive, read through the stop-watching file operations.
class InputSource final : public ArchiveSource {
public:
    explicit InputSource(ConversionContext& context) : context_(context) {}
    std::size_t Read(std::span<std::uint8_t> destination) override { return ReadInput(context_, destination); }
    bool Seek(std::uint64_t offset) override { return SeekInput(context_, offset); }

private:
    ConversionContext& context_;
};

// Bytes in memory, read as a file of their size would be: a position past
// the end can be set, and reads there give nothing.
class MemorySource final : public ArchiveSource {
public:
    explicit MemorySource(Bytes bytes) : bytes_(bytes) {}
    std::size_t Read(std::span<std::uint8_t> destination) override {
        if (position_ >= bytes_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(destination.size(), bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, destination.begin());
        position_ += count;
        return count;
    }
    bool Seek(std::uint64_t offset) override {
        position_ = offset;
        return true;
    }

private:
    Bytes bytes_;
    std::uint64_t position_ = 0;
};

// Reads the header and the table into the PaletteBank's scratch area.
Fault ReadTable(ConversionContext& context, ArchiveSource& source, std::size_t& entries) {
    const std::span<std::uint8_t> raw = context.RawBuffer;
    if (source.Read(raw.first(kAfsHeaderSize)) != kAfsHeaderSize ||
        std::memcmp(raw.data(), kAfsMagic, sizeof kAfsMagic) != 0) {
        return Fault::Unreadable;
    }
    entries = *ReadLe16(raw, kEntryCountOffset);
    if (entries > kMaxEntries) return Fault::Unreadable;

    // The entry rows must all arrive; the trailing pair is not used, and
    // whatever of it is missing is copied as zeros, never as stale bytes.
    const std::size_t rowBytes = entries * kEntryRowSize;
    const std::span<std::uint8_t> table = raw.subspan(kEntryRowsOffset, rowBytes + kTrailingPairSize);
    const std::size_t got = source.Read(table);
    if (got < rowBytes) return Fault::Unreadable;
    std::fill(table.begin() + static_cast<std::ptrdiff_t>(got), table.end(), std::uint8_t{0});
    const std::span<std::uint8_t> scratch = context.PaletteBank.subspan(kVoiceScratchOffset, TableCopySize(entries));
    std::copy_n(raw.begin(), scratch.size(), scratch.begin());
    return Fault::None;
}

// One entry: its bytes from `source` into the RawBuffer, its streams to `sink`.
Fault ConvertEntryAt(ConversionContext& context, ArchiveSource& source, std::size_t entry, std::size_t entries,
                     VoiceEntryPlace place, bool& cutShort, const StreamSink& sink) {
    if (StopRequested(context)) return Fault::Stopped;
    ReportProgress(context, static_cast<std::uint16_t>(entry), static_cast<std::uint16_t>(entries));

    // Only the bytes that were actually read are looked at: an entry cut
    // short by the end of the archive, or larger than the RawBuffer, gives
    // the streams that lie wholly inside what arrived.
    const std::span<std::uint8_t> raw = context.RawBuffer;
    const std::size_t wanted = std::min<std::size_t>(place.size, raw.size());
    const std::size_t held = source.Seek(place.offset) ? source.Read(raw.first(wanted)) : 0;
    if (held < place.size) cutShort = true;

    char name[kNameCapacity];
    NameEntry(entry, name);
    return ConvertEntry(context, raw.first(held), name, sink);
}

StreamSink WavSink(ConversionContext& context) {
    return [&context](Bytes pcm, const char* name, int index, std::int32_t rate, int channels, SoundLoop loop) {
        const Sound sound{pcm, channels, rate, index, name, loop};
        const Fault fault = context.Sink != nullptr ? context.Sink->Sound(context, sound) : WriteWav(context, sound);
        return fault == Fault::None ? Fault::None : Fault::WriteFailed;
    };
}

}  // namespace

Fault WalkVoiceArchive(ConversionContext& context, ArchiveSource& source, const StreamSink& sink) {
    std::size_t entries = 0;
    const Fault table = ReadTable(context, source, entries);
    if (table != Fault::None) return table;
    bool entryCutShort = false;
    for (std::size_t i = 0; i < entries; ++i) {
        const Fault fault = ConvertEntryAt(context, source, i, entries, VoiceEntryAt(context, i), entryCutShort, sink);
        if (fault != Fault::None) return fault;
    }
    if (StopRequested(context)) return Fault::Stopped;
    // The streams that arrived whole have been handed over; the loss is told once.
    return entryCutShort ? Fault::Unreadable : Fault::None;
}

Fault ExtractVoiceArchiveBytes(ConversionContext& context, Bytes archive, const StreamSink& sink) {
    MemorySource source(archive);
    return WalkVoiceArchive(context, source, sink);
}

int ExtractVoiceArchive(ConversionContext& context) {
    InputSource source(context);
    return ReportFault(context, WalkVoiceArchive(context, source, WavSink(context)));
}

int ReadVoiceTable(ConversionContext& context) {
    InputSource source(context);
    std::size_t entries = 0;
    const Fault fault = ReadTable(context, source, entries);
    if (fault != Fault::None) return ReportFault(context, fault);
    return static_cast<int>(entries);
}

VoiceEntryPlace VoiceEntryAt(const ConversionContext& context, std::size_t entry) {
    const Bytes scratch = Bytes(context.PaletteBank).subspan(kVoiceScratchOffset, kVoiceScratchSize);
    const std::size_t row = kEntryRowsOffset + entry * kEntryRowSize;
    return VoiceEntryPlace{ReadLe32(scratch, row + kEntryOffsetField).value_or(0),
                           ReadLe32(scratch, row + kEntrySizeField).value_or(0)};
}

int ExtractVoiceEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                      bool& cutShort) {
    InputSource source(context);
    return ConvertEntryAt(context, source, entry, entries, place, cutShort, WavSink(context)) == Fault::None ? 0 : -1;
}

int FinishVoiceWalk(ConversionContext& context, bool entryCutShort, const char* archivePath) {
    if (StopRequested(context)) return -1;
    // The streams that arrived whole have been written; the loss is told once.
    if (entryCutShort) {
        ShowWarning(context, messages::kFileUnreadable, archivePath);
        return -1;
    }
    return 0;
}

}  // namespace qar
