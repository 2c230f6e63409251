#include "jobs/voice_job.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "jobs/job_support.h"
#include "jobs/jobs.h"
#include "output/sound_out.h"
#include "output/wav_encoder.h"

namespace qar {
namespace {

// The open archive, read through the stop-watching file operations.
OrFault<std::size_t> ReadOpenInput(void* user, std::span<std::uint8_t> destination) {
    return ReadInput(*static_cast<ConversionContext*>(user), destination);
}

Fault SeekOpenInput(void* user, std::uint64_t offset) {
    return SeekInput(*static_cast<ConversionContext*>(user), offset);
}

OrFault<std::uint64_t> SizeOfOpenInput(void* user) {
    return InputSize(*static_cast<ConversionContext*>(user));
}

ArchiveSource OpenArchive(ConversionContext& context) {
    return ArchiveSource{ReadOpenInput, SeekOpenInput, SizeOfOpenInput, &context};
}

// Writes a stream's pieces on a thread of its own, each while the walk
// decodes the next (the walk leaves a piece untouched until the next Piece or
// End returns). Pieces are written one at a time and in order, through the
// run's destination and the stream's one file, so a full disk, an output
// limit and a stop end a file as they do without the thread: Hand and Drain
// only wait for the piece in hand to be written, and give back its fault.
class PieceWriter {
public:
    PieceWriter() = default;
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    ~PieceWriter() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        work_.notify_one();
        thread_.join();
    }

    // Waits for the piece in hand, then hands over `samples` of `stream`.
    Fault Hand(ConversionContext& context, SoundStream& stream, Bytes samples) {
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        std::unique_lock lock(mutex_);
        written_.wait(lock, [this] { return !busy_; });
        const Fault fault = std::exchange(fault_, Fault::None);
        if (fault != Fault::None) return fault;
        piece_ = Piece{&context, &stream, samples};
        busy_ = true;
        work_.notify_one();
        return Fault::None;
    }

    // Waits until every piece handed over is written.
    Fault Drain() {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [this] { return !busy_; });
        return std::exchange(fault_, Fault::None);
    }

private:
    struct Piece {
        ConversionContext* context = nullptr;
        SoundStream* stream = nullptr;
        Bytes samples;
    };

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return busy_ || quit_; });
            if (!busy_) return;
            const Piece piece = piece_;
            lock.unlock();
            const Fault fault = PutSoundPiece(*piece.context, *piece.stream, piece.samples);
            lock.lock();
            fault_ = fault;
            busy_ = false;
            written_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable written_;
    Piece piece_;
    Fault fault_ = Fault::None;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// Every stream to the run's destination; `stream` holds the one in hand. A stream
// of more than one piece has its pieces written by `writer`, its thread
// started at the first such stream; one of a single piece is written at once,
// as a second thread would only wait for it.
struct SoundOut {
    explicit SoundOut(ConversionContext& to) : context(to) {}

    ConversionContext& context;
    SoundStream stream;
    bool handed = false;
    PieceWriter writer;
};

Fault BeginStream(void* user, const Sound& sound) {
    auto& out = *static_cast<SoundOut*>(user);
    out.handed = sound.dataBytes > kVoicePieceSampleBytes;
    return BeginSound(out.context, sound, out.stream);
}

Fault PutPiece(void* user, Bytes samples) {
    auto& out = *static_cast<SoundOut*>(user);
    if (out.handed) return out.writer.Hand(out.context, out.stream, samples);
    return PutSoundPiece(out.context, out.stream, samples);
}

Fault EndStream(void* user, bool complete) {
    auto& out = *static_cast<SoundOut*>(user);
    const Fault piece = out.handed ? out.writer.Drain() : Fault::None;
    const Fault end = EndSound(out.context, out.stream, complete && piece == Fault::None);
    if (piece != Fault::None) return piece;
    return end == Fault::None ? Fault::None : Fault::WriteFailed;
}

bool Stopped(void* user) {
    return StopRequested(static_cast<SoundOut*>(user)->context);
}

void EntryBegins(void* user, std::size_t entry, std::size_t entries) {
    ReportProgress(static_cast<SoundOut*>(user)->context, static_cast<std::uint16_t>(entry),
                   static_cast<std::uint16_t>(entries));
}

