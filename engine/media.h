// The records that travel from the codecs to the output layer, and the
// scratch room a codec may use: the contract of the codecs layer (graphics/,
// audio/), which includes nothing but the ground. A codec takes bytes, a
// Scratch and a sink (the callback its caller gives, which takes each record
// the codec finishes: PictureSink, or audio/voice_archive.h's StreamSink),
// fills a Picture (or a Sound) and hands it to the sink, and gives back one
// Fault; it never sees the conversion context, its hooks,
// its files or its preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/byte_reader.h"
#include "engine/fault.h"
#include "engine/pixel_layout.h"

namespace qar {

// 256 entries of blue, green, red, alpha: the palette a picture is shown with.
inline constexpr std::size_t kPaletteEntryBytes = 4;
// The bytes of a palette entry, and of a true-colour pixel, in order.
inline constexpr std::size_t kBlueByte = 0;
inline constexpr std::size_t kGreenByte = 1;
inline constexpr std::size_t kRedByte = 2;
inline constexpr std::size_t kAlphaByte = 3;
static_assert(kAlphaByte + 1 == kPaletteEntryBytes);
inline constexpr std::size_t kWorkPaletteSize = std::size_t{256} * kPaletteEntryBytes;

// The bytes of the palette entries an indexed layout uses (0 for true colour).
constexpr std::size_t PaletteBytes(PixelLayout layout) {
    return static_cast<std::size_t>(ColourCount(layout)) * kPaletteEntryBytes;
}

// Alpha 254 counts as opaque as well as 255: the console's alpha runs
// 0-0x80, and its 0x7F, doubled onto our scale, comes out as 254.
inline constexpr std::uint8_t kOpaqueAlpha = 254;

// One decoded picture. `pixels` holds the rows top row first in `layout`
// (Indexed16 with the left pixel of each pair in the low nibble, as the game
// stores it); `palette` the ColourCount(layout) entries of an indexed layout.
// `index` numbers the picture within its file (-1 for a file of one picture);
// `prefix` is the name its files are given, set by the job. A sink may change
// the pixels (PutPicture swaps a 16-colour picture's nibbles in place). `paletteSelect`
// is the palette of its file's palette group that `palette` holds (0-7 for a
// fighter frame), -1 for a picture of no group.
struct Picture {
    std::span<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::TrueColour;
    Bytes palette;
    int index = -1;
    const char* prefix = "";
    int paletteSelect = -1;
    // A sprite, drawn on index 0 of its palette: that index is the ground
    // the figure stands on, not part of it (PNG output makes it transparent
    // unless RunSettings::OpaqueSprites).
    bool spriteBackground = false;
};

// Takes every picture a codec finishes, in order. Fault::None goes on; any
// other fault ends the file with it.
using PictureSink = std::function<Fault(Picture&)>;

// One forward loop of a sound, in sample frames; `end` is the loop's last
// sample, as the RIFF sample chunk counts it.
struct SoundLoop {
    bool present = false;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// One decoded sound as a codec describes it before its samples: 16-bit
// samples, interleaved when `channels` is not 1 (written as 2), `dataBytes`
// of them in all, named by `prefix` and its `index` in a stream table (-1 for
// an entry of one stream). `encoding` names the form it was decoded from
// ("adx"), a text that lives for the run.
struct Sound {
    std::uint32_t sampleRate = 0;
    int channels = 1;
    std::uint64_t dataBytes = 0;
    SoundLoop loop;
    const char* encoding = "adx";
    int index = -1;
    const char* prefix = "";
    // What a listing names as the sound's source: null for the open game
    // file itself, else a text that outlives the sound ("DATA/SE/PL00.AFS:3").
    const char* source = nullptr;
};

// The fixed buffers a codec may use, as spans of the context's buffers. The
// RawBuffer usually holds the file being decoded (a codec says when it may be
// overwritten), the DecodeBuffer what LZ expansion gives, `palette` the
// colours of the picture in hand. A codec that used bytes an earlier file
// left in a buffer sets usedEarlierContent: what it made then depends on
// what was converted before.
struct Scratch {
    std::span<std::uint8_t> raw;
    std::span<std::uint8_t> decode;
    Bytes paletteBank;
    std::span<std::uint8_t, kWorkPaletteSize> palette;
    bool usedEarlierContent = false;
    // Entries a codec passed over because what they describe lies outside
    // the file's data: the job tells them as a note.
    std::uint32_t skippedEntries = 0;
};

}  // namespace qar
