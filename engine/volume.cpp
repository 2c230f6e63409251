/*
 * Reads game files either from a folder tree or from extents inside one disc image, as
 * Settings.Volume.Kind decides. MountDiscImage sets the volume and GameRoot; OpenVolumeFile then
 * leaves a handle, a length and a window in context.Input, and ReadVolumeFile and SeekVolumeFile
 * work on that state, so an open has to come first. In an image the window maps positions of the
 * file to offsets of the image and stops reads at the extent's end; in the folder tree it is
 * unbounded and the handle's own position counts. Opening and advising share one cache of
 * directory sectors, dropped when an image is mounted.
 */
#include "engine/volume.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/path.h"

namespace qar {
namespace {

// Whether a path inside the game, as the data gave it (SYSTEM.CNF's boot
// name), would lead out of the game: a ".." component, or a component that
// names a drive or another device ("C:", "host0:"). A disc image could be
// made to name any file of the host system this way.
bool LeavesTheGame(std::string_view inside) {
    // Each pass cuts off one component: "DATA/../X" gives "DATA", then "..", and is refused. Only
    // a whole component counts, so "A..B" passes, as do the empty ones between doubled separators.
    while (!inside.empty()) {
        std::size_t end = 0;
        while (end < inside.size() && !platform::IsAnySeparator(inside[end])) ++end;
        const std::string_view component = inside.substr(0, end);
        if (component == ".." || component.find(':') != std::string_view::npos) return true;
        // The last component has no separator behind it; taking end + 1 there would remove more
        // than the view holds.
        inside.remove_prefix(end == inside.size() ? end : end + 1);
    }
    return false;
}

// The part of `path` below GameRoot, or nullptr for a path elsewhere (a
// caller's own path, which is not data of the game).
const char* BelowRoot(const ConversionContext& context, const char* path) {
    const std::size_t rootLength = std::strlen(context.Settings.GameRoot);
    // An empty GameRoot would be a prefix of every path, so it counts as no root. The result may
    // still begin with a separator: with the root "g.iso:", "g.iso:/DATA/X" gives "/DATA/X".
    if (rootLength == 0 || std::strncmp(path, context.Settings.GameRoot, rootLength) != 0) return nullptr;
    return path + rootLength;
}

// InputHandle, InputExtent and InputLength are set only on success, when the handle passes to the
// context; a failure after the open closes it here.
Fault OpenInImage(ConversionContext& context, const char* path, std::span<char> shown) {
    const GameVolume& volume = context.Settings.Volume;
    // The path inside the image: what follows GameRoot, without separators in front.
    const std::size_t rootLength = std::strlen(context.Settings.GameRoot);
    const char* inside = std::strncmp(path, context.Settings.GameRoot, rootLength) == 0 ? path + rootLength : path;
    while (platform::IsAnySeparator(*inside)) ++inside;
    // Written ahead of the first return, so that a warning about a failed open has its name.
    std::snprintf(shown.data(), shown.size(), "%s:%s", volume.ImagePath, inside);
    if (std::strlen(path) >= kPathCapacity) return Fault::NotFound;

    const platform::FileHandle image = platform::OpenForReading(volume.ImagePath).handle;
    if (image == platform::kNoFile) return Fault::Unreadable;
    // Without room for a cache, the lookup reads every directory as it goes.
    if (!context.Input.DirectorySectors) context.Input.DirectorySectors.reset(new (std::nothrow) disc::SectorCache{});
    // The source keeps the address of `image`, not a copy of the handle, so it must not be used
    // beyond this function.
    const disc::ByteSource source = FileSource(image, volume.ImageSize);
    const disc::Lookup found = disc::FindFile(source, volume.Root, inside, context.Input.DirectorySectors.get());
    // The lookup moves the handle about. This seek puts it at the extent's start, which is what a
    // window position of 0 stands for.
    if (found.fault != Fault::None || !platform::SeekTo(image, found.entry.extent.offset)) {
        platform::Close(image);
        return found.fault != Fault::None ? found.fault : Fault::Unreadable;
    }
    context.Input.InputHandle = image;
    context.Input.InputExtent = InputWindow{true, found.entry.extent.offset, found.entry.extent.size, 0};
    context.Input.InputLength = static_cast<std::int64_t>(found.entry.extent.size);
    return Fault::None;
}

}  // namespace

namespace {

// Fills `out` completely or fails; a file that ends early is an error here, not a short read.
Fault ReadFileAt(void* user, std::uint64_t offset, std::span<std::uint8_t> out) {
    const platform::FileHandle file = *static_cast<const platform::FileHandle*>(user);
    if (!platform::SeekTo(file, offset)) return Fault::Unreadable;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::int64_t got = platform::ReadSome(file, out.data() + done, out.size() - done);
        // A count of 0 is the end of the file; without this return the loop would never finish.
        if (got <= 0) return Fault::Unreadable;
        done += static_cast<std::size_t>(got);
    }
    return Fault::None;
}

}  // namespace

disc::ByteSource FileSource(const platform::FileHandle& file, std::uint64_t size) {
    // The cast only fits the handle's address into the void pointer; ReadFileAt takes it back as
    // const.
    return disc::ByteSource{size, ReadFileAt, const_cast<platform::FileHandle*>(&file)};
}

