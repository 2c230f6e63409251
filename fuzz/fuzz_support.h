// What the fuzz targets over whole game files share: one context with the
// real buffers and no hooks, made once, the codecs' scratch over its buffers,
// and sinks that take every picture or stream a codec hands over and check it
// against its own size. Nothing is read from or written to disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/voice_archive.h"
#include "engine/conversion_context.h"
#include "engine/media.h"
#include "jobs/job_support.h"
#include "output/picture_out.h"

namespace qar::fuzz {

// The target's one context. A failure here aborts: without buffers no input
// would reach a core.
inline ConversionContext& TheContext() {
    static ConversionContext* context = [] {
        auto* made = new ConversionContext();
        if (ObtainBuffers(*made) != Fault::None) std::abort();
        return made;
    }();
    return *context;
}

// The codecs' scratch: the context's buffers, as the jobs hand them over.
inline Scratch& TheScratch() {
    static Scratch scratch = ScratchOf(TheContext());
    return scratch;
}

// Reads the first and last byte, so that a span that lies is reported where it lies.
inline void TouchEdges(Bytes bytes) {
    if (bytes.empty()) return;
    volatile std::uint8_t edge = bytes.front();
    edge = bytes.back();
    (void)edge;
}

// A picture must hold the bytes its size and layout take and the palette
// entries its layout uses, each lying inside one of the context's buffers or
// the input; anything else is a finding.
inline Fault CheckPicture(const Picture& picture) {
    const OrFault<std::uint64_t> needed = PictureBytes(picture.width, picture.height, picture.layout);
    if (!needed.ok() || needed.value > picture.pixels.size()) std::abort();
    if (picture.palette.size() < PaletteBytes(picture.layout)) std::abort();
    TouchEdges(picture.pixels);
    TouchEdges(picture.palette);
    return Fault::None;
}

inline PictureSink CheckingPictureSink() {
    return [](Picture& picture) { return CheckPicture(picture); };
}

// A stream holds whole 16-bit samples of one or two channels, every piece
// inside the bytes it names, and ends once for each beginning.
inline StreamSink CheckingStreamSink() {
    static int open = 0;
    constexpr auto begin = [](void*, const Sound& sound) {
        if (open != 0 || sound.dataBytes % 2 != 0) std::abort();
        ++open;
        return Fault::None;
    };
    constexpr auto piece = [](void*, Bytes pcm) {
        if (open != 1 || pcm.size() % 2 != 0) std::abort();
        TouchEdges(pcm);
        return Fault::None;
    };
    constexpr auto end = [](void*, bool) {
        if (open != 1) std::abort();
        --open;
        return Fault::None;
    };
    return StreamSink{begin, piece, end, nullptr};
}

// The input copied into a buffer of its own, as the jobs hand a core the
// RawBuffer (some cores change the bytes in place).
inline std::span<std::uint8_t> CopyOfInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> copy;
    copy.assign(data, data + size);
    return copy;
}

}  // namespace qar::fuzz
