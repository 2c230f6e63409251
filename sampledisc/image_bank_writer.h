// The inverse of the image bank decoders: banks of 256 x 256 pictures of 256
// colours, plain (BIN) or LZ-compressed as a whole (BGUM GRC).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sampledisc/console_colour.h"

namespace qar::sample {

inline constexpr int kBankPictureSide = 256;
inline constexpr int kBankColours = 256;

struct BankPicture {
    // Colour k is what palette index k shows; the writer stores the palette
    // in CLUT storage order.
    std::array<ConsoleColour, kBankColours> palette{};
    std::vector<std::uint8_t> pixels;  // 256 x 256 indices, top row first
};

struct BankModel {
    // Directory entries in order; no value is an empty entry (offset 0).
    std::vector<std::optional<BankPicture>> entries;
    // Bytes between the 4-byte bank header and the directory, so that image
    // offsets, which count from the directory, differ from file offsets.
    std::size_t directoryGap = 0;
};

// The bank: header, directory, images one after the other. The unread bytes
// (the header's fourth, the two after the entry count, each entry's fourth)
// hold a pattern. Empty for a picture with the wrong pixel count or a bank
// whose offsets do not fit 24 bits.
std::vector<std::uint8_t> BuildImageBank(const BankModel& model);

// A BGUM GRC file: the bank LZ-compressed; empty when the bank cannot be built.
std::vector<std::uint8_t> WriteCompressedImageBank(const BankModel& model);

// Where colour k of a 256-colour palette is stored: the second and third
// groups of 8 of every run of 32 trade places.
int ClutStorageSlot(int colour);

}  // namespace qar::sample
