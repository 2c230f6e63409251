// Where finished pictures and sounds go: the seam between the codecs, which
// make records, and the sinks, which turn them into files (BMP, PNG, WAV) or
// into a listing of the files that would be written. A run chooses its sink
// once (output/sinks.h); the jobs hand every record to it.
#pragma once

#include <cstdint>

#include "engine/fault.h"
#include "engine/media.h"

namespace qar {

struct ConversionContext;

// The file form of pictures. Sounds are always WAV files.
enum class PictureFormat { Bmp, Png };

// The loop a stream's header tells: sample frames [start, end) repeat.
struct SoundLoop {
    bool present = false;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// One file as the writers would have written it. `path` is the full output
// path, `source` the game file it comes from (InputPath below GameRoot), `command` the
// ConvertCommand of the job; the texts live only for the call. `bytes` is the
// file's size on disk, or what it would be.
struct ListedPicture {
    const char* path = nullptr;
    const char* source = nullptr;
    int command = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;      // of the BMP form: 4, 8 or 24, whichever form is written
    bool translucent = false;  // an alpha below 254 in what image output looks at
    std::uint64_t bytes = 0;
};

struct ListedSound {
    const char* path = nullptr;
    const char* source = nullptr;
    int command = 0;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t sampleFrames = 0;
    std::uint64_t bytes = 0;
    SoundLoop loop;  // not in the WAV file, which holds no loop
};

// Synchronous like the hooks, and called in the order the files would be
// written, each after the warnings that writing it would have shown. A sink
// that writes files and tells a listing of them too (SelectToldFileSink)
// calls it once the file is on disk, and never for a file it did not write.
struct Listing {
    void (*Picture)(void* user, const ListedPicture& picture) = nullptr;
    void (*Sound)(void* user, const ListedSound& sound) = nullptr;
    void* user = nullptr;
};

// One decoded sound: 16-bit samples, interleaved when `channels` is 2, named
// by `prefix` and its `index` in a stream table (-1 for an entry of one stream).
struct Sound {
    Bytes samples;
    int channels = 1;
    std::int32_t sampleRate = 0;
    int index = -1;
    const char* prefix = "";
    SoundLoop loop;
};

// The sink of a run: a plain record of function pointers, like the hooks.
// Each takes one record in the order the files would be written, writes or
// lists its file through the context's output and gives back Fault::None,
// or the fault after its warning (Fault::WriteFailed, Fault::DiskFull,
// Fault::OutputLimit, Fault::Stopped). A picture's pixels may be changed.
struct OutputSink {
    Fault (*Picture)(ConversionContext& context, qar::Picture& picture) = nullptr;
    Fault (*Sound)(ConversionContext& context, const qar::Sound& sound) = nullptr;
};

}  // namespace qar
