// Where finished pictures and sounds go: the seam between the codecs, which
// make records, and the sinks, which turn them into files (BMP, PNG, WAV) or
// into a listing of the files that would be written. A run chooses its sink
// once (output/sinks.h); the jobs hand every record to it.
#pragma once

#include <cstdint>

#include "engine/fault.h"
#include "engine/job_command.h"
#include "engine/media.h"

namespace qar {

struct ConversionContext;

// The file form of pictures. Sounds are always WAV files.
enum class PictureFormat { Bmp, Png };

// One file as the writers would have written it. `path` is the full output
// path, `source` the game file it comes from (InputPath below GameRoot), `command` the
// ConvertCommand of the job; the texts live only for the call. `bytes` is the
// file's size on disk, or what it would be.
struct ListedPicture {
    const char* path = nullptr;
    const char* source = nullptr;
    JobCommand command = JobCommand::FirstFighter;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;      // of the BMP form: 4, 8 or 24, whichever form is written
    bool translucent = false;  // an alpha below 254 in what image output looks at
    std::uint64_t bytes = 0;
};

struct ListedSound {
    const char* path = nullptr;
    const char* source = nullptr;
    JobCommand command = JobCommand::FirstFighter;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t sampleFrames = 0;
    bool loop = false;  // one forward loop from loopStart to loopEnd, its last sample
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    const char* encoding = "";  // of the source stream ("adx"), a text that lives for the run
    std::uint64_t bytes = 0;    // the WAV file's size
};

// A file that is neither picture nor sound (the map of a sprite atlas), of
// `bytes` bytes.
struct ListedFile {
    const char* path = nullptr;
    const char* source = nullptr;
    JobCommand command = JobCommand::FirstFighter;
    std::uint64_t bytes = 0;
    int frames = 0;  // of a map: the frames it places in its atlas
};

// Synchronous like the hooks, and called in the order the files would be
// written, each after the warnings that writing it would have shown. A sink
// that writes files and tells a listing of them too (SelectToldFileSink)
// calls it once the file is on disk, and never for a file it did not write.
struct Listing {
    void (*Picture)(void* user, const ListedPicture& picture) = nullptr;
    void (*Sound)(void* user, const ListedSound& sound) = nullptr;
    void* user = nullptr;
    void (*File)(void* user, const ListedFile& file) = nullptr;
};

// A sound on its way to its file, piece by piece: the sink keeps here what
// it needs from BeginSound to EndSound.
struct SoundStream {
    char path[1024] = {};  // wider than an output path, so that a warning shows the whole name
    bool written = true;   // every piece so far reached the file
    Sound sound;           // as BeginSound was told of it
};

// The sink of a run: a plain record of function pointers, like the hooks.
// Each takes one record in the order the files would be written, writes or
// lists its file through the context's output and gives back Fault::None,
// or Fault::WriteFailed after its warning (a full disk and the output limits
// have told theirs). A picture's pixels may be changed. A sound comes in
// pieces: BeginSound, SoundPiece for each piece of its 16-bit samples
// (interleaved when it has two channels), EndSound once after every
// BeginSound that succeeded, `complete` false when its input ended inside it
// (the file is then dropped without a word). A sink without SoundPiece wants
// no samples, and none need be decoded for it.
// What a sink does with a file, for the writers of files that are neither
// picture nor sound (a sprite atlas and its map): write it, tell the
// listing of it instead, write it and then tell the listing, or account for
// it alone.
enum class SinkKind : std::uint8_t { Files, Listing, ToldFiles, Dry };

struct OutputSink {
    Fault (*Picture)(ConversionContext& context, qar::Picture& picture) = nullptr;
    Fault (*BeginSound)(ConversionContext& context, const Sound& sound, SoundStream& stream) = nullptr;
    Fault (*SoundPiece)(ConversionContext& context, SoundStream& stream, Bytes samples) = nullptr;
    Fault (*EndSound)(ConversionContext& context, SoundStream& stream, bool complete) = nullptr;
    SinkKind kind = SinkKind::Files;
};

}  // namespace qar
