#include "graphics/lz_decompress.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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
// processor of the last fifteen years has it, and POPCNT; without them, the
// careful loop does all the work). Not BMI1 nor AVX: low-power cores sold
// until recently lack them, and would be left with the careful loop.
#define QAR_LZ_TARGET __attribute__((target("ssse3,popcnt")))
// 32-bit Windows promises a thread's stack 4-byte alignment only (the Windows
// tool's worker comes from CreateThread), while the SSE code keeps 16-byte
// values on the stack where instructions want them aligned: the wide loop
// aligns its own frame on entry.
#if defined(__i386__)
#define QAR_LZ_ENTRY __attribute__((force_align_arg_pointer))
#else
#define QAR_LZ_ENTRY
#endif

constexpr std::size_t kChunk = 16;
constexpr std::size_t kBlock = 64;
constexpr unsigned kBitsPerChunk = 16;

// Most output one block of input can make: every other byte opens a longest
// copy. Every chunk store ends less than kChunk past the item it belongs to.
constexpr std::size_t kBlockMostOutput = kBlock / 2 * kMaxCount;

// The farthest a copy reaches back. Once the output is this long, no copy
// can reach before its start.
constexpr std::size_t kMaxDistance = 0xFF;

// The wide loop runs while this much input and output room is left, so that
// no item of a block needs a bounds check of its own: the block and the
// chunk its scan reads one byte in, of input; the most a block can make plus
// a chunk read or stored past that, of output.
constexpr std::size_t kWideInput = kBlock + kChunk;
constexpr std::size_t kWideOutput = kBlockMostOutput + kChunk;

QAR_LZ_TARGET inline __m128i Load(const std::uint8_t* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
QAR_LZ_TARGET inline void Store(std::uint8_t* to, __m128i chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
}

QAR_LZ_TARGET inline std::uint64_t ChunkBits(__m128i bytes, unsigned chunk) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(bytes))} << (chunk * kBitsPerChunk);
}

// Byte i all ones where bit i of `bits` is set.
QAR_LZ_TARGET inline __m128i ByteMask(unsigned bits) {
    const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                                            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
}

// What one scan of a block tells, bit i for byte i.
struct BlockScan {
    std::uint64_t copies = 0;    // byte i opens a token of count 2 or more
    std::uint64_t literals = 0;  // byte i is an output byte of its own: a literal, or an escape's argument
    std::size_t items = kBlock;  // input bytes the block's items take: one less when a token opens on its last byte
    std::size_t output = 0;      // bytes its items make
    bool maybeKeeps = false;     // a copy may have distance 0
};

// For each mask of eight bytes, the shuffle that gathers the bytes it marks
// to the front, in order.
struct GatherTables {
    alignas(8) std::uint8_t order[256][8]{};
    constexpr GatherTables() {
        for (unsigned mask = 0; mask < 256; ++mask) {
            unsigned to = 0;
            for (unsigned i = 0; i < 8; ++i) {
                if ((mask >> i & 1) != 0) order[mask][to++] = static_cast<std::uint8_t>(i);
            }
            for (; to < 8; ++to) order[mask][to] = 0x80;  // a shuffle index with its top bit set gives 0
        }
    }
};
constexpr GatherTables kGatherTables;

