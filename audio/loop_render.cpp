/*
 * Turns a loop into sample counts per channel, then fades decoded PCM in place; no state is kept,
 * so a fade split over several calls continues through `first`.
 */
#include "audio/loop_render.h"

namespace qar {
namespace {

constexpr std::uint64_t kMillisecondsPerSecond = 1000;
constexpr std::size_t kBytesPerSample = 2;

}  // namespace

RenderedLoop PlanRenderedLoop(const AdxLoop& loop, std::uint32_t sampleRate, const LoopRendering& rendering) {
    RenderedLoop out;
    out.intro = loop.start;
    // `end` is inclusive: start 10 and end 10 make one sample. Widening first keeps the + 1 from
    // wrapping.
    out.loop = std::uint64_t{loop.end} - loop.start + 1;
    out.passes = rendering.passes;
    out.fade = std::uint64_t{rendering.fadeMilliseconds} * sampleRate / kMillisecondsPerSecond;
    return out;
}

void ApplyFade(std::span<std::uint8_t> pcm, int channels, std::uint64_t first, std::uint64_t length) {
    const std::size_t frameBytes = kBytesPerSample * (channels == 1 ? 1 : 2);
    for (std::size_t at = 0; at + frameBytes <= pcm.size(); at += frameBytes) {
        const std::uint64_t index = first + at / frameBytes;
        // A length of 4 gives gains 3, 2, 1, 0; the test also stops the unsigned subtraction
        // wrapping past the end.
        const auto gain = static_cast<std::int64_t>(index + 1 >= length ? 0 : length - 1 - index);
        for (std::size_t byte = at; byte < at + frameBytes; byte += kBytesPerSample) {
            const auto sample = static_cast<std::int16_t>(pcm[byte] | pcm[byte + 1] << 8);
            // Gain stays below `length`, which must not be 0, so the quotient fits 16 bits: -5 * 1
            // / 4 gives -1.
            const auto faded = static_cast<std::int16_t>(sample * gain / static_cast<std::int64_t>(length));
            pcm[byte] = static_cast<std::uint8_t>(faded & 0xFF);
            pcm[byte + 1] = static_cast<std::uint8_t>((faded >> 8) & 0xFF);
        }
    }
}

}  // namespace qar
