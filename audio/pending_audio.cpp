// PENDING: placeholders until the audio files land; removed with them.
#include "audio/adx_decoder.h"
#include "audio/voice_archive.h"
#include "audio/wav_writer.h"
namespace qar {
std::int32_t DecodeAdx(Bytes, std::span<std::uint8_t>, std::int32_t, int) { return 0; }
int WriteWav(ConversionContext&, Bytes, const char*, int, std::int32_t, int) { return 0; }
int ExtractVoiceArchive(ConversionContext&) { return 0; }
}  // namespace qar
