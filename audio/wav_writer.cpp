#include "audio/wav_writer.h"

#include <array>
#include <cstdio>
#include <limits>

#include "engine/byte_writer.h"
#include "engine/file_access.h"
#include "engine/messages.h"

namespace qar {
namespace {

// RIFF/WAVE header, little-endian:
//   0x00  4  "RIFF"
//   0x04  4  RIFF chunk size: data size + 36
//   0x08  4  "WAVE"
//   0x0C  4  "fmt "
//   0x10  4  format chunk size: 16
//   0x14  2  format tag: 1 (PCM)
//   0x16  2  channels
//   0x18  4  sample rate
//   0x1C  4  byte rate: rate x block align
//   0x20  2  block align: 2 x channels
//   0x22  2  bits per sample: 16
//   0x24  4  "data"
//   0x28  4  data chunk size
// The template's own sizes, channels and rates never reach a file: every
// variable field is overwritten on each call.
constexpr std::array<std::uint8_t, kWavHeaderSize> kHeaderTemplate = {
    'R',  'I',  'F',  'F',   //
    0xFF, 0xFF, 0x00, 0x00,  // 65535
    'W',  'A',  'V',  'E',   //
    'f',  'm',  't',  ' ',   //
    0x10, 0x00, 0x00, 0x00,  // 16
    0x01, 0x00,              // PCM
    0x01, 0x00,              // one channel
    0xD4, 0x49, 0x00, 0x00,  // 18900 Hz
    0xA8, 0x93, 0x00, 0x00,  // 37800 bytes per second
    0x02, 0x00,              // block align 2
    0x10, 0x00,              // 16 bits
    'd',  'a',  't',  'a',   //
    0xFF, 0xFF, 0x00, 0x00,  // 65535
};

constexpr std::size_t kRiffSizeOffset = 0x04;
constexpr std::size_t kChannelsOffset = 0x16;
constexpr std::size_t kSampleRateOffset = 0x18;
constexpr std::size_t kByteRateOffset = 0x1C;
constexpr std::size_t kBlockAlignOffset = 0x20;
constexpr std::size_t kDataSizeOffset = 0x28;
static_assert(kDataSizeOffset + 4 == kWavHeaderSize, "the data chunk follows the header directly");

// The RIFF size counts everything behind its own field.
constexpr std::uint32_t kRiffSizeOverData = kWavHeaderSize - 8;
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - kRiffSizeOverData;

constexpr std::uint32_t kBytesPerSample = 2;

// Three-character suffixes: a hundreds character 0-9 then A-Z, two decimal digits.
constexpr char kHundredsDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kThreeCharacterLimit = (sizeof kHundredsDigits - 1) * 100;
static_assert(kThreeCharacterLimit == 3600);

constexpr char kExtension[] = ".WAV";

}  // namespace

void FormatWavSuffix(int index, char (&out)[kWavSuffixCapacity]) {
    if (index < 0) {
        out[0] = '\0';
    } else if (index < kThreeCharacterLimit) {
        out[0] = kHundredsDigits[index / 100];
        out[1] = static_cast<char>('0' + index % 100 / 10);
        out[2] = static_cast<char>('0' + index % 10);
        out[3] = '\0';
    } else {
        std::snprintf(out, sizeof out, "%d", index);
    }
}

int WriteWav(ConversionContext& context, Bytes samples, const char* prefix, int index, std::int32_t sampleRate,
             int channels) {
    char suffix[kWavSuffixCapacity];
    FormatWavSuffix(index, suffix);
    // Wider than an output path may be, so that a warning shows the whole name.
    char stem[kOutputPathCapacity * 2];
    std::snprintf(stem, sizeof stem, "%s%s", prefix, suffix);
    char path[kOutputPathCapacity * 2];
    if (!FormatOutputPath(context, path, stem, kExtension) || samples.size() > kMaxDataBytes) {
        ShowWarning(context, messages::kFileUnwritable, path);
        return -1;
    }

    const std::uint32_t channelCount = channels == 1 ? 1 : 2;
    const std::uint32_t blockAlign = kBytesPerSample * channelCount;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size());
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    std::array<std::uint8_t, kWavHeaderSize> header = kHeaderTemplate;
    ByteWriter(header, kRiffSizeOffset).Le32(dataBytes + kRiffSizeOverData);
    ByteWriter(header, kChannelsOffset).Le16(channelCount);
    ByteWriter(header, kSampleRateOffset).Le32(rate);
    ByteWriter(header, kByteRateOffset).Le32(rate * blockAlign);
    ByteWriter(header, kBlockAlignOffset).Le16(blockAlign);
    ByteWriter(header, kDataSizeOffset).Le32(dataBytes);

    if (context.ListingSink != nullptr) {
        if (ListOutput(context, std::uint64_t{kWavHeaderSize} + dataBytes) != 0) return -1;
        if (context.ListingSink->Sound != nullptr) {
            const ListedSound listed{
                path, InputBelowRoot(context), context.ConvertCommand, static_cast<int>(channelCount),
                rate, dataBytes / blockAlign};
            context.ListingSink->Sound(context.ListingSink->user, listed);
        }
        return 0;
    }
    if (CreateOutput(context, path) != 0) return -1;
    const bool written = WriteOutput(context, header) && WriteOutput(context, samples);
    return FinishOutput(context, path, written);
}

}  // namespace qar
