/*
 * Makes typed folder names absolute and gives them the separator that the engine's path building
 * expects. Failure is told by an empty string, so callers have to test for it before they add a
 * separator or a name.
 */
#include "cli/paths.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/file.h"

namespace qar::cli {

std::string AbsolutePath(const std::string& path) {
#ifdef _WIN32
    // The system's own rules: drive letters, UNC names, "." and "..".
    char buffer[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    // A result of the buffer's size or more is the length the call would have needed, not a path,
    // so it counts as failure.
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
#else
    if (!path.empty() && path.front() == '/') return path;
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    std::string absolute = WithTrailingSeparator(buffer.data());
    // "./x" reads better as "x" in messages and names.
    std::string_view rest = path;
    while (rest.size() >= 2 && rest[0] == '.' && rest[1] == '/') rest.remove_prefix(2);
    // "." alone is the folder itself: in /home/me it gives "/home/me/", while "././x" gives
    // "/home/me/x".
    if (rest == ".") rest = {};
    return absolute + std::string(rest);
#endif
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != platform::kSeparator) folder += platform::kSeparator;
    return folder;
}

std::string PrintablePath(std::string_view path) {
    std::string printable;
    printable.reserve(path.size());
#ifdef _WIN32
    const std::size_t kept = path.substr(0, 2) == "\\\\" ? 2 : 0;
#else
    const std::size_t kept = 0;
#endif
    printable.append(path.substr(0, kept));
    for (std::size_t i = kept; i < path.size(); ++i) {
        // Compares with what was kept, not with the input, so a run of any length shrinks to one
        // separator.
        const bool repeated =
            path[i] == platform::kSeparator && !printable.empty() && printable.back() == platform::kSeparator;
        if (!repeated) printable.push_back(path[i]);
    }
    return printable;
}

}  // namespace qar::cli
