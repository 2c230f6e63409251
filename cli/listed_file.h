// The files a run tells of, named as the listing and the catalogue name them:
// below the output folder and the game root, '/' between folders on every
// platform, so that both read the same from every build.
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace qar::cli {

// The output folder of the invocation, absolute and with its separator
// (empty when the current folder cannot be told).
std::string OutputBaseOf(const Invocation& invocation);

// The game file below the game root.
std::string SourceOf(const char* belowRoot);

// `path` (an output file) below `base` (OutputBaseOf), with the layout's
// folders; the whole path when it lies elsewhere.
std::string RelativeOutputPath(const std::string& base, const char* path);

// The name of the output file, without its folder.
std::string_view FileNameOf(const char* path);

}  // namespace qar::cli
