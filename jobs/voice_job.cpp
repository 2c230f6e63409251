#include "jobs/voice_job.h"

#include <cstdio>

#include "engine/file_access.h"
#include "engine/messages.h"
#include "jobs/job_support.h"
#include "jobs/jobs.h"
#include "output/sound_out.h"
#include "output/wav_encoder.h"

namespace qar {
namespace {

// The open archive, read through the stop-watching file operations.
std::size_t ReadOpenInput(void* user, std::span<std::uint8_t> destination) {
    return ReadInput(*static_cast<ConversionContext*>(user), destination);
}

bool SeekOpenInput(void* user, std::uint64_t offset) {
    return SeekInput(*static_cast<ConversionContext*>(user), offset);
}

std::uint64_t SizeOfOpenInput(void* user) {
    const std::int64_t size = InputSize(*static_cast<ConversionContext*>(user));
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

ArchiveSource OpenArchive(ConversionContext& context) {
    return ArchiveSource{ReadOpenInput, SeekOpenInput, SizeOfOpenInput, &context};
}

// Every stream to the run's destination; `stream` holds the one in hand.
struct SoundOut {
    ConversionContext& context;
    SoundStream stream;
};

Fault BeginStream(void* user, const Sound& sound) {
    auto& out = *static_cast<SoundOut*>(user);
    return BeginSound(out.context, sound, out.stream);
}

Fault PutPiece(void* user, Bytes samples) {
    auto& out = *static_cast<SoundOut*>(user);
    return PutSoundPiece(out.context, out.stream, samples);
}

Fault EndStream(void* user, bool complete) {
    auto& out = *static_cast<SoundOut*>(user);
    return EndSound(out.context, out.stream, complete) == Fault::None ? Fault::None : Fault::WriteFailed;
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
                     &out};
}

}  // namespace

int OpenVoiceArchive(ConversionContext& context) {
    char path[kPathCapacity * 2];
    FormatGamePath(context, path, "%s\\DATA\\ZDX\\QAR98BGM.AFS", context.Settings.GameRoot);
    return OpenInput(context, path);
}

void RunVoiceJob(ConversionContext& context) {
    if (OpenVoiceArchive(context) != 0) return;
    ExtractVoiceArchive(context);
    CloseInput(context);
}

int ExtractVoiceArchive(ConversionContext& context) {
    SoundOut out{context, {}};
    ArchiveSource source = OpenArchive(context);
    return ReportFault(context, WalkVoiceArchive(WalkOf(out), source));
}

Fault WalkVoiceBytes(ConversionContext& context, Bytes archive) {
    SoundOut out{context, {}};
    return WalkVoiceArchiveBytes(WalkOf(out), archive);
}

int ReadVoiceTable(ConversionContext& context) {
    SoundOut out{context, {}};
    ArchiveSource source = OpenArchive(context);
    std::size_t entries = 0;
    const Fault fault = ReadVoiceTableFrom(WalkOf(out), source, entries);
    if (fault != Fault::None) return ReportFault(context, fault);
    return static_cast<int>(entries);
}

VoiceEntryPlace VoiceEntryAt(const ConversionContext& context, std::size_t entry) {
    return VoiceEntryOf(Bytes(context.Buffers.PaletteBank).subspan(kVoiceScratchOffset, kVoiceScratchSize), entry);
}

int ExtractVoiceEntry(ConversionContext& context, std::size_t entry, std::size_t entries, VoiceEntryPlace place,
                      bool& cutShort) {
    SoundOut out{context, {}};
    ArchiveSource source = OpenArchive(context);
    return ConvertVoiceEntry(WalkOf(out), source, entry, entries, place, cutShort) == Fault::None ? 0 : -1;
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