void Refused(void* user, const char* name, int index) {
    ConversionContext& context = static_cast<SoundOut*>(user)->context;
    char suffix[kWavSuffixCapacity];
    FormatWavSuffix(index, suffix);
    char caption[kPathCapacity * 2];
    std::snprintf(caption, sizeof caption, "%s (%s%s)", context.Input.InputPath, name, suffix);
    ShowWarning(context, messages::kFileUnreadable, caption);
}

void Skipped(void* user) {
    ReportSkipped(static_cast<SoundOut*>(user)->context);
}

std::span<std::uint8_t> TableArea(ConversionContext& context) {
    return context.Buffers.PaletteBank.subspan(kVoiceScratchOffset, kVoiceScratchSize);
}

VoiceWalk WalkOf(SoundOut& out) {
    ConversionContext& context = out.context;
    // Listing a stream needs none of its samples.
    const StreamSink sink{BeginStream, WantsSoundPieces(context) ? PutPiece : nullptr, EndStream, &out};
    return VoiceWalk{context.Buffers.RawBuffer,
                     context.Buffers.DecodeBuffer,
                     TableArea(context),
                     sink,
                     Stopped,
                     EntryBegins,
                     Refused,
                     Skipped,
                     &out,
                     nullptr,
                     false,
                     LoopRendering{context.Settings.LoopPasses, context.Settings.FadeMilliseconds}};
}

}  // namespace

constexpr char kVoiceArchivePath[] = "%s\\DATA\\ZDX\\QAR98BGM.AFS";

Fault OpenVoiceArchive(ConversionContext& context) {
    char path[kPathCapacity * 2];
    FormatGamePath(context, path, kVoiceArchivePath, context.Settings.GameRoot);
    return OpenGameFile(context, path);
}

void ReadVoiceEntryAhead(ConversionContext& context, VoiceEntryPlace place) {
    char path[kPathCapacity * 2];
    FormatGamePath(context, path, kVoiceArchivePath, context.Settings.GameRoot);
    ReadAhead(context, path, place.offset, std::max<std::uint64_t>(place.size, 1));
}

void RunVoiceJob(ConversionContext& context) {
    if (OpenVoiceArchive(context) != Fault::None) return;
    ExtractVoiceArchive(context);
    CloseInput(context);
}

Fault ExtractVoiceArchive(ConversionContext& context) {
    SoundOut out{context};
    ArchiveSource source = OpenArchive(context);
    return ReportFault(context, WalkVoiceArchive(WalkOf(out), source));
}

Fault WalkVoiceBytes(ConversionContext& context, Bytes archive) {
    SoundOut out{context};
    return WalkVoiceArchiveBytes(WalkOf(out), archive);
}

OrFault<std::size_t> ReadVoiceTable(ConversionContext& context) {
    SoundOut out{context};
    ArchiveSource source = OpenArchive(context);
    std::size_t entries = 0;
    const Fault fault = ReadVoiceTableFrom(WalkOf(out), source, entries);
    return {entries, ReportFault(context, fault)};
}

VoiceEntryPlace VoiceEntryAt(const ConversionContext& context, std::size_t entry) {
    return VoiceEntryOf(Bytes(context.Buffers.PaletteBank).subspan(kVoiceScratchOffset, kVoiceScratchSize), entry);
}

Fault ExtractVoiceEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                        bool& cutShort) {
    SoundOut out{context};
    ArchiveSource source = OpenArchive(context);
    return ConvertVoiceEntry(WalkOf(out), source, entry, entries, place, cutShort);
}

Fault ExtractSoundEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                        const char* name, const char* source, bool& cutShort) {
    SoundOut out{context};
    ArchiveSource archive = OpenArchive(context);
    VoiceWalk walk = WalkOf(out);
    walk.source = source;
    walk.separateIndex = true;
    return ConvertVoiceEntry(walk, archive, entry, entries, place, cutShort, name);
}

Fault FinishVoiceWalk(ConversionContext& context, bool entryCutShort, const char* archivePath) {
    if (StopRequested(context)) return Fault::Stopped;
    // The streams that arrived whole have been written; the loss is told once.
    if (entryCutShort) {
        ShowWarning(context, messages::kFileUnreadable, archivePath);
        return Fault::Unreadable;
    }
    return Fault::None;
}

}  // namespace qar
