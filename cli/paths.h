// Folder names as the user typed them, made absolute for the engine.
#pragma once

#include <string>
#include <string_view>

namespace qar::cli {

// `path` made absolute against the current folder (which need not hold it
// yet); empty when the current folder cannot be told.
std::string AbsolutePath(const std::string& path);

// `folder` with exactly one separator at its end.
std::string WithTrailingSeparator(std::string folder);

// `path` as messages show it: each run of separators made one. The engine
// builds game paths as root + "\\DATA\\...", and the root ends with its own
// separator; a Windows network name keeps its leading two.
std::string PrintablePath(std::string_view path);

}  // namespace qar::cli
