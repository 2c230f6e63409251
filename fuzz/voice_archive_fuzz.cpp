// Walks arbitrary bytes as the voice archive with the real buffers.
#include <cstddef>
#include <cstdint>

#include "audio/voice_archive.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::ConversionContext& context = qar::fuzz::TheContext();
    static const qar::StreamSink sink = qar::fuzz::CheckingStreamSink();
    qar::ExtractVoiceArchiveBytes(context, qar::Bytes(data, size), sink);
    return 0;
}
