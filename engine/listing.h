// The listing of a run: the records a destination tells of each file it
// writes, or would write (output/destination.h), and the form of its pictures.
#pragma once

#include <cstdint>

#include "engine/job_command.h"

namespace qar {

// The file form of pictures. Sounds are always WAV files.
enum class PictureFormat { Bmp, Png };
// How hard PNG files are deflated: a quick pass, or the smallest stream.
enum class PngCompression { Fast, Best };

// One picture file as the destination wrote it, or would write it. `path` is the full output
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
// written, each after the warnings that writing it would have shown. The
// destination that writes files and tells a listing of them too (told files)
// calls it once the file is on disk, and never for a file it did not write.
struct Listing {
    void (*Picture)(void* user, const ListedPicture& picture) = nullptr;
    void (*Sound)(void* user, const ListedSound& sound) = nullptr;
    void* user = nullptr;
    void (*File)(void* user, const ListedFile& file) = nullptr;
};

}  // namespace qar
