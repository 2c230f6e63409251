/*
 * Plans a sound as one WAV file and passes it to the run's destination as a stream: begin, pieces,
 * end. BeginSound fills the caller's SoundStream with the path, a copy of the sound and the
 * planned file, whose callbacks get that copy back as their `user` pointer. The later calls look
 * the destination up again from the context, so it has to stay the same until EndSound.
 */
#include "output/sound_out.h"

#include <cstdio>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "output/wav_encoder.h"

namespace qar {
namespace {

constexpr char kExtension[] = ".WAV";
constexpr std::uint64_t kBytesPerSample = 2;

Fault EncodeHeader(ConversionContext&, void* user, const ByteOut& out) {
    return EncodeWavHeader(*static_cast<const Sound*>(user), out);
}

void TellSound(ConversionContext& context, void* user, const char* path, std::uint64_t bytes) {
    if (context.Settings.Listener == nullptr || context.Settings.Listener->Sound == nullptr) return;
    const Sound& sound = *static_cast<const Sound*>(user);
    // Any channel count but 1 is told as two. Data bytes then become sample frames: 4000 bytes in
    // two channels are 4000 / (2 * 2) = 1000 frames.
    const int channelCount = sound.channels == 1 ? 1 : 2;
    const std::uint64_t blockAlign = kBytesPerSample * static_cast<std::uint64_t>(channelCount);
    // A sound without a source name of its own is told under the input file's path.
    const char* source = sound.source != nullptr ? sound.source : InputBelowRoot(context);
    ListedSound listed{path,         source,           context.Job.ConvertCommand,
                       channelCount, sound.sampleRate, sound.dataBytes / blockAlign};
    listed.loop = sound.loop.present;
    listed.loopStart = sound.loop.start;
    listed.loopEnd = sound.loop.end;
    listed.encoding = sound.encoding;
    listed.bytes = bytes;
    context.Settings.Listener->Sound(context.Settings.Listener->user, listed);
}

}  // namespace

Fault BeginSound(ConversionContext& context, const Sound& sound, SoundStream& stream) {
    stream.sound = sound;
    char suffix[kWavSuffixCapacity];
    FormatWavSuffix(sound.index, suffix);
    char stem[sizeof stream.path];
    std::snprintf(stem, sizeof stem, "%s%s", sound.prefix, suffix);
    // The path is formatted before the size is compared, so that a warning about too much data has
    // a path to show.
    if (FormatOutputPath(context, stream.path, stem, kExtension) != Fault::None || sound.dataBytes > kMaxWavDataBytes) {
        ShowWarning(context, messages::kFileUnwritable, stream.path);
        return Fault::WriteFailed;
    }
    // The size is known before any sample arrives, because the header's size follows from the
    // sound and dataBytes is already set.
    stream.file = StreamFile{PlannedFile{stream.path, true, WavHeaderSize(sound) + sound.dataBytes, nullptr,
                                         EncodeHeader, TellSound, &stream.sound}};
    return DestinationOf(context).BeginStream(context, stream.file);
}

bool WantsSoundPieces(const ConversionContext& context) {
    return DestinationOf(context).StreamPiece != nullptr;
}

Fault PutSoundPiece(ConversionContext& context, SoundStream& stream, Bytes samples) {
    const OutputDestination& destination = DestinationOf(context);
    return destination.StreamPiece != nullptr ? destination.StreamPiece(context, stream.file, samples) : Fault::None;
}

Fault EndSound(ConversionContext& context, SoundStream& stream, bool complete) {
    return DestinationOf(context).EndStream(context, stream.file, complete);
}

// Takes the sound by value to set its dataBytes. The piece's result is not looked at here because
// EndSound reports a failed piece.
Fault PutSound(ConversionContext& context, Sound sound, Bytes samples) {
    sound.dataBytes = samples.size();
    SoundStream stream;
    if (BeginSound(context, sound, stream) != Fault::None) return Fault::WriteFailed;
    PutSoundPiece(context, stream, samples);
    return EndSound(context, stream, true);
}

}  // namespace qar
