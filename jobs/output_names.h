// The names that may stand in the output folders of a run: those each
// folder held when the run first wrote into it, and those the run gave.
// Whether a name may take a file (platform::CheckOutputName) is a lookup of
// its path, which for a run of thousands of files costs more than writing
// many of them; a name in neither set is free, barring other programs
// changing the folder during the run, and needs no lookup.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qar {

class OutputNames {
public:
    // Whether something may stand under `path`: a name its folder held when
    // first asked about (listed then), or one given since. Names compare
    // without ASCII case, as a folder of a FAT file system compares them;
    // every name of a folder that cannot be listed may stand.
    bool MayStand(std::string_view path);
    // `path` is given by the run.
    void Give(std::string_view path);

private:
    struct Folder {
        bool listed = false;
        std::unordered_set<std::string> names;
    };
    Folder& FolderOf(std::string_view path, std::string& name);

    std::mutex mutex_;
    std::unordered_map<std::string, Folder> folders_;
};

}  // namespace qar
