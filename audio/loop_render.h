// A looped stream rendered as a listener plays it: its intro, its loop a
// number of times, and a fade over the loop's continuation; the samples
// before the fade are the stream's own.
#pragma once

#include <cstdint>
#include <span>

#include "audio/adx_header.h"

namespace qar {

// How looped streams are written: passes 0 keeps them as they are.
struct LoopRendering {
    std::uint32_t passes = 0;
    std::uint32_t fadeMilliseconds = 0;
};

// Arbitrary caps, far past what a listener asks for: the output limits of a
// game file bound the files anyway.
inline constexpr std::uint32_t kMaxLoopPasses = 100;
inline constexpr std::uint32_t kMaxFadeMilliseconds = 600'000;

// What a rendered stream holds, in samples per channel: samples
// [0, loop start) of the stream, `passes` times samples [loop start, loop
// end], then `fade` samples that continue the loop from its start again
// (round after round when the fade is longer than the loop) under the fade.
struct RenderedLoop {
    std::uint64_t intro = 0;
    std::uint64_t loop = 0;  // samples of one pass
    std::uint64_t passes = 0;
    std::uint64_t fade = 0;
    std::uint64_t Total() const { return intro + loop * passes + fade; }
};
RenderedLoop PlanRenderedLoop(const AdxLoop& loop, std::uint32_t sampleRate, const LoopRendering& rendering);

// The fade is linear in amplitude and ends at zero: sample i of a fade of n
// samples is the loop's sample times (n - 1 - i) / n, rounded toward zero,
// so that its first sample is nearly the loop's own and its last is 0.
// Fades `pcm` (16-bit little-endian, `channels` interleaved, 1 or 2) in
// place, its first sample frame being fade sample `first` of `length`.
void ApplyFade(std::span<std::uint8_t> pcm, int channels, std::uint64_t first, std::uint64_t length);

}  // namespace qar
