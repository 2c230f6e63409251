// PENDING: placeholder until sample_catalogue.cpp lands; removed with it.
#include "sampledisc/sample_disc.h"
namespace qar::sample {
int WriteSampleCatalogue(const std::filesystem::path&) { return 0; }
}  // namespace qar::sample
