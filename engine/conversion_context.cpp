/*
 * Manages a conversion's memory and the small values its threads share. One table drives both
 * obtaining and releasing the fixed buffers, so the two walk the same slots. The background colour
 * and the stop flag are relaxed atomics, which carry their own value but order no other memory.
 */
#include "engine/conversion_context.h"

#include <cstring>

#include "platform/path.h"

namespace qar {

Rgb BackgroundColourOf(const ConversionContext& context) {
    // One load fetches all three channels, so a concurrent change cannot mix two colours; 0xFF8000
    // unpacks to 255, 128, 0.
    const std::uint32_t packed = context.BackgroundColour.load(std::memory_order_relaxed);
    return Rgb{static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
               static_cast<std::uint8_t>(packed)};
}

void SetBackgroundColour(ConversionContext& context, Rgb colour) {
    context.BackgroundColour.store(
        static_cast<std::uint32_t>(colour.red) << 16 | static_cast<std::uint32_t>(colour.green) << 8 | colour.blue,
        std::memory_order_relaxed);
}

namespace {

struct BufferSlot {
    std::span<std::uint8_t> ContextBuffers::*field;
    std::size_t size;
    platform::Memory kind;
};

// The order in which the buffers are obtained and released. The preview is
// movable memory, the kind the display functions take.
constexpr BufferSlot kBufferSlots[] = {
    {&ContextBuffers::PreviewPixels, kPreviewPixelsSize, platform::Memory::Movable},
    {&ContextBuffers::DecodeBuffer, kDecodeBufferSize, platform::Memory::Fixed},
    {&ContextBuffers::RawBuffer, kRawBufferSize, platform::Memory::FixedSmallPages},
    {&ContextBuffers::PaletteBank, kPaletteBankSize, platform::Memory::Fixed},
};

}  // namespace

Fault ObtainBuffers(ConversionContext& context) {
    for (const BufferSlot& slot : kBufferSlots) {
        auto* memory = static_cast<std::uint8_t*>(platform::AllocateZeroed(slot.size, slot.kind));
        if (memory == nullptr) {
            // Slots not yet reached still hold empty spans, so platform::Release gets null for
            // them.
            ReleaseBuffers(context);
            return Fault::OutOfMemory;
        }
        context.Buffers.*slot.field = std::span<std::uint8_t>(memory, slot.size);
    }
    return Fault::None;
}

void ReleaseBuffers(ConversionContext& context) {
    if (context.Staging.release != nullptr) context.Staging.release(context.Staging.state);
    // Clearing the record, like the spans below, keeps a second call from releasing the same
    // memory twice.
    context.Staging = {};
    for (const BufferSlot& slot : kBufferSlots) {
        platform::Release((context.Buffers.*slot.field).data());
        context.Buffers.*slot.field = {};
    }
}

void CutToFolder(char (&folder)[kPathCapacity], const char* path) {
    std::strncpy(folder, path, kPathCapacity - 1);
    // strncpy writes no terminator when the path has 259 characters or more; FolderLength needs
    // one.
    folder[kPathCapacity - 1] = '\0';
    folder[platform::FolderLength(folder)] = '\0';
}

void DeriveOutputFolder(ConversionContext& context, const char* executablePath) {
    CutToFolder(context.Job.OutputFolder, executablePath);
}

bool StopRequested(const ConversionContext& context) {
    return context.Control.StopRequested.load(std::memory_order_relaxed);
}

}  // namespace qar
