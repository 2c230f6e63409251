// The fighter job: the two sheets of one fighter, each decoded to its
// frames, and with Sheets set to its sprite atlas and map.
#include <array>
#include <cstdio>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "graphics/fighter_sheet.h"
#include "jobs/job_support.h"
#include "jobs/jobs.h"
#include "output/sprite_atlas.h"

namespace qar {
namespace {

// The sheet's atlas is named after its game file, Pnn.GRC of OBJ giving
// Pnn_A and of OBJ2 Pnn_B: that is its frames' prefix for every sheet but
// one, fighter 47's first, whose size gives its frames the names of fighter
// 25's (P19_A...) while its atlas keeps a name of its own (P2F_A).
void FormatAtlasStem(int fighter, std::uint16_t sheet, char (&stem)[8]) {
    std::snprintf(stem, sizeof stem, "P%02X_%c", static_cast<unsigned>(fighter), sheet == 0 ? 'A' : 'B');
}

// One sheet of the fighter job. Progress is reported only for a file that
// opened, after it opened. Fault::None, or the fault after its warning.
Fault ConvertSheet(ConversionContext& context, const char* format, int fighter, std::uint16_t index) {
    char path[kPathCapacity * 2];
    FormatGamePath(context, path, format, context.Settings.GameRoot, fighter);
    if (const Fault opened = OpenGameFile(context, path); opened != Fault::None) return opened;
    ReportProgress(context, index, 2);
    char stem[8];
    FormatAtlasStem(fighter, index, stem);
    const Fault fault = DecodeFighterSheet(context, stem);
    CloseInput(context);
    return fault;
}

// Tells what the sheet's decoder passed over without a fault: frames outside
// the sheet's data, or a sheet that gave no picture at all. A sheet without
// its palette group was not decoded, and its warning says so.
void NoteSheet(ConversionContext& context, const Scratch& scratch, Fault fault, std::uint32_t pictures) {
    if (fault == Fault::PaletteUnreadable) return;
    if (scratch.skippedEntries > 0) ShowNote(context, messages::kNoteFramesSkipped, context.Input.InputPath);
    if (pictures == 0 && fault == Fault::None) ShowNote(context, messages::kNoteNoPicture, context.Input.InputPath);
}

}  // namespace

// Limits of the sheet's file, before its decoder's own:
//   - a file larger than the RawBuffer, one that cannot be read, or a short
//     read (the sheet is not whole, so nothing is decoded): ReadWholeInput's
//     "ファイルが読めません." and its fault, as every picture job reads.
// The size of the file picks its row and so its name and palette group; a
// size of no row is converted as P35_B, with a note, as are frames skipped
// and a sheet that gave no picture.
// The atlas follows the frames of a sheet decoded to its end or to where it
// is cut short (each of them is written); a sheet without its palette group
// or whose frames could not be written gets none.
Fault DecodeFighterSheet(ConversionContext& context, const char* atlasStem) {
    const OrFault<std::span<std::uint8_t>> file = ReadWholeInput(context);
    if (!file.ok()) return file.fault;
    const int row = FindSheetRow(static_cast<std::int64_t>(file.value.size()));
    if (row == kUnknownSheetRow) ShowNote(context, messages::kNoteUnknownSheet, context.Input.InputPath);
    char prefix[6];
    FormatSheetPrefix(row, prefix);
    Scratch scratch = ScratchOf(context);
    std::uint32_t pictures = 0;
    const PictureSink emit = EmitUnder(context, prefix);
    const PictureSink frames = [&pictures, &emit](Picture& picture) {
        ++pictures;
        return emit(picture);
    };
    if (!context.Settings.Sheets) {
        const Fault fault = DecodeFighterSheetBytes(scratch, file.value, row, frames);
        NoteSheet(context, scratch, fault, pictures);
        return FinishDecode(context, scratch, fault);
    }

    std::array<std::uint8_t, kSheetGroupBytes> group{};
    const bool grouped = ConvertSheetPaletteGroup(row, context.Buffers.PaletteBank, group) == Fault::None;
    // With PNG frames the atlas's figures stand on a transparent ground too:
    // index 0 of each of its palettes, entries 0, 16, ..., 112.
    if (context.Settings.PictureFileFormat == PictureFormat::Png && !context.Settings.OpaqueSprites) {
        constexpr std::size_t kPaletteEntries = 16;
        for (std::size_t at = kAlphaByte; at < group.size(); at += kPaletteEntries * kPaletteEntryBytes) group[at] = 0;
    }
    SheetAtlas atlas;
    BeginSheetAtlas(atlas, group, kSheetGroupEntries);
    // The atlas takes each frame as the codec made it: the frame's own sink
    // may turn its nibbles around.
    const PictureSink collect = [&atlas, &frames](Picture& picture) {
        CollectAtlasFrame(atlas, picture);
        return frames(picture);
    };
    const Fault fault = DecodeFighterSheetBytes(scratch, file.value, row, collect);
    NoteSheet(context, scratch, fault, pictures);
    const Fault result = FinishDecode(context, scratch, fault);
    const bool framesWritten = fault == Fault::None || fault == Fault::Unreadable;
    if (!grouped || !framesWritten || atlas.frames.empty() || StopRequested(context)) return result;
    const Fault atlasFault = FinishSheetAtlas(context, atlas, atlasStem != nullptr ? atlasStem : prefix, prefix);
    return result != Fault::None ? result : atlasFault;
}

constexpr const char* kSheetPaths[] = {"%s\\DATA\\OBJ\\P%02X.GRC", "%s\\DATA\\OBJ2\\P%02X.GRC"};

void RunFighterJob(ConversionContext& context, int fighter) {
    // A missing OBJ sheet does not end the job; a missing OBJ2 sheet does, as the last step.
    ConvertSheet(context, kSheetPaths[0], fighter, 0);
    ConvertSheet(context, kSheetPaths[1], fighter, 1);
}

void ReadFighterAhead(ConversionContext& context, int fighter) {
    for (const char* format : kSheetPaths) {
        char path[kPathCapacity * 2];
        FormatGamePath(context, path, format, context.Settings.GameRoot, fighter);
        ReadAhead(context, path);
    }
}

}  // namespace qar
