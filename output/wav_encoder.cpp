#include "output/wav_encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "engine/byte_writer.h"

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
constexpr std::size_t kDataHeadOffset = 0x24;
constexpr std::size_t kDataSizeOffset = 0x28;
static_assert(kDataSizeOffset + 4 == kWavHeaderSize, "the data chunk follows the header directly");
constexpr std::size_t kChunkHeadSize = 8;

// RIFF sample chunk of one loop, little-endian, put in front of "data":
//   0x00  4  "smpl"
//   0x04  4  chunk size: 60
//   0x08  4  manufacturer 0, 0x0C 4 product 0
//   0x10  4  sample period in nanoseconds: 10^9 / rate
//   0x14  4  MIDI unity note: 60, 0x18 4 pitch fraction 0
//   0x1C  4  SMPTE format 0, 0x20 4 SMPTE offset 0
//   0x24  4  loop count: 1, 0x28 4 sampler data bytes 0
//   0x2C  4  loop cue point 0, 0x30 4 loop type 0 (forward)
//   0x34  4  loop start, 0x38 4 loop end (its last sample)
//   0x3C  4  fraction 0, 0x40 4 play count 0 (for ever)
constexpr char kSampleChunkId[] = {'s', 'm', 'p', 'l'};
constexpr std::size_t kSamplePeriodOffset = 0x10;
constexpr std::size_t kUnityNoteOffset = 0x14;
constexpr std::size_t kLoopCountOffset = 0x24;
constexpr std::size_t kLoopStartOffset = 0x34;
constexpr std::size_t kLoopEndOffset = 0x38;
static_assert(kLoopEndOffset + 4 + 8 == kWavSampleChunkSize);
constexpr std::uint32_t kUnityNote = 60;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// The RIFF size counts everything behind its own field.
constexpr std::uint32_t kRiffSizeOverData = kWavHeaderSize - 8;
static_assert(kMaxWavDataBytes == std::numeric_limits<std::uint32_t>::max() - kRiffSizeOverData - kWavSampleChunkSize);

constexpr std::uint32_t kBytesPerSample = 2;

// Three-character suffixes: a hundreds character 0-9 then A-Z, two decimal digits.
constexpr char kHundredsDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kThreeCharacterLimit = (sizeof kHundredsDigits - 1) * 100;
static_assert(kThreeCharacterLimit == 3600);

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

std::size_t BuildWavHeader(std::span<std::uint8_t, kWavLoopHeaderSize> out, const Sound& format) {
    const std::uint32_t channelCount = format.channels == 1 ? 1 : 2;
    const std::uint32_t blockAlign = kBytesPerSample * channelCount;
    const auto dataBytes = static_cast<std::uint32_t>(format.dataBytes);
    const std::uint32_t sampleChunk = format.loop.present ? kWavSampleChunkSize : 0;
    std::copy(kHeaderTemplate.begin(), kHeaderTemplate.end(), out.begin());
    ByteWriter(out, kRiffSizeOffset).Le32(dataBytes + kRiffSizeOverData + sampleChunk);
    ByteWriter(out, kChannelsOffset).Le16(channelCount);
    ByteWriter(out, kSampleRateOffset).Le32(format.sampleRate);
    ByteWriter(out, kByteRateOffset).Le32(format.sampleRate * blockAlign);
    ByteWriter(out, kBlockAlignOffset).Le16(blockAlign);
    ByteWriter(out, kDataSizeOffset).Le32(dataBytes);
    if (!format.loop.present) return kWavHeaderSize;

    // The sample chunk goes where "data" was; "data" moves behind it.
    std::copy_n(kHeaderTemplate.begin() + kDataHeadOffset, kChunkHeadSize,
                out.begin() + kDataHeadOffset + kWavSampleChunkSize);
    ByteWriter(out, kDataSizeOffset + kWavSampleChunkSize).Le32(dataBytes);
    const std::span<std::uint8_t> chunk = out.subspan(kDataHeadOffset, kWavSampleChunkSize);
    std::fill(chunk.begin(), chunk.end(), std::uint8_t{0});
    std::copy(std::begin(kSampleChunkId), std::end(kSampleChunkId), chunk.begin());
    ByteWriter(chunk, 4).Le32(kWavSampleChunkSize - kChunkHeadSize);
    const std::uint64_t period = format.sampleRate == 0 ? 0 : kNanosecondsPerSecond / format.sampleRate;
    ByteWriter(chunk, kSamplePeriodOffset).Le32(static_cast<std::uint32_t>(period));
    ByteWriter(chunk, kUnityNoteOffset).Le32(kUnityNote);
    ByteWriter(chunk, kLoopCountOffset).Le32(1);
    ByteWriter(chunk, kLoopStartOffset).Le32(format.loop.start);
    ByteWriter(chunk, kLoopEndOffset).Le32(format.loop.end);
    return kWavLoopHeaderSize;
}

std::size_t WavHeaderSize(const Sound& sound) {
    return sound.loop.present ? kWavLoopHeaderSize : kWavHeaderSize;
}

Fault EncodeWavHeader(const Sound& sound, const ByteOut& out) {
    std::array<std::uint8_t, kWavLoopHeaderSize> header{};
    const std::size_t size = BuildWavHeader(header, sound);
    return PutBytes(out, Bytes(header).first(size));
}

}  // namespace qar
