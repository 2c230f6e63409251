// PENDING: placeholder until sample_fighters.cpp lands; removed with it.
#include "sampledisc/sample_disc.h"
namespace qar::sample {
int WriteSampleFighters(const std::filesystem::path&) { return 0; }
}  // namespace qar::sample
