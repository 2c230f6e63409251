/*
 * Runs the four part writers in turn under one root and stops at the first failure, leaving
 * earlier parts' files in place.
 */
#include "sampledisc/sample_disc.h"

namespace qar::sample {

int WriteSampleDisc(const std::filesystem::path& root) {
    std::error_code error;
    // With an error_code this overload reports failure without throwing, and a root that already
    // exists is no error.
    std::filesystem::create_directories(root, error);
    if (WriteSampleFighters(root) != 0) return -1;
    if (WriteSampleVoice(root) != 0) return -1;
    if (WriteSampleCatalogue(root) != 0) return -1;
    if (WriteSampleSounds(root) != 0) return -1;
    return 0;
}

}  // namespace qar::sample
