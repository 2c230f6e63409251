#include "engine/game_folder.h"

#include <cstring>

#include "engine/file_access.h"
#include "engine/messages.h"

namespace qar {
namespace {

// Loads the first bytes of one palette file into its area of the bank. A
// shorter file fills only the front of the area; the rest keeps what it held.
int LoadPaletteImage(ConversionContext& context, const char* format, std::size_t offset, std::size_t size) {
    char path[kPathCapacity * 2];
    const bool fits = FormatGamePath(context, path, format, context.GameRoot);
    const platform::FileHandle file = fits ? platform::OpenForReading(path).handle : platform::kNoFile;
    if (file == platform::kNoFile) {
        ShowWarning(context, messages::kPaletteUnreadable, path);
        return -1;
    }
    std::uint8_t* area = context.PaletteBank.data() + offset;
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = platform::ReadSome(file, area + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    platform::Close(file);
    return 0;
}

}  // namespace

int OpenGameFolder(ConversionContext& context, const char* path) {
    const platform::OpenedFile file =
        std::strlen(path) < kPathCapacity ? platform::OpenForReading(path) : platform::OpenedFile{};
    if (file.handle == platform::kNoFile) {
        ShowWarning(context, messages::kFileUnreadable, path);
        return -1;
    }
    platform::Close(file.handle);
    if (file.size != kGameExecutableSize) {
        ShowWarning(context, messages::kWrongVersion, path);
        return -1;
    }
    CutToFolder(context.GameRoot, path);
    if (LoadPaletteImage(context, "%s\\DATA\\DEF.PAL", kDefPaletteOffset, kDefPaletteSize) != 0) return -1;
    if (LoadPaletteImage(context, "%s\\DATA\\FRONT.PAL", kFrontPaletteOffset, kFrontPaletteSize) != 0) return -1;
    return 0;
}

}  // namespace qar
