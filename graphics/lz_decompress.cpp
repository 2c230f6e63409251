#include "graphics/lz_decompress.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QAR_LZ_WIDE 1
#endif

namespace qar {
namespace {

// Item kinds by their first byte b. Below kTokenFirst b is a literal; from it
// on b opens a two-byte token whose count is b & kCountMask.
constexpr std::uint8_t kTokenFirst = 0xC0;
constexpr std::uint8_t kCountMask = 0x3F;
constexpr unsigned kMaxCount = kCountMask;

// A count-1 token stores its argument as a literal: the escape for output
// bytes 0xC0-0xFF. A count-0 token expands to nothing.
constexpr unsigned kEscapeCount = 1;
constexpr unsigned kEmptyCount = 0;

// A copy near the end of the output area, byte by byte, front to back: a
// distance below the count reads bytes this very copy has just written and so
// repeats the last `distance` bytes as a pattern.
void CopyBytes(std::uint8_t* out, unsigned distance, unsigned count) {
    const std::uint8_t* from = out - distance;
    for (unsigned i = 0; i < count; ++i) out[i] = from[i];
}

// Item by item with every check, from `in` and `out` on (see LzDecompress).
LzResult ExpandCarefully(const std::uint8_t* in, const std::uint8_t* inEnd, std::uint8_t* outStart, std::uint8_t* out,
                         std::uint8_t* outEnd, bool keptHeldBytes) {
    auto stop = [&](LzEnd end) { return LzResult{static_cast<std::size_t>(out - outStart), end, keptHeldBytes}; };
    while (in != inEnd) {
        const std::uint8_t first = *in++;
        if (first < kTokenFirst) {
            if (out == outEnd) return stop(LzEnd::OutputFull);
            *out++ = first;
            continue;
        }
        if (in == inEnd) return stop(LzEnd::TruncatedToken);
        const unsigned count = first & kCountMask;
        const std::uint8_t argument = *in++;
        if (count == kEmptyCount) continue;
        if (count > static_cast<std::size_t>(outEnd - out)) return stop(LzEnd::OutputFull);
        if (count == kEscapeCount) {
            *out++ = argument;
            continue;
        }
        const unsigned distance = argument;
        if (distance > static_cast<std::size_t>(out - outStart)) return stop(LzEnd::ReferenceBeforeStart);
        // Distance 0 stores each byte onto itself: the output area keeps what it held.
        if (distance != 0) {
            CopyBytes(out, distance, count);
        } else {
            keptHeldBytes = true;
        }
        out += count;
    }
    return stop(LzEnd::Complete);
}

#if defined(QAR_LZ_WIDE)

// The wide expansion takes 64 input bytes at a time, finds the tokens among
// them by one scan, and moves bytes in 16-byte chunks with SSSE3 (every x86
// processor of the last fifteen years has it; without it, the careful loop
// does all the work).
#define QAR_LZ_TARGET __attribute__((target("ssse3")))

constexpr std::size_t kChunk = 16;
constexpr std::size_t kBlock = 64;
constexpr unsigned kBitsPerChunk = 16;

// Most output one block of input can make: every other byte opens a longest
// copy. Every chunk store ends less than kChunk past the item it belongs to.
constexpr std::size_t kBlockMostOutput = kBlock / 2 * kMaxCount;

// The wide loop runs while this much input and output room is left, so that
// no item of a block needs a bounds check of its own: the block, the
// argument of a token on its last byte and the chunk that holds it, of input;
// the most a block can make plus a chunk store's overhang, of output.
constexpr std::size_t kWideInput = kBlock + kChunk;
constexpr std::size_t kWideOutput = kBlockMostOutput + kChunk;

// For each distance: the shuffle that repeats the first `distance` bytes of a
// chunk read from that far back (the whole chunk from kChunk on: index 16
// stands for all of those), and the distance from which the copy's later
// chunks are read whole — the smallest multiple of the distance that is at
// least kChunk, where every byte is final. Row 0 serves escapes.
struct CopyTables {
    alignas(kChunk) std::uint8_t shuffle[kChunk + 1][kChunk]{};
    std::uint8_t period[256]{};
    constexpr CopyTables() {
        for (unsigned d = 1; d <= kChunk; ++d) {
            for (unsigned i = 0; i < kChunk; ++i) shuffle[d][i] = static_cast<std::uint8_t>(i % d);
        }
        period[0] = kChunk;
        for (unsigned d = 1; d < 256; ++d)
            period[d] = static_cast<std::uint8_t>(d >= kChunk ? d : (kChunk + d - 1) / d * d);
    }
};
constexpr CopyTables kCopyTables;

QAR_LZ_TARGET inline __m128i Load(const std::uint8_t* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
QAR_LZ_TARGET inline void Store(std::uint8_t* to, __m128i chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
}

// Bit i set where byte i of the block opens a token or is a token's
// argument that happens to be 0xC0 or more (the walk skips those).
QAR_LZ_TARGET inline std::uint64_t TokenBits(const std::uint8_t* block) {
    const __m128i tokenFirst = _mm_set1_epi8(static_cast<char>(kTokenFirst));
    std::uint64_t bits = 0;
    for (unsigned c = 0; c < kBlock / kChunk; ++c) {
        const __m128i chunk = Load(block + c * kChunk);
        const __m128i kind = _mm_cmpeq_epi8(_mm_and_si128(chunk, tokenFirst), tokenFirst);
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(kind))) << (c * kBitsPerChunk);
    }
    return bits;
}

// What the output area held ahead of the expansion, before the wide loop's
// chunk stores passed its items' ends there. The expansion gives those bytes
// back where a distance-0 copy keeps them and where the wide loop ends, so
// the area past `written` is left as it was.
class Shelter {
public:
    Shelter(std::uint8_t* from, std::uint8_t* areaEnd) : base_(from), end_(areaEnd) { Take(0); }

