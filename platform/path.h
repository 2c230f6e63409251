// What separates the parts of a path, on this platform and in the game's own
// paths.
#pragma once

#include <cstddef>
#include <string_view>

namespace qar::platform {

// Either separator of a path that came from the game's files or was built
// from the job tables: the tables write '\', disc images and POSIX '/'.
constexpr bool IsAnySeparator(char c) {
    return c == '/' || c == '\\';
}

// A separator of a host path: '/' on POSIX; '\' and '/' on Windows.
constexpr bool IsHostSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Whether `c` ends the folder part of a host path: '/' on POSIX; '\', '/'
// and a drive's ':' on Windows.
constexpr bool EndsFolder(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

// The length of the folder part of `path`, its last separator included; 0
// for a path without a folder.
constexpr std::size_t FolderLength(std::string_view path) {
    for (std::size_t end = path.size(); end > 0; --end) {
        if (EndsFolder(path[end - 1])) return end;
    }
    return 0;
}

}  // namespace qar::platform
