// Every file of the game, found by walking its volume from the root: the
// folder tree or the disc image's directories. Only names and sizes are
// looked at; no file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/conversion_context.h"

namespace qar {

// A plain file of the game: its path below the root, '/' between its
// components as the volume spells them, and its size.
struct GameFile {
    std::string path;
    std::uint64_t size = 0;
};

// Arbitrary cap: far more files than a game disc holds (a few thousand), so
// that a hostile tree cannot make the walk's list grow without end.
inline constexpr std::size_t kMaxGameFiles = 200000;

// Every plain file of the game in a fixed order: each folder's files and
// folders sorted by their names in upper case, each folder's own files where
// its name comes. The limits of opening a file hold for the walk too: a path
// of more than disc::kMaxPathDepth components or of kPathCapacity characters
// with GameRoot is passed over, as is a link to a folder; each folder of an
// image is entered once, so neither a loop nor a folder recorded many times
// makes the walk go round. A folder that cannot be read, and a damaged
// directory of an image (the records before the damage are kept), gets the
// warning of its fault with its path and the walk goes on. After
// kMaxGameFiles files the walk ends with "ファイルが読めません." and the
// game's root. A stop ends it at once.
std::vector<GameFile> WalkGameFiles(ConversionContext& context);

// The host path of a game file for OpenInput: GameRoot, then `path` with the
// platform's separators (as much as fits): Fault::None, or silently
// Fault::NotFound when it would not fit kPathCapacity.
Fault GameFilePath(const ConversionContext& context, const std::string& path, std::string& out);

}  // namespace qar