// The block starts at an item, so a byte of 0xC0 or more opens a token unless
// the byte before it opened one: in each run of such bytes, tokens and their
// arguments take turns from the run's first byte on, found for all runs at
// once. A token on the block's last byte is left to the next block, so that
// every item of a block lies inside it.
QAR_LZ_TARGET inline BlockScan ScanBlock(const std::uint8_t* block) {
    const __m128i tokenFirst = _mm_set1_epi8(static_cast<char>(kTokenFirst));
    const __m128i longCount = _mm_set1_epi8(static_cast<char>(kCountMask & ~kEscapeCount));
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t high = 0;
    std::uint64_t argumentZero = 0;  // bit i: byte i + 1 is 0
    std::uint64_t shortCount = 0;    // bit i: byte i & 0x3F is 0 or 1
    std::uint64_t escapeCount = 0;   // bit i: byte i & 0x3F is 1
    const __m128i countBits = _mm_set1_epi8(static_cast<char>(kCountMask));
    const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscapeCount));
    for (unsigned c = 0; c < kBlock / kChunk; ++c) {
        const __m128i chunk = Load(block + c * kChunk);
        high |= ChunkBits(_mm_cmpeq_epi8(_mm_and_si128(chunk, tokenFirst), tokenFirst), c);
        argumentZero |= ChunkBits(_mm_cmpeq_epi8(Load(block + c * kChunk + 1), zero), c);
        shortCount |= ChunkBits(_mm_cmpeq_epi8(_mm_and_si128(chunk, longCount), zero), c);
        escapeCount |= ChunkBits(_mm_cmpeq_epi8(_mm_and_si128(chunk, countBits), escape), c);
    }
    constexpr std::uint64_t kEvenBytes = 0x5555'5555'5555'5555;
    const std::uint64_t runStarts = high & ~(high << 1);
    // Adding the first bit of a run clears the whole run and nothing else.
    const std::uint64_t evenRuns = high & ~(high + (runStarts & kEvenBytes));
    std::uint64_t tokens = (evenRuns & kEvenBytes) | (high & ~evenRuns & ~kEvenBytes);
    const std::uint64_t onLastByte = tokens >> (kBlock - 1);
    tokens &= ~(onLastByte << (kBlock - 1));
    BlockScan scan;
    scan.items = kBlock - static_cast<std::size_t>(onLastByte);
    scan.copies = tokens & ~shortCount;
    scan.maybeKeeps = (scan.copies & argumentZero) != 0;
    const std::uint64_t itemBytes = ~std::uint64_t{0} >> onLastByte;
    scan.literals = (~(tokens | tokens << 1) & itemBytes) | (tokens & escapeCount) << 1;
    // Each literal and escape makes one byte, each copy its count.
    std::size_t counts = 0;
    for (unsigned c = 0; c < kBlock / kChunk; ++c) {
        const __m128i own = _mm_and_si128(Load(block + c * kChunk), countBits);
        const auto bits = static_cast<unsigned>(scan.copies >> (c * kBitsPerChunk)) & 0xFFFF;
        const __m128i sums = _mm_sad_epu8(_mm_and_si128(own, ByteMask(bits)), zero);
        counts += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    scan.output = static_cast<std::size_t>(std::popcount(scan.literals)) + counts;
    return scan;
}

// A copy from at most kChunk back takes its bytes from the last kChunk output
// bytes, which the wide loop keeps in a register (the tail): read back from
// memory, they would come from stores of the items just before, still on
// their way to the cache, and the processor cannot hand such a read the bytes
// of several stores at once; it waits for them all. A copy from farther back
// reads the output. Which of the two a copy takes goes by tables, not by a
// branch, as the distances of neighbouring copies follow no pattern: each
// chunk is the tail's bytes shuffled OR the bytes read from memory shuffled,
// where one of the two shuffles gives nothing (an index with its top bit set
// gives 0), and a near copy reads from kMaxDistance back, long since stored.
struct TailTables {
    static constexpr unsigned kFar = kChunk + 1;  // the step of every distance above kChunk
    // For each distance: the shuffle that repeats the tail's last `distance`
    // bytes, and what is kept of the bytes read from memory; for a near
    // distance the first and nothing, for a far one nothing and all of them.
    // Distance 0 never comes here: a block that may hold one goes item by
    // item. Indexed by the distance itself, so that no item has to turn it
    // into a row first.
    alignas(kChunk) std::uint8_t pattern[256][kChunk]{};
    alignas(kChunk) std::uint8_t read[256][kChunk]{};
    // The shuffle that makes a chunk of a near pattern into the chunk after
    // it, for the distances up to kChunk; for kFar, one that gives nothing.
    alignas(kChunk) std::uint8_t step[kFar + 1][kChunk]{};
    // How far back a copy reads memory.
    std::uint8_t readBack[256]{};
    // Shuffles that move the tail on by n bytes (0 to kChunk), from n on:
    // the old tail's bytes from n, the new chunk's before n, each 0 elsewhere.
    std::uint8_t fromOld[2 * kChunk]{};
    std::uint8_t fromNew[2 * kChunk]{};
    constexpr TailTables() {
        for (unsigned d = 0; d < 256; ++d) {
            for (unsigned i = 0; i < kChunk; ++i) {
                const bool near = d >= 1 && d <= kChunk;
                pattern[d][i] = static_cast<std::uint8_t>(near ? kChunk - d + i % d : 0x80);
                if (d <= kFar) step[d][i] = static_cast<std::uint8_t>(near ? (kChunk + i) % d : 0x80);
                read[d][i] = static_cast<std::uint8_t>(d > kChunk ? i : 0x80);
            }
        }
        for (unsigned d = 0; d < 256; ++d) readBack[d] = static_cast<std::uint8_t>(d > kChunk ? d : kMaxDistance);
        for (unsigned j = 0; j < 2 * kChunk; ++j) {
            fromOld[j] = static_cast<std::uint8_t>(j < kChunk ? j : 0x80);
            fromNew[j] = static_cast<std::uint8_t>(j < kChunk ? 0x80 : j - kChunk);
        }
    }
};
constexpr TailTables kTailTables;

