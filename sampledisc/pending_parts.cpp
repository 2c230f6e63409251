// PENDING: placeholders until each part of the sample disc lands; each part's file removes its line here.
#include "sampledisc/sample_disc.h"
namespace qar::sample {
int WriteSampleFighters(const std::filesystem::path&) { return 0; }
int WriteSampleVoice(const std::filesystem::path&) { return 0; }
int WriteSampleCatalogue(const std::filesystem::path&) { return 0; }
}  // namespace qar::sample
