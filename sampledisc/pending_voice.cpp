// PENDING: placeholder until sample_voice.cpp lands; removed with it.
#include "sampledisc/sample_disc.h"
namespace qar::sample {
int WriteSampleVoice(const std::filesystem::path&) { return 0; }
}  // namespace qar::sample
