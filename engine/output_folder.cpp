/*
 * Judges a folder by its path length and then by what the platform layer finds there, and maps
 * each refusal to its fixed text.
 */
#include "engine/output_folder.h"

#include <cstring>

#include "engine/messages.h"
#include "platform/file.h"

namespace qar {

OutputFolderVerdict JudgeOutputFolder(const char* folder) {
    const std::size_t length = std::strlen(folder);
    const bool separated = length > 0 && folder[length - 1] == platform::kSeparator;
    // Counts the separator even when absent, so "out" with or without it measures 4. An overlong
    // path is refused before the platform inspects it.
    if (length + (separated ? 0 : 1) > kLongestOutputFolder) return OutputFolderVerdict::TooLong;
    switch (platform::InspectOutputFolder(folder)) {
        case platform::FolderState::Writable: return OutputFolderVerdict::Usable;
        case platform::FolderState::Creatable: return OutputFolderVerdict::Creatable;
        case platform::FolderState::ReadOnly: return OutputFolderVerdict::ReadOnly;
        case platform::FolderState::NotAFolder: return OutputFolderVerdict::NotAFolder;
    }
    // A state without a case is refused, not let through.
    return OutputFolderVerdict::NotAFolder;
}

const char* OutputFolderWarning(OutputFolderVerdict verdict) {
    switch (verdict) {
        case OutputFolderVerdict::TooLong: return messages::kOutputFolderTooLong;
        case OutputFolderVerdict::NotAFolder: return messages::kOutputFolderNotAFolder;
        case OutputFolderVerdict::ReadOnly: return messages::kOutputFolderReadOnly;
        case OutputFolderVerdict::Usable:
        case OutputFolderVerdict::Creatable: return nullptr;
    }
    // Callers can't tell this from an accepted folder, so a new refusal needs its own case.
    return nullptr;
}

}  // namespace qar