    // Called before each block at `out`: keeps all a block may store into
    // inside the held stretch, taking more of the area while it is untouched.
    void Follow(const std::uint8_t* out) {
        const auto at = static_cast<std::size_t>(out - base_);
        if (at + kWideOutput <= held_) return;
        // Bytes from `out` on may have been stored over: move them from here.
        std::memmove(bytes_, bytes_ + at, held_ - at);
        base_ += at;
        Take(held_ - at);
    }

    // Gives back up to `count` bytes from `at` as the area held them.
    void Restore(std::uint8_t* at, std::size_t count) const {
        const auto offset = static_cast<std::size_t>(at - base_);
        std::memcpy(at, bytes_ + offset, std::min(count, held_ - offset));
    }

private:
    // The area beyond the held stretch has not been stored into: Follow
    // keeps every store of a block inside it.
    void Take(std::size_t kept) {
        held_ = std::min(kSize, static_cast<std::size_t>(end_ - base_));
        std::memcpy(bytes_ + kept, base_ + kept, held_ - kept);
    }

    static constexpr std::size_t kSize = 4 * kWideOutput;

    std::uint8_t bytes_[kSize];
    std::uint8_t* base_;
    std::uint8_t* const end_;
    std::size_t held_ = 0;
};

// Expands whole blocks while they lie far from both ends. Each item stores
// whole chunks, which may pass its end by up to kChunk - 1 bytes; the next
// items store over them, and the Shelter gives back what is left over. A
// literal run is copied as is; a copy's first chunk is the bytes `distance`
// back, shuffled so that a distance below kChunk repeats as a pattern, and
// its later chunks are read a period back; an escape's chunk is its argument.
// Leaves `in` and `out` at the first item it did not take; returns
// ReferenceBeforeStart when it stopped at such a copy, Complete otherwise.
QAR_LZ_TARGET LzEnd ExpandWide(const std::uint8_t*& inRef, const std::uint8_t* inEnd, std::uint8_t* outStart,
                               std::uint8_t*& outRef, std::uint8_t* outEnd, bool& keptHeldBytes) {
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    auto room = [&] {
        return static_cast<std::size_t>(inEnd - in) >= kWideInput &&
               static_cast<std::size_t>(outEnd - out) >= kWideOutput;
    };
    if (!room()) return LzEnd::Complete;

    Shelter shelter(out, outEnd);
    LzEnd end = LzEnd::Complete;
    while (end == LzEnd::Complete && room()) {
        shelter.Follow(out);
        const std::uint64_t tokens = TokenBits(in);
        std::size_t item = 0;  // offset of the next item in the block
        while (item < kBlock) {
            const std::uint64_t ahead = tokens & (~std::uint64_t{0} << item);
            const std::size_t token = ahead == 0 ? kBlock : static_cast<std::size_t>(std::countr_zero(ahead));
            const std::size_t literals = token - item;
            Store(out, Load(in + item));
            for (std::size_t i = kChunk; i < literals; i += kChunk) Store(out + i, Load(in + item + i));
            out += literals;
            if (token == kBlock) {
                item = kBlock;
                break;
            }
            const unsigned count = in[token] & kCountMask;
            const unsigned argument = in[token + 1];
            const bool copy = count > kEscapeCount;
            if (copy && (argument == 0 || argument > static_cast<std::size_t>(out - outStart))) [[unlikely]] {
                if (argument != 0) {
                    item = token;
                    end = LzEnd::ReferenceBeforeStart;
                    break;
                }
                // Each byte is stored onto itself: the output area keeps what it held.
                shelter.Restore(out, count);
                keptHeldBytes = true;
            } else {
                // An escape's chunk is its argument, read from the input and
                // spread by shuffle row 0, so that it waits on no store.
                const unsigned distance = copy ? argument : 0;
                const std::uint8_t* from = copy ? out - distance : in + token + 1;
                const __m128i order = Load(kCopyTables.shuffle[std::min<unsigned>(distance, kChunk)]);
                Store(out, _mm_shuffle_epi8(Load(from), order));
                const unsigned period = kCopyTables.period[distance];
                for (unsigned i = kChunk; i < count; i += kChunk) Store(out + i, Load(out + i - period));
            }
            out += count;
            item = token + 2;
        }
        in += item;
    }
    shelter.Restore(out, kChunk);
    inRef = in;
    outRef = out;
    return end;
}

bool HasWideInstructions() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#endif

}  // namespace

