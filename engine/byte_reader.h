// Checked little- and big-endian reads over a span: a read that would pass the
// end yields no value. Offsets are 64-bit so that offset + length never wraps.
// ByteReader is the same reads as a cursor, for fields read one after another.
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

// A bounded cursor with a sticky failure, the counterpart of ByteWriter: a
// read that does not fit whole yields 0 (or no bytes) and fails the reader,
// and so does every read after it, so a run of reads is checked once at its
// end with ok().
class ByteReader {
public:
    constexpr explicit ByteReader(Bytes bytes, std::uint64_t offset = 0) : bytes_(bytes) { Seek(offset); }

    // Moves the cursor; an offset past the end fails the reader.
    constexpr ByteReader& Seek(std::uint64_t offset) {
        if (failed_ || offset > bytes_.size()) {
            failed_ = true;
        } else {
            offset_ = static_cast<std::size_t>(offset);
        }
        return *this;
    }
    constexpr ByteReader& Skip(std::uint64_t count) {
        return Seek(count > left() ? std::uint64_t{bytes_.size()} + 1 : offset_ + count);
    }

    constexpr std::uint32_t U8() { return Next(ReadU8(bytes_, offset_), 1); }
    constexpr std::uint32_t Le16() { return Next(ReadLe16(bytes_, offset_), 2); }
    constexpr std::uint32_t Le32() { return Next(ReadLe32(bytes_, offset_), 4); }
    constexpr std::uint32_t Be16() { return Next(ReadBe16(bytes_, offset_), 2); }
    constexpr std::uint32_t Be32() { return Next(ReadBe32(bytes_, offset_), 4); }

    // The next `count` bytes.
    constexpr Bytes Take(std::uint64_t count) {
        if (failed_ || !Holds(bytes_, offset_, count)) {
            failed_ = true;
            return {};
        }
        const Bytes taken = bytes_.subspan(offset_, static_cast<std::size_t>(count));
        offset_ += static_cast<std::size_t>(count);
        return taken;
    }

    // True while every read so far lay whole inside the span.
    [[nodiscard]] constexpr bool ok() const { return !failed_; }
    [[nodiscard]] constexpr std::size_t offset() const { return offset_; }
    // The count of bytes after the cursor; none once the reader failed.
    [[nodiscard]] constexpr std::size_t left() const { return failed_ ? 0 : bytes_.size() - offset_; }
    // The bytes after the cursor, for a field read before it is taken; none
    // once the reader failed.
    [[nodiscard]] constexpr Bytes Rest() const { return failed_ ? Bytes{} : bytes_.subspan(offset_); }

private:
    constexpr std::uint32_t Next(std::optional<std::uint32_t> value, std::size_t length) {
        if (failed_ || !value) {
            failed_ = true;
            return 0;
        }
        offset_ += length;
        return *value;
    }

    Bytes bytes_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

}  // namespace qar
