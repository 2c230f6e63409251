// Why a decoder or a file operation gave up: one reason per way of failing,
// turned into the fixed warning texts in one place (WarningOf).
#pragma once

#include "engine/messages.h"

namespace qar {

enum class Fault {
    None,
    // The input is not what its format says, or is cut short: "ファイルが読めません."
    // with the input's path.
    Unreadable,
    // The palette group of a fighter sheet lies outside the PaletteBank:
    // "パレットファイルが読めません." with the sheet's path.
    PaletteUnreadable,
    // One input asked for more output than any real disc holds (file_access.h):
    // "ファイルが読めません." with the input's path.
    OutputLimit,
    // The run as a whole reached its output limits (file_access.h): told like
    // OutputLimit, and the run stops there.
    RunOutputLimit,
    // A file could not be created or written; the writer has warned.
    WriteFailed,
    // A write found the disk full; the run is over and has warned.
    DiskFull,
    // A stop was requested: nothing more is shown.
    Stopped,
    // The system gave no memory for the context's fixed buffers; the front
    // end that asked gives up without a word.
    OutOfMemory,
    // The game's executable is not of the size of the one version the
    // converter knows: "バージョンが違います." with its path.
    WrongVersion,
    // No such game file, or a folder where a file is wanted:
    // "ファイルが見つかりません." with the path.
    NotFound,
    // Faults of a disc image, each with its own text and the image (and the
    // path inside it) as caption: no primary volume descriptor where the
    // signature is, or a descriptor field the reader cannot take ...
    ImageDamaged,
    // ... a directory or file extent past the end of the image ...
    ImageCutShort,
    // ... a directory record whose length or name length runs past its sector ...
    ImageBadRecord,
    // ... a directory that contains itself or one of its parents ...
    ImageLoop,
    // ... a path of more than eight levels ...
    ImageTooDeep,
    // ... an extent whose position or size differs in its two byte orders, or
    // that passes 2^32 sectors.
    ImageExtentOverflow,
};

// A value, or the fault that kept it from being had (the value is then as
// it was made).
template <typename T>
struct OrFault {
    T value{};
    Fault fault = Fault::None;
    [[nodiscard]] constexpr bool ok() const { return fault == Fault::None; }
};

// The warning a fault of the input gives, with the input's path as caption;
// nullptr for the faults that have been told already or are told by nobody.
constexpr const char* WarningOf(Fault fault) {
    switch (fault) {
        case Fault::Unreadable:
        case Fault::OutputLimit:
        case Fault::RunOutputLimit: return messages::kFileUnreadable;
        case Fault::PaletteUnreadable: return messages::kPaletteUnreadable;
        case Fault::NotFound: return messages::kFileNotFound;
        case Fault::WrongVersion: return messages::kWrongVersion;
        case Fault::ImageDamaged: return messages::kImageDamaged;
        case Fault::ImageCutShort: return messages::kImageCutShort;
        case Fault::ImageBadRecord: return messages::kImageBadRecord;
        case Fault::ImageLoop: return messages::kImageLoop;
        case Fault::ImageTooDeep: return messages::kImageTooDeep;
        case Fault::ImageExtentOverflow: return messages::kImageExtentOverflow;
        case Fault::None:
        case Fault::WriteFailed:
        case Fault::DiskFull:
        case Fault::Stopped:
        case Fault::OutOfMemory: return nullptr;
    }
    return nullptr;
}

}  // namespace qar
