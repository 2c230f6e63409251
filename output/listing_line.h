// One line of a run's listing (JSON Lines): one JSON object telling a file
// the run writes, or would write, encoded into a ByteOut. The encoder knows
// no file and no stream: the front end chooses the texts and prints the bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "engine/byte_out.h"

namespace qar {

// What a line tells of a picture: the size and the bits per pixel of its BMP
// form, and whether an alpha below 254 is in what image output looks at.
struct ListingLinePicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool translucent = false;
};

// What a line tells of a sound: its channels, rate and sample frames, its one
// forward loop if it has one, and the encoding of its source stream.
struct ListingLineSound {
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t sampleFrames = 0;
    bool loop = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::string_view encoding;
};

// The fields of one line in the order it tells them: the job ("fighter:0"),
// the game file, the output file's name, what the picture or the sound is
// (nothing for any other file), the output file's path and its size.
struct ListingLine {
    std::string_view job;
    std::string_view source;
    std::string_view file;
    std::variant<std::monostate, ListingLinePicture, ListingLineSound> what;
    std::string_view path;
    std::uint64_t bytes = 0;
};

// Puts `line` into `out` as one JSON object on one line, ended by a line
// feed. Keys, in order: job, source, file; width, height, bits, translucent
// for a picture; channels, rate, samples, loop_start, loop_end (null without
// a loop), encoding for a sound; path, bytes. Texts are taken as bytes: '"'
// and '\\' get a backslash before them, each byte below 0x20 becomes \u00xx
// (lower-case hex), and every other byte passes as it is, so UTF-8 stays
// UTF-8 and a name that is not UTF-8 is not changed either. Fault::None, or
// the first fault of `out`, after which nothing more is put.
Fault EncodeListingLine(const ListingLine& line, const ByteOut& out);

}  // namespace qar
