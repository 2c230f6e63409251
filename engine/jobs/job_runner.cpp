#include <cstdio>

#include "engine/file_access.h"
#include "engine/jobs/job_support.h"
#include "engine/jobs/jobs.h"
#include "graphics/fighter_sheet.h"

namespace qar {
namespace {

// One sheet of the fighter job. Progress is reported only for a file that
// opened, after it opened. False when the file could not be opened.
bool ConvertSheet(ConversionContext& context, const char* format, int fighter, std::uint16_t index) {
    char path[kPathCapacity * 2];
    FormatGamePath(context, path, format, context.GameRoot, fighter);
    if (OpenInput(context, path) != 0) return false;
    ReportProgress(context, index, 2);
    DecodeFighterSheet(context);
    CloseInput(context);
    return true;
}

}  // namespace

// Limits of the sheet's file, before its decoder's own:
//   - a file larger than the RawBuffer, or one that cannot be read: -1 after
//     ReadWholeInput's "ファイルが読めません.";
//   - a short read (fewer bytes than the file's size arrived): the sheet is
//     not whole, so nothing is decoded; "ファイルが読めません.".
// The size of the file picks its row and so its name and palette group.
int DecodeFighterSheet(ConversionContext& context) {
    const std::int64_t fileSize = InputSize(context);
    const int row = FindSheetRow(fileSize);
    const WholeFile file = ReadWholeInput(context);
    if (!file.ok) return -1;
    if (static_cast<std::int64_t>(file.bytes.size()) != fileSize) return ReportFault(context, Fault::Unreadable);
    char prefix[6];
    FormatSheetPrefix(row, prefix);
    Scratch scratch = ScratchOf(context);
    const Fault fault = DecodeFighterSheetBytes(scratch, file.bytes, row, EmitUnder(context, prefix));
    return FinishDecode(context, scratch, fault);
}

void RunFighterJob(ConversionContext& context, int fighter) {
    // A missing OBJ sheet does not end the job; a missing OBJ2 sheet does, as the last step.
    ConvertSheet(context, "%s\\DATA\\OBJ\\P%02X.GRC", fighter, 0);
    ConvertSheet(context, "%s\\DATA\\OBJ2\\P%02X.GRC", fighter, 1);
}

void RunConversion(ConversionContext& context) {
    context.DiskFull = false;
    const int command = context.ConvertCommand;
    if (command >= 0 && command < kFighterCount) {
        RunFighterJob(context, command);
    } else if (command == kGalleryCommand) {
        RunGalleryJob(context);
    } else if (command == kOtherCommand) {
        RunOtherJob(context);
    } else if (command == kVoiceCommand) {
        RunVoiceJob(context);
    }
    CloseInput(context);
}

}  // namespace qar
