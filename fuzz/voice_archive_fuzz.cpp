// Walks arbitrary bytes as the voice archive with the real buffers. Run it
// with -max_len=4096: longer inputs mostly add ADX frames, whose decoding
// adx_fuzz covers, and slow each run below a thousand a second.
#include <cstddef>
#include <cstdint>

#include "audio/voice_archive.h"
#include "engine/buffers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::ConversionContext& context = qar::fuzz::TheContext();
    static const qar::VoiceWalk walk{
        context.Buffers.RawBuffer, context.Buffers.DecodeBuffer,
        context.Buffers.PaletteBank.subspan(qar::kVoiceScratchOffset, qar::kVoiceScratchSize),
        qar::fuzz::CheckingStreamSink()};
    qar::WalkVoiceArchiveBytes(walk, qar::Bytes(data, size));
    return 0;
}
