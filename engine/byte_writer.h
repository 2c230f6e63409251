// Checked little- and big-endian stores over a span, the counterpart of the
// reads in byte_reader.h: a cursor that refuses to pass the end. A store that
// does not fit whole stores nothing and leaves the writer failed, so a run of
// stores is checked once at its end with ok().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/byte_reader.h"

namespace qar {

class ByteWriter {
public:
    constexpr explicit ByteWriter(std::span<std::uint8_t> out, std::uint64_t offset = 0) : out_(out) { Seek(offset); }

    // Moves the cursor; an offset past the end fails the writer.
    constexpr ByteWriter& Seek(std::uint64_t offset) {
        if (offset > out_.size()) {
            failed_ = true;
        } else {
            offset_ = static_cast<std::size_t>(offset);
        }
        return *this;
    }

    constexpr ByteWriter& U8(std::uint32_t value) {
        if (Reserve(1)) Store(0, value);
        return *this;
    }

    constexpr ByteWriter& Le16(std::uint32_t value) { return Little(value, 2); }
    constexpr ByteWriter& Le24(std::uint32_t value) { return Little(value, 3); }
    constexpr ByteWriter& Le32(std::uint32_t value) { return Little(value, 4); }
    constexpr ByteWriter& Be16(std::uint32_t value) { return Big(value, 2); }
    constexpr ByteWriter& Be32(std::uint32_t value) { return Big(value, 4); }

    ByteWriter& Put(Bytes bytes) {
        if (!bytes.empty() && Reserve(bytes.size()))
            std::memcpy(out_.data() + offset_ - bytes.size(), bytes.data(), bytes.size());
        return *this;
    }

    ByteWriter& Fill(std::uint8_t value, std::size_t count) {
        if (count != 0 && Reserve(count)) std::memset(out_.data() + offset_ - count, value, count);
        return *this;
    }

    // True while every store so far landed whole inside the span.
    [[nodiscard]] constexpr bool ok() const { return !failed_; }
    [[nodiscard]] constexpr std::size_t offset() const { return offset_; }
    // The bytes stored so far, from the span's start to the cursor.
    [[nodiscard]] constexpr std::span<std::uint8_t> written() const { return out_.first(offset_); }

private:
    static constexpr unsigned kByteBits = 8;

    // Advances the cursor over `length` bytes when they all fit and the writer
    // has not failed before.
    constexpr bool Reserve(std::uint64_t length) {
        if (failed_ || !Holds(out_, offset_, length)) {
            failed_ = true;
            return false;
        }
        offset_ += static_cast<std::size_t>(length);
        return true;
    }

    // Byte `back` places before the cursor.
    constexpr void Store(std::size_t back, std::uint32_t value) {
        out_[offset_ - 1 - back] = static_cast<std::uint8_t>(value);
    }

    constexpr ByteWriter& Little(std::uint32_t value, std::size_t length) {
        if (!Reserve(length)) return *this;
        for (std::size_t i = 0; i < length; ++i) Store(length - 1 - i, value >> (kByteBits * i));
        return *this;
    }

    constexpr ByteWriter& Big(std::uint32_t value, std::size_t length) {
        if (!Reserve(length)) return *this;
        for (std::size_t i = 0; i < length; ++i) Store(i, value >> (kByteBits * i));
        return *this;
    }

    std::span<std::uint8_t> out_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

}  // namespace qar
