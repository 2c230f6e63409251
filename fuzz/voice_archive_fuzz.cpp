// Walks arbitrary files as the voice archive with the real buffers; the WAV
// files go to a temporary folder, removed at exit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/voice_archive.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qar::fuzz::Workspace& workspace = qar::fuzz::TheWorkspace("voice");
    const std::string archive = qar::fuzz::WriteInput(workspace, "QAR98BGM.AFS", data, size);
    qar::fuzz::DecodeFile(workspace, archive, qar::ExtractVoiceArchive);
    return 0;
}
