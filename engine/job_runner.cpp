#include <cstdio>

#include "audio/voice_archive.h"
#include "engine/file_access.h"
#include "engine/jobs.h"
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

void RunFighterJob(ConversionContext& context, int fighter) {
    // A missing OBJ sheet does not end the job; a missing OBJ2 sheet does, as the last step.
    ConvertSheet(context, "%s\\DATA\\OBJ\\P%02X.GRC", fighter, 0);
    ConvertSheet(context, "%s\\DATA\\OBJ2\\P%02X.GRC", fighter, 1);
}

int OpenVoiceArchive(ConversionContext& context) {
    char path[kPathCapacity * 2];
    FormatGamePath(context, path, "%s\\DATA\\ZDX\\QAR98BGM.AFS", context.GameRoot);
    return OpenInput(context, path);
}

void RunVoiceJob(ConversionContext& context) {
    if (OpenVoiceArchive(context) != 0) return;
    ExtractVoiceArchive(context);
    CloseInput(context);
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
