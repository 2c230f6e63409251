// Where finished pictures and sounds go: the file writers, or a listing that
// is told of every file that would be written and writes none.
#pragma once

#include <cstdint>

namespace qar {

// The file form of pictures. Sounds are always WAV files.
enum class PictureFormat { Bmp, Png };

// One file as the writers would have written it. `path` is the full output
// path, `source` the game file it comes from (InputPath below GameRoot), `command` the
// ConvertCommand of the job; the texts live only for the call.
struct ListedPicture {
    const char* path = nullptr;
    const char* source = nullptr;
    int command = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;      // of the BMP form: 4, 8 or 24, whichever form is written
    bool translucent = false;  // an alpha below 254 in what image output looks at
};

struct ListedSound {
    const char* path = nullptr;
    const char* source = nullptr;
    int command = 0;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t sampleFrames = 0;
    bool loop = false;  // one forward loop from loopStart to loopEnd, its last sample
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    const char* encoding = "";  // of the source stream ("adx"), a text that lives for the run
};

// Synchronous like the hooks, and called in the order the files would be
// written, each after the warnings that writing it would have shown.
struct Listing {
    void (*Picture)(void* user, const ListedPicture& picture) = nullptr;
    void (*Sound)(void* user, const ListedSound& sound) = nullptr;
    void* user = nullptr;
};

}  // namespace qar