// The stream is expanded in one forward pass. Each token is checked whole
// before any of its bytes is stored, so that a stream breaking a limit leaves
// the output exactly as it stood after the last good item:
//   - a token opened by the final input byte has no argument: TruncatedToken;
//   - a copy whose distance reaches before the first output byte:
//     ReferenceBeforeStart;
//   - an item that does not fit in what is left of the output area: OutputFull
//     (nothing of it is stored, even when part of it would fit).
// The expansion stops at the first of these; `written` counts the good bytes.
// Far from both ends, where no item can reach either, the wide loop needs
// only the distance check; the last stretch goes item by item.
LzResult LzDecompress(Bytes source, std::span<std::uint8_t> destination) {
    const std::uint8_t* in = source.data();
    const std::uint8_t* const inEnd = in + source.size();
    std::uint8_t* const outStart = destination.data();
    std::uint8_t* out = outStart;
    std::uint8_t* const outEnd = outStart + destination.size();
    bool keptHeldBytes = false;
#if defined(QAR_LZ_WIDE)
    if (HasWideInstructions() && ExpandWide(in, inEnd, outStart, out, outEnd, keptHeldBytes) != LzEnd::Complete) {
        return {static_cast<std::size_t>(out - outStart), LzEnd::ReferenceBeforeStart, keptHeldBytes};
    }
#endif
    return ExpandCarefully(in, inEnd, outStart, out, outEnd, keptHeldBytes);
}

}  // namespace qar
