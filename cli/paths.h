// Folder names as the user typed them, made absolute for the engine.
#pragma once

#include <string>

namespace qar::cli {

// `path` made absolute against the current folder (which need not hold it
// yet); empty when the current folder cannot be told.
std::string AbsolutePath(const std::string& path);

// `folder` with exactly one separator at its end.
std::string WithTrailingSeparator(std::string folder);

}  // namespace qar::cli
