#include "cli/game_refusal.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/messages.h"

namespace qar::cli {
namespace {

namespace fs = std::filesystem;

// A raw image (2,352-byte sectors, as a disc is read whole) begins each
// sector with a sync pattern of twelve bytes, and holds the primary volume
// descriptor of sector 16 after the sector's header: 4 bytes in mode 1,
// 12 more (the subheader) in mode 2.
constexpr std::size_t kRawSector = 2352;
constexpr std::size_t kDescriptorSector = 16;
constexpr std::size_t kModeOneData = 16;
constexpr std::size_t kModeTwoData = 24;
constexpr std::string_view kSync{"\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12};
constexpr std::string_view kStandardIdentifier = "CD001";  // after the descriptor's type byte

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The name of a boot executable, four letters, '_', three digits, '.' and
// two digits (DVKT_418.06): a file of that name and the wrong size is the
// executable of another release.
bool LooksLikeExecutable(std::string_view name) {
    constexpr std::string_view kShape = "AAAA_999.99";
    if (name.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool fits = kShape[i] == 'A'   ? (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                          : kShape[i] == '9' ? c >= '0' && c <= '9'
                                             : c == kShape[i];
        if (!fits) return false;
    }
    return true;
}

bool IsRawDiscImage(const fs::path& file) {
    std::array<char, kDescriptorSector * kRawSector + kModeTwoData + 8> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (static_cast<std::size_t>(in.gcount()) != head.size()) return false;
    const std::string_view bytes(head.data(), head.size());
    if (bytes.substr(0, kSync.size()) != kSync) return false;
    for (const std::size_t data : {kModeOneData, kModeTwoData}) {
        if (bytes.substr(kDescriptorSector * kRawSector + data + 1, kStandardIdentifier.size()) == kStandardIdentifier)
            return true;
    }
    return false;
}

// A folder that holds the palette files is the game's DATA folder.
bool IsDataFolder(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (SameIgnoringCase(name, "DEF.PAL") || SameIgnoringCase(name, "FRONT.PAL")) return true;
    }
    return false;
}

}  // namespace

const char* ExplainGameRefusal(const char* shiftJisText, const char* given) {
    std::error_code error;
    const fs::path path(given);
    if (std::strcmp(shiftJisText, messages::kFileUnreadable) == 0 && fs::is_directory(path, error)) {
        return IsDataFolder(path) ? messages::kDataFolderGiven : messages::kNoGameInFolder;
    }
    if (std::strcmp(shiftJisText, messages::kWrongVersion) == 0 && fs::is_regular_file(path, error) &&
        !LooksLikeExecutable(path.filename().string())) {
        return IsRawDiscImage(path) ? messages::kRawDiscImage : messages::kNeitherGameNorImage;
    }
    return shiftJisText;
}

}  // namespace qar::cli