Fault MountDiscImage(ConversionContext& context, const char* path, const platform::OpenedFile& image) {
    const disc::ByteSource source =
        FileSource(image.handle, image.size < 0 ? 0 : static_cast<std::uint64_t>(image.size));
    const disc::Lookup root = disc::ReadRootDirectory(source);
    // Closed ahead of both refusals below, so no path leaks the handle. Of the source only the
    // size is used from here on.
    platform::Close(image.handle);
    if (root.fault != Fault::None) return root.fault;
    // "path:" must leave room for a path inside the image.
    if (std::strlen(path) + 1 >= kPathCapacity) return Fault::NotFound;
    // Nothing in the context has changed up to here, so a refused image leaves the former volume
    // in use.
    GameVolume& volume = context.Settings.Volume;
    volume.Kind = VolumeKind::DiscImage;
    std::snprintf(volume.ImagePath, sizeof volume.ImagePath, "%s", path);
    volume.ImageSize = source.size;
    volume.Root = root.entry;
    // The cache may hold sectors of the image mounted before, which must not answer lookups in
    // this one.
    context.Input.DirectorySectors.reset();
    std::snprintf(context.Settings.GameRoot, sizeof context.Settings.GameRoot, "%s:", path);
    return Fault::None;
}

Fault OpenVolumeFile(ConversionContext& context, const char* path, std::span<char> shown) {
    // The former file's window goes first; left bounded, it would clip reads of a file from the
    // folder tree.
    context.Input.InputExtent = {};
    context.Input.InputLength = -1;
    const char* below = BelowRoot(context, path);
    if (below != nullptr && LeavesTheGame(below)) {
        if (context.Settings.Volume.Kind == VolumeKind::DiscImage) {
            while (platform::IsAnySeparator(*below)) ++below;
            std::snprintf(shown.data(), shown.size(), "%s:%s", context.Settings.Volume.ImagePath, below);
        } else {
            std::snprintf(shown.data(), shown.size(), "%s", path);
        }
        return Fault::Unreadable;
    }
    if (context.Settings.Volume.Kind == VolumeKind::DiscImage) return OpenInImage(context, path, shown);
    std::snprintf(shown.data(), shown.size(), "%s", path);
    // A path that is too long never reaches the system; an empty OpenedFile stands in for the
    // result.
    const bool fits = std::strlen(path) < kPathCapacity;
    const platform::OpenedFile file = fits ? platform::OpenForReading(path) : platform::OpenedFile{};
    context.Input.InputHandle = file.handle;
    context.Input.InputLength = file.size;
    return context.Input.InputHandle == platform::kNoFile ? Fault::NotFound : Fault::None;
}

// Works on a handle of its own, closed before the return, so the open input's position does not
// move.
void AdviseVolumeFile(ConversionContext& context, const char* path, std::uint64_t offset, std::uint64_t length) {
    const char* below = BelowRoot(context, path);
    if (below == nullptr || LeavesTheGame(below) || std::strlen(path) >= kPathCapacity) return;
    const GameVolume& volume = context.Settings.Volume;
    const auto advise = [offset, length](platform::FileHandle file, std::uint64_t start, std::uint64_t size) {
        // Also keeps size - offset below from wrapping. For a size of 1000, an offset of 800 and a
        // length of 500, the advice covers 200 bytes.
        if (offset >= size) return;
        platform::AdviseWillNeed(file, start + offset, length == 0 ? size - offset : std::min(length, size - offset));
    };
    if (volume.Kind != VolumeKind::DiscImage) {
        const platform::OpenedFile file = platform::OpenForReading(path);
        if (file.handle == platform::kNoFile) return;
        // A negative size becomes 0, for which nothing is advised.
        advise(file.handle, 0, file.size < 0 ? 0 : static_cast<std::uint64_t>(file.size));
        platform::Close(file.handle);
        return;
    }
    while (platform::IsAnySeparator(*below)) ++below;
    const platform::FileHandle image = platform::OpenForReading(volume.ImagePath).handle;
    if (image == platform::kNoFile) return;
    if (!context.Input.DirectorySectors) context.Input.DirectorySectors.reset(new (std::nothrow) disc::SectorCache{});
    const disc::ByteSource source = FileSource(image, volume.ImageSize);
    const disc::Lookup found = disc::FindFile(source, volume.Root, below, context.Input.DirectorySectors.get());
    if (found.fault == Fault::None) advise(image, found.entry.extent.offset, found.entry.extent.size);
    platform::Close(image);
}

OrFault<std::size_t> ReadVolumeFile(ConversionContext& context, std::uint8_t* destination, std::size_t length) {
    InputWindow& window = context.Input.InputExtent;
    std::size_t wanted = length;
    if (window.Bounded) {
        // A seek may have left the position past the end, where the plain difference would wrap.
        // With a size of 100 and a position of 90, a request for 32 bytes becomes 10.
        const std::uint64_t left = window.Position < window.Size ? window.Size - window.Position : 0;
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
        if (wanted == 0) return {0};
    }
    const std::int64_t got = platform::ReadSome(context.Input.InputHandle, destination, wanted);
    if (got < 0) return {0, Fault::Unreadable};
    // Advances by the count received, which may be less than was wanted, to stay in step with the
    // handle.
    if (window.Bounded) window.Position += static_cast<std::uint64_t>(got);
    return {static_cast<std::size_t>(got)};
}

Fault SeekVolumeFile(ConversionContext& context, std::uint64_t offset) {
    InputWindow& window = context.Input.InputExtent;
    // The handle stays at the extent's end for a position past it.
    const std::uint64_t at = window.Bounded ? window.Start + std::min(offset, window.Size) : offset;
    if (!platform::SeekTo(context.Input.InputHandle, at)) return Fault::Unreadable;
    // Keeps the position asked for, not the clamped one: after a seek to 150 in an extent of 100
    // bytes the handle is at the end and reads give 0. A failed seek leaves the old position.
    if (window.Bounded) window.Position = offset;
    return Fault::None;
}

}  // namespace qar
