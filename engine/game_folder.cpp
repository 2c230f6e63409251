#include "engine/game_folder.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "engine/volume.h"

namespace qar {
namespace {

constexpr char kDefaultExecutable[] = "DVKT_418.06";
constexpr char kSystemConfig[] = "SYSTEM.CNF";

// SYSTEM.CNF is a few short lines ("BOOT2 = cdrom0:\NAME;1", "VER = 1.00",
// ...); its first sector is all that is looked at.
constexpr std::size_t kSystemConfigLimit = 2048;
constexpr std::string_view kBootKey = "BOOT2";
constexpr std::string_view kDevice = "cdrom0:";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if ((a >= 'a' && a <= 'z' ? a - ('a' - 'A') : a) != (b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b)) return false;
    }
    return true;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The file that a "BOOT2 = cdrom0:\NAME;1" line names, without the device,
// the leading '\' and the version; false when no line names one.
bool FindBootName(std::string_view config, std::span<char> name) {
    while (!config.empty()) {
        const std::size_t end = config.find_first_of("\r\n");
        std::string_view line = SkipBlanks(config.substr(0, end));
        config.remove_prefix(end == std::string_view::npos ? config.size() : end + 1);
        if (!StartsWithIgnoringCase(line, kBootKey)) continue;
        line = SkipBlanks(line.substr(kBootKey.size()));
        if (line.empty() || line.front() != '=') continue;
        line = SkipBlanks(line.substr(1));
        if (StartsWithIgnoringCase(line, kDevice)) line.remove_prefix(kDevice.size());
        while (!line.empty() && (line.front() == '\\' || line.front() == '/')) line.remove_prefix(1);
        const std::string_view file = line.substr(0, line.find_first_of("; \t"));
        if (file.empty() || file.size() >= name.size()) continue;
        std::memcpy(name.data(), file.data(), file.size());
        name[file.size()] = '\0';
        return true;
    }
    return false;
}

// The executable's name inside the game: SYSTEM.CNF's boot file, else the
// default name. A volume fault met on the way (other than a missing
// SYSTEM.CNF) refuses the game.
Fault NameExecutable(ConversionContext& context, std::span<char> name, bool& named) {
    named = false;
    char path[kPathCapacity * 2];
    char shown[kPathCapacity * 2];
    FormatGamePath(context, path, "%s\\%s", context.Settings.GameRoot, kSystemConfig);
    const Fault fault = OpenVolumeFile(context, path, shown);
    if (fault == Fault::None) {
        char config[kSystemConfigLimit];
        std::size_t done = 0;
        while (done < sizeof config) {
            const OrFault<std::size_t> got =
                ReadVolumeFile(context, reinterpret_cast<std::uint8_t*>(config) + done, sizeof config - done);
            if (!got.ok() || got.value == 0) break;
            done += got.value;
        }
        CloseInput(context);
        named = FindBootName(std::string_view(config, done), name);
    } else if (fault != Fault::NotFound) {
        ShowWarning(context, WarningOf(fault), shown);
        return fault;
    }
    if (!named) std::snprintf(name.data(), name.size(), "%s", kDefaultExecutable);
    return Fault::None;
}

// Loads the first bytes of one palette file into its area of the bank. A
// shorter file fills only the front of the area; the rest keeps what it held,
// told by `shortNote` where the area's size matters (nullptr: quietly).
// Fault::None, or the fault of a file that would not open, after its warning.
Fault LoadPaletteImage(ConversionContext& context, const char* format, std::size_t offset, std::size_t size,
                       const char* shortNote) {
    char path[kPathCapacity * 2];
    char shown[kPathCapacity * 2];
    FormatGamePath(context, path, format, context.Settings.GameRoot);
    const Fault fault = OpenVolumeFile(context, path, shown);
    if (fault != Fault::None) {
        CloseInput(context);
        ShowWarning(context, fault == Fault::NotFound ? messages::kPaletteUnreadable : WarningOf(fault), shown);
        return fault;
    }
    std::uint8_t* area = context.Buffers.PaletteBank.data() + offset;
    std::size_t done = 0;
    while (done < size) {
        const OrFault<std::size_t> got = ReadVolumeFile(context, area + done, size - done);
        if (!got.ok() || got.value == 0) break;
        done += got.value;
    }
    if (done < size && shortNote != nullptr) ShowNote(context, shortNote, shown);
    CloseInput(context);
    return Fault::None;
}

Fault LoadPalettes(ConversionContext& context) {
    const Fault fault =
        LoadPaletteImage(context, "%s\\DATA\\DEF.PAL", kDefPaletteOffset, kDefPaletteSize, messages::kNoteShortPalette);
    if (fault != Fault::None) return fault;
    return LoadPaletteImage(context, "%s\\DATA\\FRONT.PAL", kFrontPaletteOffset, kFrontPaletteSize, nullptr);
}

// A refused game leaves no root behind; `fault`, told already, is why.
Fault Refuse(ConversionContext& context, Fault fault) {
    CloseInput(context);
    context.Settings.GameRoot[0] = '\0';
    context.Settings.Volume = {};
    return fault;
}

// The executable inside a game folder or disc image whose root GameRoot
// already is: named, size-checked, then the palettes. `given` is the path
// the caller gave, for the warning of a folder that holds no game.
Fault OpenGameInVolume(ConversionContext& context, const char* given) {
    char name[kPathCapacity];
    bool named = false;
    if (const Fault fault = NameExecutable(context, name, named); fault != Fault::None) return Refuse(context, fault);
    char path[kPathCapacity * 2];
    char shown[kPathCapacity * 2];
    FormatGamePath(context, path, "%s\\%s", context.Settings.GameRoot, name);
    const Fault fault = OpenVolumeFile(context, path, shown);
    if (fault != Fault::None) {
        // A path that is neither a file, a folder holding a game, nor an image
        // is told as a file that cannot be read.
        const bool nothingThere =
            context.Settings.Volume.Kind == VolumeKind::Folder && !named && fault == Fault::NotFound;
        ShowWarning(context, nothingThere ? messages::kFileUnreadable : WarningOf(fault), nothingThere ? given : shown);
        return Refuse(context, nothingThere ? Fault::Unreadable : fault);
    }
    const std::int64_t size = context.Input.InputLength;
    CloseInput(context);
    if (size != kGameExecutableSize) {
        ShowWarning(context, messages::kWrongVersion, shown);
        return Refuse(context, Fault::WrongVersion);
    }
    return LoadPalettes(context);
}

Fault OpenFolderGame(ConversionContext& context, const char* path) {
    const std::size_t length = std::strlen(path);
    const bool separated = length > 0 && (path[length - 1] == platform::kSeparator || path[length - 1] == '/');
    if (length + 1 >= kPathCapacity) {
        ShowWarning(context, messages::kFileUnreadable, path);
        return Fault::Unreadable;
    }
    const char separator[] = {platform::kSeparator, '\0'};
    context.Settings.Volume = {};
    std::snprintf(context.Settings.GameRoot, sizeof context.Settings.GameRoot, "%s%s", path,
                  separated ? "" : separator);
    return OpenGameInVolume(context, path);
}

// OpenGameFolder's work: Fault::None, or the fault after its warning.
Fault OpenGame(ConversionContext& context, const char* path) {
    if (std::strlen(path) >= kPathCapacity) {
        ShowWarning(context, messages::kFileUnreadable, path);
        return Fault::Unreadable;
    }
    const platform::OpenedFile file = platform::OpenForReading(path);
    if (file.handle == platform::kNoFile) return OpenFolderGame(context, path);

    const std::int64_t size = file.size;
    if (disc::HasSignature(FileSource(file.handle, size < 0 ? 0 : static_cast<std::uint64_t>(size)))) {
        const Fault fault = MountDiscImage(context, path, file);
        if (fault != Fault::None) {
            ShowWarning(context, WarningOf(fault), path);
            return Refuse(context, fault);
        }
        return OpenGameInVolume(context, path);
    }
    platform::Close(file.handle);
    if (size != kGameExecutableSize) {
        ShowWarning(context, messages::kWrongVersion, path);
        return Fault::WrongVersion;
    }
    context.Settings.Volume = {};
    CutToFolder(context.Settings.GameRoot, path);
    return LoadPalettes(context);
}

}  // namespace

int OpenGameFolder(ConversionContext& context, const char* path) {
    return OpenGame(context, path) == Fault::None ? 0 : -1;
}

bool MayBeGame(const char* path) {
    const platform::OpenedFile file = platform::OpenForReading(path);
    if (file.handle == platform::kNoFile) {
        std::vector<platform::FolderEntry> entries;
        return platform::ListFolder(path, entries);
    }
    const bool game =
        file.size == kGameExecutableSize ||
        (file.size > 0 && disc::HasSignature(FileSource(file.handle, static_cast<std::uint64_t>(file.size))));
    platform::Close(file.handle);
    return game;
}

}  // namespace qar
