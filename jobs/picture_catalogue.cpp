// The catalogue of the Gallery and Other jobs: exactly which game files are
// converted, in which order, with which decoder and under which output prefix.
#include <cstdint>
#include <cstdio>
#include <span>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "graphics/block_picture.h"
#include "graphics/image_bank.h"
#include "jobs/job_support.h"
#include "jobs/jobs.h"

namespace qar {
namespace {

using Decoder = PictureCodec;

// The codecs of true-colour pictures read their file as it is.
Fault DecodeGalleryPicture(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    return DecodeGalleryPictureBytes(scratch, file, sink);
}

Fault DecodeScreenPicture(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    return DecodeScreenPictureBytes(scratch, file, sink);
}

// How a row's path format takes its numbers, from n = j + pathShift (j being
// the local step number within the group).
enum class PathNumbers {
    None,         // the format names one file
    Number,       // n
    BgumSetPart,  // n div 3 + 10, n mod 3 + 1: decimal set and part
    VicSetFile,   // n div 8, n mod 8: character set and file within the set
    MenuName,     // the n-th name of the MENU list
};

// One row of a job's table: the steps j = firstStep .. lastStep of a group
// whose progress indices start at groupIndex (step j has index groupIndex + j).
// The prefix format always takes j.
struct CatalogueRow {
    int groupIndex;
    int firstStep;
    int lastStep;
    const char* pathFormat;
    PathNumbers pathNumbers;
    int pathShift;
    const char* prefixFormat;
    Decoder decoder;
};

constexpr const char* kMenuNames[] = {
    "BATTLE",  "CHAL",    "COMMAND", "CONTINUE", "END",      "GAL_DC", "GAL_DEMO", "GAL_IN", "GAL_M", "GAL_PS",
    "GAL_PS2", "GRAPHIC", "HOWTO",   "HOWTOA",   "HOWTOE",   "HOWTOU", "KEY",      "KEY2",   "MAIN",  "MEMORY",
    "OPTION",  "ORANK",   "OSEL",    "OVER",     "PRACTICE", "PSEL",   "RAND",     "RAND2",  "RAND3", "RAND4",
    "RANK",    "RANKA",   "RANKC",   "RANKE",    "RANKS",    "RANKSY", "SOUND",    "STAGE",  "VIC",
};
constexpr int kMenuNameCount = static_cast<int>(std::size(kMenuNames));
static_assert(kMenuNameCount == 39);

// BGUM files are numbered set_part: sets 10-19 with parts 01-03 in decimal.
constexpr int kBgumPartsPerSet = 3;
constexpr int kBgumFirstSet = 10;
constexpr int kBgumFirstPart = 1;
// VIC character files come in sets of 8.
constexpr int kVicFilesPerSet = 8;
constexpr int kVicBackFiles = 19;

constexpr std::uint16_t kGalleryTotal = 177;
constexpr CatalogueRow kGallerySteps[] = {
    {0, 0, 66, "%s\\DATA\\GALLERY\\ART0_0\\%02X.GRC", PathNumbers::Number, 0, "GA%03d_", DecodeGalleryPicture},
    {0, 67, 146, "%s\\DATA\\GALLERY\\ART1_0\\%02X.GRC", PathNumbers::Number, -67, "GA%03d_", DecodeGalleryPicture},
    {0, 147, 176, "%s\\DATA\\GALLERY\\ART2_0\\%02X.GRC", PathNumbers::Number, -147, "GA%03d_", DecodeGalleryPicture},
};

constexpr std::uint16_t kOtherTotal = 778;
constexpr CatalogueRow kOtherSteps[] = {
    // BGUM: decimal set and part for steps 0-29; steps 30 and 31 put j + 3 in
    // hexadecimal, which names 21_01 and 22_01 (there is no 20_01 step).
    {0, 0, 29, "%s\\DATA\\BGUM\\%02d_%02d.GRC", PathNumbers::BgumSetPart, 0, "BGUN%02d_",
     DecodeCompressedImageBankBytes},
    {0, 30, 31, "%s\\DATA\\BGUM\\%02X_01.GRC", PathNumbers::Number, 3, "BGUN%02d_", DecodeCompressedImageBankBytes},
    {32, 0, 38, "%s\\DATA\\MENU\\%s.BIN", PathNumbers::MenuName, 0, "MENU%02d_", DecodeImageBankBytes},
    {71, 0, 5, "%s\\DATA\\LOGO\\LOGO%02d.DAT", PathNumbers::Number, 0, "LOGO%02d_", DecodeScreenPicture},
    // MIDDLE, NEXT and VIC: hexadecimal file numbers, decimal prefixes.
    {77, 0, 63, "%s\\DATA\\MIDDLE\\CHAR%02X.BIN", PathNumbers::Number, 0, "MID%02d_", DecodeImageBankBytes},
    {77, 64, 64, "%s\\DATA\\MIDDLE\\MIDDLE.BIN", PathNumbers::None, 0, "MID%02d_", DecodeImageBankBytes},
    // CLEAR.BIN is a bank; MIS01-MIS30 are single 16-colour pictures.
    {142, 0, 0, "%s\\DATA\\MISSION\\CLEAR.BIN", PathNumbers::None, 0, "MIS%02d_", DecodeImageBankBytes},
    {142, 1, 30, "%s\\DATA\\MISSION\\MIS%02d.BIN", PathNumbers::Number, 0, "MIS%02d_", DecodeMissionPictureBytes},
    {173, 0, 63, "%s\\DATA\\NEXT\\NEXT%02X.BIN", PathNumbers::Number, 0, "NEXT%02d_", DecodeImageBankBytes},
    {173, 64, 64, "%s\\DATA\\NEXT\\NEXT.BIN", PathNumbers::None, 0, "NEXT%02d_", DecodeImageBankBytes},
    {238, 0, 8, "%s\\DATA\\SECRET\\NEW%02d.DAT", PathNumbers::Number, 0, "NEW%02d_", DecodeScreenPicture},
    // VIC: 19 BACK files, then 64 sets of 8 character files; the prefix runs
    // on from the BACK files (CHAR0000 is VIC019_).
    {247, 0, 18, "%s\\DATA\\VIC\\BACK%02X.BIN", PathNumbers::Number, 0, "VIC%03d_", DecodeImageBankBytes},
    {247, 19, 530, "%s\\DATA\\VIC\\CHAR%02X%02X.BIN", PathNumbers::VicSetFile, -kVicBackFiles, "VIC%03d_",
     DecodeImageBankBytes},
};

// The rows of a job follow one another without a gap and end at its total.
constexpr bool StepsAreContiguous(std::span<const CatalogueRow> rows, int total) {
    int next = 0;
    for (const CatalogueRow& row : rows) {
        if (row.groupIndex + row.firstStep != next || row.lastStep < row.firstStep) return false;
        next = row.groupIndex + row.lastStep + 1;
    }
    return next == total;
}
static_assert(StepsAreContiguous(kGallerySteps, kGalleryTotal));
static_assert(StepsAreContiguous(kOtherSteps, kOtherTotal));
static_assert(kOtherSteps[2].lastStep + 1 == kMenuNameCount);

// Names are built in areas of twice the path limit so that an over-long path
// reaches OpenInput whole enough for its warning, which refuses it.
constexpr std::size_t kStepPathCapacity = kPathCapacity * 2;
// "BGUN", "MENU", "NEXT", "VIC" and the like with up to three digits and '_'.
constexpr std::size_t kPrefixCapacity = 16;

void FormatStepPath(ConversionContext& context, std::span<char> path, const CatalogueRow& row, int step) {
    const int n = step + row.pathShift;
    switch (row.pathNumbers) {
        case PathNumbers::None: FormatGamePath(context, path, row.pathFormat, context.Settings.GameRoot); break;
        case PathNumbers::Number: FormatGamePath(context, path, row.pathFormat, context.Settings.GameRoot, n); break;
        case PathNumbers::BgumSetPart:
            FormatGamePath(context, path, row.pathFormat, context.Settings.GameRoot,
                           n / kBgumPartsPerSet + kBgumFirstSet, n % kBgumPartsPerSet + kBgumFirstPart);
            break;
        case PathNumbers::VicSetFile:
            FormatGamePath(context, path, row.pathFormat, context.Settings.GameRoot, n / kVicFilesPerSet,
                           n % kVicFilesPerSet);
            break;
        case PathNumbers::MenuName:
            FormatGamePath(context, path, row.pathFormat, context.Settings.GameRoot, kMenuNames[n]);
            break;
    }
}

std::span<const CatalogueRow> RowsOf(CatalogueJob job) {
    return job == CatalogueJob::Gallery ? std::span<const CatalogueRow>(kGallerySteps)
                                        : std::span<const CatalogueRow>(kOtherSteps);
}

std::uint16_t TotalOf(CatalogueJob job) {
    return job == CatalogueJob::Gallery ? kGalleryTotal : kOtherTotal;
}

}  // namespace

int CatalogueStepCount(CatalogueJob job) {
    return TotalOf(job);
}

// One step per file: progress first (so a missing file also advances the
// display), then open, decode, close. Decoder results are not looked at.
StepResult RunCatalogueStep(ConversionContext& context, CatalogueJob job, int index) {
    const std::uint16_t total = TotalOf(job);
    if (index < 0 || index >= total) return StepResult::FileMissing;
    for (const CatalogueRow& row : RowsOf(job)) {
        const int step = index - row.groupIndex;
        if (step < row.firstStep || step > row.lastStep) continue;
        ReportProgress(context, static_cast<std::uint16_t>(index), total);
        char path[kStepPathCapacity];
        FormatStepPath(context, path, row, step);
        if (OpenInput(context, path) != 0) return StepResult::FileMissing;
        char prefix[kPrefixCapacity];
        std::snprintf(prefix, sizeof prefix, row.prefixFormat, step);
        DecodeInput(context, prefix, row.decoder);
        CloseInput(context);
        return StepResult::Converted;
    }
    return StepResult::FileMissing;  // unreachable: the rows cover every index (StepsAreContiguous)
}

void ReadCatalogueStepAhead(ConversionContext& context, CatalogueJob job, int index) {
    for (const CatalogueRow& row : RowsOf(job)) {
        const int step = index - row.groupIndex;
        if (step < row.firstStep || step > row.lastStep) continue;
        char path[kStepPathCapacity];
        FormatStepPath(context, path, row, step);
        ReadAhead(context, path);
        return;
    }
}

void RunGalleryJob(ConversionContext& context) {
    // The first missing file ends the job.
    for (int index = 0; index < kGalleryTotal; ++index) {
        if (RunCatalogueStep(context, CatalogueJob::Gallery, index) == StepResult::FileMissing) return;
    }
}

void RunOtherJob(ConversionContext& context) {
    // A missing file is passed over; a stop makes every open fail, and the
    // job returns rather than run out.
    for (int index = 0; index < kOtherTotal; ++index) {
        if (RunCatalogueStep(context, CatalogueJob::Other, index) == StepResult::FileMissing &&
            StopRequested(context)) {
            return;
        }
    }
}

}  // namespace qar
