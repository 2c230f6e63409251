// Checked little- and big-endian reads over a span: a read that would pass the
// end yields no value. Offsets are 64-bit so that offset + length never wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qar {

using Bytes = std::span<const std::uint8_t>;

// True when `length` bytes from `offset` lie inside `bytes`.
constexpr bool Holds(Bytes bytes, std::uint64_t offset, std::uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

constexpr std::optional<std::uint32_t> ReadU8(Bytes bytes, std::uint64_t offset) {
    if (!Holds(bytes, offset, 1)) return std::nullopt;
    return bytes[offset];
}

constexpr std::optional<std::uint32_t> ReadLe16(Bytes bytes, std::uint64_t offset) {
    if (!Holds(bytes, offset, 2)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset] | bytes[offset + 1] << 8);
}

constexpr std::optional<std::uint32_t> ReadLe24(Bytes bytes, std::uint64_t offset) {
    if (!Holds(bytes, offset, 3)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16);
}

constexpr std::optional<std::uint32_t> ReadLe32(Bytes bytes, std::uint64_t offset) {
    if (!Holds(bytes, offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

constexpr std::optional<std::uint32_t> ReadBe16(Bytes bytes, std::uint64_t offset) {
    if (!Holds(bytes, offset, 2)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

constexpr std::optional<std::uint32_t> ReadBe32(Bytes bytes, std::uint64_t offset) {
    if (!Holds(bytes, offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

}  // namespace qar
