/*
 * Splits each output path into folder and lowercased name, lists a folder once when a path first
 * leads there, and answers later questions from that set under one mutex.
 */
#include "jobs/output_names.h"

#include <vector>

#include "platform/file.h"

namespace qar {
namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace

// The caller must hold mutex_, since this may add to folders_.
OutputNames::Folder& OutputNames::FolderOf(std::string_view path, std::string& name) {
    const std::size_t cut = path.find_last_of(std::string_view("/\\", 2));
    // The separator stays with the folder: "out/A.BMP" gives "out/" and "a.bmp"; without one the
    // folder is empty.
    const std::string_view folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
    name = Lowered(path.substr(folder.size()));
    auto [place, added] = folders_.try_emplace(std::string(folder));
    Folder& found = place->second;
    if (added) {
        std::vector<std::string> names;
        found.listed = platform::ListNames(place->first.c_str(), names);
        for (const std::string& each : names) found.names.insert(Lowered(each));
    }
    return found;
}

bool OutputNames::MayStand(std::string_view path) {
    const std::lock_guard lock(mutex_);
    std::string name;
    const Folder& folder = FolderOf(path, name);
    // An unlisted folder answers true, so KeepPrivately still checks the disk.
    return !folder.listed || folder.names.contains(name);
}

void OutputNames::Give(std::string_view path) {
    const std::lock_guard lock(mutex_);
    std::string name;
    FolderOf(path, name).names.insert(std::move(name));
}

}  // namespace qar