// The last kChunk bytes of `tail` followed by the first n (0 to kChunk) of `chunk`.
QAR_LZ_TARGET inline __m128i Shifted(__m128i tail, __m128i chunk, std::size_t n) {
    return _mm_or_si128(_mm_shuffle_epi8(tail, Load(kTailTables.fromOld + n)),
                        _mm_shuffle_epi8(chunk, Load(kTailTables.fromNew + n)));
}

// Stores `literals` bytes (0 or more) from `from` at `out` in whole chunks,
// and moves the tail on past them.
QAR_LZ_TARGET inline void StoreLiterals(std::uint8_t* out, const std::uint8_t* from, std::size_t literals,
                                        __m128i& tail) {
    const __m128i first = Load(from);
    Store(out, first);
    if (literals <= kChunk) [[likely]] {
        tail = Shifted(tail, first, literals);
        return;
    }
    for (std::size_t i = kChunk; i < literals; i += kChunk) Store(out + i, Load(from + i));
    tail = Load(from + literals - kChunk);
}

// The bytes from `at` on of `first` followed by `second`, at below kChunk.
QAR_LZ_TARGET inline __m128i Joined(__m128i first, __m128i second, std::size_t at) {
    alignas(kChunk) std::uint8_t both[2 * kChunk];
    Store(both, first);
    Store(both + kChunk, second);
    return Load(both + at);
}

// Stores a copy of `count` bytes (2 or more) from `distance` back, which
// reaches inside the output, and moves the tail on past it. A later chunk of
// a near copy is its chunk before shuffled on; of a far one, the bytes a
// distance back, where they are final.
QAR_LZ_TARGET inline void StoreCopy(std::uint8_t* out, unsigned count, unsigned distance, __m128i& tail) {
    const std::uint8_t* const from = out - kTailTables.readBack[distance];
    const __m128i read = Load(kTailTables.read[distance]);
    __m128i chunk =
        _mm_or_si128(_mm_shuffle_epi8(tail, Load(kTailTables.pattern[distance])), _mm_shuffle_epi8(Load(from), read));
    Store(out, chunk);
    if (count <= kChunk) {
        tail = Shifted(tail, chunk, count);
        return;
    }
    const __m128i step = Load(kTailTables.step[std::min(distance, TailTables::kFar)]);
    __m128i before = chunk;  // the chunk before the last one
    unsigned at = kChunk;    // where the last one is stored
    for (;;) {
        chunk = _mm_or_si128(_mm_shuffle_epi8(chunk, step), _mm_shuffle_epi8(Load(from + at), read));
        Store(out + at, chunk);
        if (at + kChunk >= count) break;
        at += kChunk;
        before = chunk;
    }
    tail = Shifted(before, chunk, count - at);
}

