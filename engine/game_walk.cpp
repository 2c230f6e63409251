#include "engine/game_walk.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "engine/volume.h"
#include "platform/file.h"

namespace qar {
namespace {

// One name of a folder, whichever volume it comes from.
struct Found {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;
    disc::Entry entry;  // in an image
};

std::string UpperCase(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

void SortByName(std::vector<Found>& found) {
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return UpperCase(a.name) < UpperCase(b.name); });
}

struct Walker {
    ConversionContext& context;
    std::vector<GameFile> files;
    std::vector<std::uint64_t> entered;  // the image's folders entered so far, by their extents' offsets
    bool full = false;
};

// The folder `below` (below the root, '/' between components, "" for the
// root) told with its warning.
void WarnFolder(Walker& walker, const char* text, const std::string& below) {
    std::string shown;
    if (walker.context.Settings.Volume.Kind == VolumeKind::DiscImage) {
        shown = std::string(walker.context.Settings.Volume.ImagePath) + ":" + below;
    } else {
        GameFilePath(walker.context, below, shown);
    }
    ShowWarning(walker.context, text, shown.c_str());
}

// The entries of the folder `below` into `found`: Fault::None, also for a
// damaged directory whose records before the damage were kept, or
// Fault::Unreadable for a folder that cannot be read; either after the
// warning.
Fault ListHere(Walker& walker, const std::string& below, const disc::Entry& directory, std::vector<Found>& found) {
    found.clear();
    ConversionContext& context = walker.context;
    if (context.Settings.Volume.Kind == VolumeKind::DiscImage) {
        const platform::FileHandle image = platform::OpenForReading(context.Settings.Volume.ImagePath).handle;
        if (image == platform::kNoFile) {
            WarnFolder(walker, messages::kFileUnreadable, below);
            return Fault::Unreadable;
        }
        if (!context.Input.DirectorySectors) {
            context.Input.DirectorySectors.reset(new (std::nothrow) disc::SectorCache{});
        }
        const disc::ByteSource source = FileSource(image, context.Settings.Volume.ImageSize);
        std::vector<disc::Listed> listed;
        const Fault fault = disc::ListDirectory(source, directory, listed, context.Input.DirectorySectors.get());
        platform::Close(image);
        for (disc::Listed& entry : listed) {
            found.push_back(Found{std::move(entry.name), entry.entry.directory, entry.entry.extent.size, entry.entry});
        }
        if (fault != Fault::None) WarnFolder(walker, WarningOf(fault), below);
        return Fault::None;
    }
    std::string host;
    std::vector<platform::FolderEntry> listed;
    if (GameFilePath(context, below, host) != Fault::None || !platform::ListFolder(host.c_str(), listed)) {
        WarnFolder(walker, messages::kFileUnreadable, below);
        return Fault::Unreadable;
    }
    for (platform::FolderEntry& entry : listed)
        found.push_back(Found{std::move(entry.name), entry.folder, entry.size, {}});
    return Fault::None;
}

// Walks the folder `below`, `depth` components below the root.
void WalkFolder(Walker& walker, const std::string& below, const disc::Entry& directory, int depth) {
    if (StopRequested(walker.context) || walker.full) return;
    std::vector<Found> found;
    if (ListHere(walker, below, directory, found) != Fault::None) return;
    SortByName(found);
    const std::size_t rootLength = std::strlen(walker.context.Settings.GameRoot);
    for (const Found& entry : found) {
        if (StopRequested(walker.context) || walker.full) return;
        const std::string path = below.empty() ? entry.name : below + "/" + entry.name;
        // GameRoot, the path and a separator between them.
        if (rootLength + path.size() + 1 >= kPathCapacity) continue;
        if (!entry.folder) {
            if (walker.files.size() == kMaxGameFiles) {
                walker.full = true;
                ShowWarning(walker.context, messages::kFileUnreadable, walker.context.Settings.GameRoot);
                return;
            }
            walker.files.push_back(GameFile{path, entry.size});
            continue;
        }
        // A folder's files lie one component further down.
        if (depth + 2 > disc::kMaxPathDepth) continue;
        if (walker.context.Settings.Volume.Kind == VolumeKind::DiscImage) {
            const std::uint64_t offset = entry.entry.extent.offset;
            if (std::find(walker.entered.begin(), walker.entered.end(), offset) != walker.entered.end()) continue;
            walker.entered.push_back(offset);
        }
        WalkFolder(walker, path, entry.entry, depth + 1);
    }
}

}  // namespace

Fault GameFilePath(const ConversionContext& context, const std::string& path, std::string& out) {
    // As the jobs name their files: GameRoot, then the path as a format of '\' separators.
    std::string inside = path;
    std::replace(inside.begin(), inside.end(), '/', '\\');
    char formatted[kPathCapacity];
    const Fault fault = FormatGamePath(context, formatted, "%s\\%s", context.Settings.GameRoot, inside.c_str());
    out = formatted;
    return fault;
}

std::vector<GameFile> WalkGameFiles(ConversionContext& context) {
    Walker walker{context, {}, {}, false};
    walker.entered.push_back(context.Settings.Volume.Root.extent.offset);
    WalkFolder(walker, "", context.Settings.Volume.Root, 0);
    return std::move(walker.files);
}

}  // namespace qar
