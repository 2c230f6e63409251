/*
 * Turns full paths into the short names that listings show. OutputBaseOf is worked out once per
 * run, and its result is then handed to RelativeOutputPath for each file.
 */
#include "cli/listed_file.h"

#include "cli/paths.h"
#include "platform/file.h"
#include "platform/path.h"

namespace qar::cli {
namespace {

// `path` with one '/' for each run of separators.
std::string WithSlashes(std::string_view path) {
    std::string slashed;
    slashed.reserve(path.size());
    for (const char c : path) {
        if (platform::IsHostSeparator(c)) {
            if (slashed.empty() || slashed.back() != '/') slashed += '/';
        } else {
            slashed += c;
        }
    }
    return slashed;
}

}  // namespace

std::string OutputBaseOf(const Invocation& invocation) {
    // No folder given means the current one, which AbsolutePath makes of ".".
    const std::string base = AbsolutePath(invocation.outputFolder.empty() ? std::string(".") : invocation.outputFolder);
    return base.empty() ? base : WithTrailingSeparator(base);
}

// The engine builds game paths as the root and "\\DATA\\...", the separators
// made the platform's.
std::string SourceOf(const char* belowRoot) {
    std::string_view path = belowRoot;
    while (!path.empty() && platform::IsHostSeparator(path.front())) path.remove_prefix(1);
    return WithSlashes(path);
}

std::string RelativeOutputPath(const std::string& base, const char* path) {
    std::string_view whole = path;
    // The base ends with a separator, so "/out/" is not taken for the start of "/output/a". An
    // empty base leaves the path whole.
    if (!base.empty() && whole.substr(0, base.size()) == base) whole.remove_prefix(base.size());
    return WithSlashes(whole);
}

std::string_view FileNameOf(const char* path) {
    const std::string_view whole = path;
    // Walks back to just behind the last separator; without one the whole path is the name. The
    // view points into `path` and lives no longer than it.
    std::size_t start = whole.size();
    while (start > 0 && !platform::IsHostSeparator(whole[start - 1])) --start;
    return whole.substr(start);
}

}  // namespace qar::cli