// One block of items whose copies all reach inside the output and none of
// which has distance 0. The bytes of its literals and escapes are gathered
// first, in order, so that only copies are left to take one by one. Each item
// stores whole chunks, which may pass its end by up to kChunk - 1 bytes; the
// next items store over them. A literal run is copied as is, from the input
// itself where no escape lies in it.
QAR_LZ_TARGET inline std::uint8_t* ExpandBlock(const std::uint8_t* in, const BlockScan& scan, std::uint8_t* out,
                                               __m128i& tail) {
    // Room for the last gathered group and the chunk that reads the last byte.
    alignas(kChunk) std::uint8_t own[kBlock + kChunk];
    std::size_t gathered = 0;
    for (std::size_t group = 0; group < kBlock / 8; ++group) {
        const unsigned marked = static_cast<unsigned>(scan.literals >> (8 * group)) & 0xFF;
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * group));
        const __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGatherTables.order[marked]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(own + gathered), _mm_shuffle_epi8(bytes, order));
        gathered += static_cast<std::size_t>(std::popcount(marked));
    }
    // Bytes of the block that are neither a copy's token or argument nor an
    // output byte: the tokens of escapes and of empty items. A literal run
    // with none of them lies in the input as it is output, where no gathering
    // store is still on its way.
    const std::uint64_t copyBytes = scan.copies | scan.copies << 1;
    std::uint64_t others = ~(copyBytes | scan.literals) & (~std::uint64_t{0} >> (kBlock - scan.items));
    std::size_t taken = 0;   // gathered bytes stored so far
    std::size_t itemAt = 0;  // the input byte after the last copy
    for (std::uint64_t copies = scan.copies; copies != 0; copies &= copies - 1) {
        const auto token = static_cast<unsigned>(std::countr_zero(copies));
        const std::uint64_t below = (copies & (0 - copies)) - 1;
        const auto before = static_cast<std::size_t>(std::popcount(scan.literals & below));
        StoreLiterals(out, (others & below) == 0 ? in + itemAt : own + taken, before - taken, tail);
        out += before - taken;
        taken = before;
        others &= ~below;
        itemAt = token + 2;
        const unsigned count = in[token] & kCountMask;
        StoreCopy(out, count, in[token + 1], tail);
        out += count;
    }
    StoreLiterals(out, others == 0 ? in + itemAt : own + taken, gathered - taken, tail);
    return out + (gathered - taken);
}

// Expands whole blocks while they lie far from both ends. Chunk stores pass
// the output's end by less than kChunk bytes, so the wide loop keeps what the
// area held in the kChunk bytes from `out` on: before each block it takes
// them from where the block will end, which no store has reached yet, and it
// gives them back once, when it stops. A block that comes before the output
// is kMaxDistance long, or that may hold a copy of distance 0, is expanded
// item by item with every check, after the area is given back where it stands.
// Leaves `in` and `out` at the first item it did not take; returns the end
// of the careful loop when that stopped at a limit, Complete otherwise.
QAR_LZ_TARGET QAR_LZ_ENTRY LzEnd ExpandWide(const std::uint8_t*& inRef, const std::uint8_t* inEnd,
                                            std::uint8_t* outStart, std::uint8_t*& outRef, std::uint8_t* outEnd,
                                            bool& keptHeldBytes) {
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    auto room = [&] {
        return static_cast<std::size_t>(inEnd - in) >= kWideInput &&
               static_cast<std::size_t>(outEnd - out) >= kWideOutput;
    };
    __m128i held = room() ? Load(out) : __m128i{};
    __m128i tail{};
    bool tailStale = true;  // the careful loop moved on without it
    LzEnd end = LzEnd::Complete;
    while (room()) {
        const BlockScan scan = ScanBlock(in);
        if (scan.maybeKeeps || static_cast<std::size_t>(out - outStart) < kMaxDistance) [[unlikely]] {
            Store(out, held);
            const LzResult careful = ExpandCarefully(in, in + scan.items, outStart, out, outEnd, keptHeldBytes);
            out = outStart + careful.written;
            keptHeldBytes = careful.keptHeldBytes;
            if (careful.end != LzEnd::Complete) {
                end = careful.end;
                break;
            }
            in += scan.items;
            held = Load(out);
            tailStale = true;
            continue;
        }
        // Past the block's end, the bytes from kChunk on are as the area held them.
        const __m128i next =
            scan.output >= kChunk ? Load(out + scan.output) : Joined(held, Load(out + kChunk), scan.output);
        if (tailStale) tail = Load(out - kChunk);
        tailStale = false;
        out = ExpandBlock(in, scan, out, tail);
        in += scan.items;
        held = next;
    }
    if (end == LzEnd::Complete && in != inRef) Store(out, held);
    inRef = in;
    outRef = out;
    return end;
}

bool HasWideInstructions() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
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
    if (HasWideInstructions()) {
        const LzEnd end = ExpandWide(in, inEnd, outStart, out, outEnd, keptHeldBytes);
        if (end != LzEnd::Complete) return {static_cast<std::size_t>(out - outStart), end, keptHeldBytes};
    }
#endif
    return ExpandCarefully(in, inEnd, outStart, out, outEnd, keptHeldBytes);
}

}  // namespace qar
