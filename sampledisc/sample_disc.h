// The synthetic game tree that the sample disc writer builds: every folder
// and file the tool reads, drawn so that each format's corners are exercised.
#pragma once

#include <filesystem>

namespace qar::sample {

// Writes the whole tree below `root` (created if missing). 0, or -1 when a
// file cannot be written.
int WriteSampleDisc(const std::filesystem::path& root);

// The parts of the tree, each written by its own file of sampledisc/.
int WriteSampleFighters(const std::filesystem::path& root);   // executable, palettes, OBJ and OBJ2 sheets
int WriteSampleVoice(const std::filesystem::path& root);      // DATA/ZDX/QAR98BGM.AFS
int WriteSampleCatalogue(const std::filesystem::path& root);  // gallery, screens, banks and mission pictures
int WriteSampleSounds(const std::filesystem::path& root);     // DATA/SND: the archives and streams of sounds

}  // namespace qar::sample
