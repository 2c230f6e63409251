// The judgement of a folder about to receive a run's files, shared by every
// front end, so that the command line and the Windows tool refuse the same
// folders for the same reasons before any job.
#pragma once

#include <cstddef>

#include "engine/conversion_context.h"
#include "engine/file_access.h"

namespace qar {

// The longest output folder, with its separator, that leaves room for every
// name of a real disc within the 255 characters of an output path.
inline constexpr std::size_t kLongestOutputFolder = kOutputPathCapacity - 1 - kLongestOutputName;
static_assert(kLongestOutputFolder < kPathCapacity);

enum class OutputFolderVerdict {
    Usable,      // an existing folder that can be written into
    Creatable,   // missing, but its nearest existing parent is a writable folder
    TooLong,     // no room left for the names it would hold
    NotAFolder,  // a file in the way, or a path that leads nowhere
    ReadOnly,    // the folder (or its nearest existing parent) cannot be written
};

// Judges `folder` (an absolute path, with or without its separator) without
// leaving anything behind.
OutputFolderVerdict JudgeOutputFolder(const char* folder);

// The fixed Shift-JIS text that tells a refused verdict; nullptr for Usable
// and Creatable.
const char* OutputFolderWarning(OutputFolderVerdict verdict);

}  // namespace qar
