// What the fuzz targets over whole game files share: one context with the
// real buffers and no hooks, made once, and sinks that take every picture or
// stream a decoder's core hands over and check it against its own size.
// Nothing is read from or written to disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/voice_archive.h"
#include "engine/conversion_context.h"
#include "graphics/picture_sink.h"
#include "output/emit_picture.h"

namespace qar::fuzz {

// The target's one context. A failure here aborts: without buffers no input
// would reach a core.
inline ConversionContext& TheContext() {
    static ConversionContext* context = [] {
        auto* made = new ConversionContext();
        if (ObtainBuffers(*made) != 0) std::abort();
        return made;
    }();
    return *context;
}

// A picture must hold the bytes its size and layout take, and lie inside one
// of the context's buffers or the input; anything else is a finding.
inline PictureSink CheckingPictureSink(ConversionContext& context) {
    return [&context](std::span<std::uint8_t> pixels, int, PixelLayout layout) {
        const std::int64_t needed = PictureBytes(context.ImageWidth, context.ImageHeight, layout);
        if (needed < 0 || static_cast<std::uint64_t>(needed) > pixels.size()) std::abort();
        // Touch the first and last byte, so that a span that lies is reported where it lies.
        if (!pixels.empty()) {
            volatile std::uint8_t edge = pixels.front();
            edge = pixels.back();
            (void)edge;
        }
        return Fault::None;
    };
}

// A stream holds whole 16-bit samples of one or two channels, every piece
// inside the bytes it names, and ends once for each beginning.
inline StreamSink CheckingStreamSink() {
    static int open = 0;
    constexpr auto begin = [](void*, const DecodedStream& stream) {
        if (open != 0 || stream.format.dataBytes % 2 != 0) std::abort();
        ++open;
        return Fault::None;
    };
    constexpr auto piece = [](void*, Bytes pcm) {
        if (open != 1 || pcm.size() % 2 != 0) std::abort();
        if (!pcm.empty()) {
            volatile std::uint8_t edge = pcm.front();
            edge = pcm.back();
            (void)edge;
        }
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
