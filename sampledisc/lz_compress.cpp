#include "sampledisc/lz_compress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qar::sample {
namespace {

// The token layout that LzDecompress reads: a first byte 0xC0 | count and an
// argument byte. Count 0 expands to nothing, count 1 stores the argument as a
// literal, counts 2-63 copy from the argument's distance back.
constexpr std::uint8_t kTokenBase = 0xC0;
constexpr std::uint8_t kCountMask = 0x3F;
constexpr std::uint8_t kLiteralEscape = kTokenBase | 0x01;
constexpr std::uint8_t kFillerToken = kTokenBase | 0x00;
constexpr std::uint8_t kFillerArgument = 0x00;
constexpr std::uint8_t kOddFillerLiteral = 0x00;
constexpr std::size_t kMinCopy = 2;
constexpr std::size_t kMaxCopy = kCountMask;
constexpr std::size_t kMaxDistance = 0xFF;

// Candidates are keyed by their first two bytes exactly, so the key space is
// 65536 and every candidate on a chain starts with the right pair.
constexpr std::size_t kKeyCount = 0x10000;
// The chain only needs to reach the window; a ring one larger than the
// farthest distance keeps every link inside it valid.
constexpr std::size_t kRingSize = 0x100;
static_assert(kRingSize > kMaxDistance);
// A cap on candidates tried per position, which bounds the time spent on long
// runs of one value, where every position shares one key.
constexpr int kMaxChainSteps = 8;

constexpr std::int64_t kNone = -1;

struct Matcher {
    std::array<std::int64_t, kKeyCount> head;
    std::array<std::int64_t, kRingSize> previous;
};

std::size_t KeyAt(std::span<const std::uint8_t> data, std::size_t position) {
    return static_cast<std::size_t>(data[position]) | static_cast<std::size_t>(data[position + 1]) << 8;
}

void Insert(Matcher& matcher, std::span<const std::uint8_t> data, std::size_t position) {
    if (position + 1 >= data.size()) return;
    const std::size_t key = KeyAt(data, position);
    matcher.previous[position % kRingSize] = matcher.head[key];
    matcher.head[key] = static_cast<std::int64_t>(position);
}

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// How many bytes from `a` on equal those from `b`, up to `limit`: eight at a
// time while they last, the first differing byte found from the lowest set
// bit of their difference (bytes in memory order are the low bytes first).
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::size_t kWord = sizeof(std::uint64_t);
        for (; length + kWord <= limit; length += kWord) {
            std::uint64_t wordA;
            std::uint64_t wordB;
            std::memcpy(&wordA, a + length, kWord);
            std::memcpy(&wordB, b + length, kWord);
            if (wordA != wordB) return length + static_cast<std::size_t>(std::countr_zero(wordA ^ wordB)) / 8;
        }
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// The longest match for `position` among earlier positions of its chain. A
// candidate may overlap `position` (distance below the length): the decoder
// copies front to back, so the repeat it produces is exactly the input.
Match LongestMatch(const Matcher& matcher, std::span<const std::uint8_t> data, std::size_t position) {
    Match best;
    if (position + 1 >= data.size()) return best;
    const std::size_t limit = std::min(kMaxCopy, data.size() - position);
    std::int64_t candidate = matcher.head[KeyAt(data, position)];
    for (int step = 0; step < kMaxChainSteps && candidate != kNone; ++step) {
        const auto from = static_cast<std::size_t>(candidate);
        const std::size_t distance = position - from;
        if (distance > kMaxDistance) break;
        const std::size_t length = CommonLength(data.data() + from, data.data() + position, limit);
        if (length > best.length) {
            best = {length, distance};
            if (length == limit) break;
        }
        candidate = matcher.previous[from % kRingSize];
    }
    return best;
}

// Literal bytes cost one output byte below 0xC0 and two from there up.
std::size_t LiteralCost(std::span<const std::uint8_t> data, std::size_t position, std::size_t length) {
    std::size_t cost = 0;
    for (std::size_t i = 0; i < length; ++i) cost += data[position + i] >= kTokenBase ? 2 : 1;
    return cost;
}

void PutLiteral(std::vector<std::uint8_t>& out, std::uint8_t byte) {
    if (byte >= kTokenBase) out.push_back(kLiteralEscape);
    out.push_back(byte);
}

}  // namespace

std::vector<std::uint8_t> LzCompress(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 2 + 16);
    auto matcher = std::make_unique<Matcher>();
    matcher->head.fill(kNone);
    matcher->previous.fill(kNone);

    std::size_t position = 0;
    while (position < data.size()) {
        const Match match = LongestMatch(*matcher, data, position);
        // A copy token is two bytes; it wins when the literals would cost more.
        if (match.length >= kMinCopy && LiteralCost(data, position, match.length) > 2) {
            out.push_back(static_cast<std::uint8_t>(kTokenBase | match.length));
            out.push_back(static_cast<std::uint8_t>(match.distance));
            for (std::size_t i = 0; i < match.length; ++i) Insert(*matcher, data, position + i);
            position += match.length;
        } else {
            PutLiteral(out, data[position]);
            Insert(*matcher, data, position);
            ++position;
        }
    }
    return out;
}

void PadCompressedTo(std::vector<std::uint8_t>& compressed, std::size_t size) {
    if (size <= compressed.size()) return;
    const std::size_t start = compressed.size();
    compressed.resize(size, kFillerArgument);
    for (std::size_t at = start; at + 2 <= size; at += 2) compressed[at] = kFillerToken;
    if ((size - start) % 2 != 0) compressed[size - 1] = kOddFillerLiteral;
}

LzResult LzExpandByteByByte(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    std::size_t in = 0;
    std::size_t out = 0;
    bool kept = false;  // a copy of distance 0 left bytes as the area held them
    while (in < source.size()) {
        const std::uint8_t first = source[in];
        if (first < kTokenBase) {
            if (out == destination.size()) return {out, LzEnd::OutputFull, kept};
            destination[out++] = first;
            ++in;
            continue;
        }
        if (in + 1 == source.size()) return {out, LzEnd::TruncatedToken, kept};
        const std::size_t count = first & kCountMask;
        const std::size_t argument = source[in + 1];
        in += 2;
        if (count == 0) continue;
        if (count > destination.size() - out) return {out, LzEnd::OutputFull, kept};
        if (count == 1) {
            destination[out++] = static_cast<std::uint8_t>(argument);
            continue;
        }
        if (argument > out) return {out, LzEnd::ReferenceBeforeStart, kept};
        kept = kept || argument == 0;
        for (std::size_t i = 0; i < count; ++i, ++out) destination[out] = destination[out - argument];
    }
    return {out, LzEnd::Complete, kept};
}

}  // namespace qar::sample
