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

namespace {

// The file a sound will be: its path and its header, or a refusal after
// "ファイルが書けません." with the path (a path over 255 characters, more
// samples than a RIFF size can count). Writer and listing both plan here.
struct WavPlan {
    bool writable = false;
    // Wider than an output path may be, so that a warning shows the whole name.
    char path[kOutputPathCapacity * 2] = {};
    std::array<std::uint8_t, kWavHeaderSize> header = kHeaderTemplate;
    std::uint32_t channels = 1;
    std::uint32_t dataBytes = 0;
};

WavPlan PlanWav(ConversionContext& context, const Sound& sound) {
    WavPlan plan;
    char suffix[kWavSuffixCapacity];
    FormatWavSuffix(sound.index, suffix);
    char stem[kOutputPathCapacity * 2];
    std::snprintf(stem, sizeof stem, "%s%s", sound.prefix, suffix);
    if (!FormatOutputPath(context, plan.path, stem, kExtension) || sound.samples.size() > kMaxDataBytes) {
        ShowWarning(context, messages::kFileUnwritable, plan.path);
        return plan;
    }
    plan.writable = true;
    plan.channels = sound.channels == 1 ? 1 : 2;
    const std::uint32_t blockAlign = kBytesPerSample * plan.channels;
    plan.dataBytes = static_cast<std::uint32_t>(sound.samples.size());
    const auto rate = static_cast<std::uint32_t>(sound.sampleRate);
    ByteWriter(plan.header, kRiffSizeOffset).Le32(plan.dataBytes + kRiffSizeOverData);
    ByteWriter(plan.header, kChannelsOffset).Le16(plan.channels);
    ByteWriter(plan.header, kSampleRateOffset).Le32(rate);
    ByteWriter(plan.header, kByteRateOffset).Le32(rate * blockAlign);
    ByteWriter(plan.header, kBlockAlignOffset).Le16(blockAlign);
    ByteWriter(plan.header, kDataSizeOffset).Le32(plan.dataBytes);
    return plan;
}

Fault WriteWavFile(ConversionContext& context, const Sound& sound, const WavPlan& plan) {
    if (!plan.writable) return Fault::WriteFailed;
    if (CreateOutput(context, plan.path) != 0) return Fault::WriteFailed;
    const bool written = WriteOutput(context, plan.header) && WriteOutput(context, sound.samples);
    return FinishOutput(context, plan.path, written) == 0 ? Fault::None : Fault::WriteFailed;
}

// The listing's record of the planned file, of `bytes` on disk.
void TellListing(ConversionContext& context, const Sound& sound, const WavPlan& plan, std::uint64_t bytes) {
    if (context.ListingSink == nullptr || context.ListingSink->Sound == nullptr) return;
    const ListedSound listed{plan.path,
                             InputBelowRoot(context),
                             context.ConvertCommand,
                             static_cast<int>(plan.channels),
                             static_cast<std::uint32_t>(sound.sampleRate),
                             plan.dataBytes / (kBytesPerSample * plan.channels),
                             bytes,
                             sound.loop};
    context.ListingSink->Sound(context.ListingSink->user, listed);
}

}  // namespace

Fault WriteWav(ConversionContext& context, const Sound& sound) {
    return WriteWavFile(context, sound, PlanWav(context, sound));
}

Fault ListWav(ConversionContext& context, const Sound& sound) {
    const WavPlan plan = PlanWav(context, sound);
    if (!plan.writable) return Fault::WriteFailed;
    const std::uint64_t bytes = std::uint64_t{kWavHeaderSize} + plan.dataBytes;
    if (ListOutput(context, bytes) != 0) return Fault::WriteFailed;
    TellListing(context, sound, plan, bytes);
    return Fault::None;
}

Fault WriteAndTellWav(ConversionContext& context, const Sound& sound) {
    const WavPlan plan = PlanWav(context, sound);
    const Fault fault = WriteWavFile(context, sound, plan);
    if (fault == Fault::None) TellListing(context, sound, plan, context.OutputBytesOfFile);
    return fault;
}

}  // namespace qar
