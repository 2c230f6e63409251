#include "jobs/sounds_job.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/adx_header.h"
#include "audio/afs_archive.h"
#include "engine/file_access.h"
#include "engine/game_walk.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "jobs/job_support.h"
#include "jobs/sound_names.h"
#include "jobs/voice_job.h"
#include "output/destination.h"
#include "platform/file.h"

namespace qar {
namespace {

// The voice archive is the voice job's own.
constexpr std::string_view kVoiceArchive = "DATA/ZDX/QAR98BGM.AFS";

// The scan reads the first bytes of every file. A stream's header reaches to
// its signature, which lies at most 0xFFFF + 4 bytes in; an archive's first
// 8 bytes tell its table's size, which is then read.
constexpr std::size_t kStreamMark = 0x80;
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kAdxProbeBytes = 4;
constexpr std::size_t kAdxFieldsEnd = 0x14;
constexpr std::size_t kHeaderAfterD = 4;
static_assert(kAfsProbeBytes >= kAdxProbeBytes);

// One unit: one entry of an archive, or one stream file taken as an archive
// of one entry.
struct SoundUnit {
    std::string file;    // the host path that OpenInput opens
    std::string folder;  // the output folder of its files
    std::string name;    // the name its sounds take
    std::string source;  // for a listing: "archive:entry", or empty for a stream file
    VoiceEntryPlace place;
    std::size_t entry = 0;
    std::size_t entries = 1;
    bool firstOfFile = true;
    // The last entry of an archive that the file's end cuts short: the
    // archive's warning follows it.
    bool archiveCutShort = false;
};

struct SoundsPlan {
    std::vector<SoundUnit> units;
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
               return upper(x) == upper(y);
           });
}

// A name that sanitising left empty is written as one placeholder.
constexpr char kPlaceholder = '_';
// With the flat layout, between an archive's stem and an entry's own name.
constexpr char kFlatSeparator = '_';
std::string OrPlaceholder(std::string name) {
    if (name.empty()) name.push_back(kPlaceholder);
    return name;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output folder of a game file's sounds: the job's folder, and with the
// tree layout the game file's folders (and an archive itself) below it, each
// name sanitised.
std::string FolderOf(const ConversionContext& context, const std::string& path, bool archive) {
    std::string folder = context.Job.OutputFolder;
    if (!context.Settings.TreeLayout) return folder;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        folder += OrPlaceholder(SanitisedName(path.substr(start, slash - start)));
        folder += platform::kSeparator;
        start = slash + 1;
    }
    if (archive) {
        folder += OrPlaceholder(SanitisedName(path.substr(start)));
        folder += platform::kSeparator;
    }
    return folder;
}

// Opens a game file for the scan: not announced (it may be no sound at all),
// but warned of.
Fault OpenQuietly(ConversionContext& context, const char* path, bool announce) {
    const Hooks hooks = context.hooks;
    if (!announce) context.hooks.InputOpened = nullptr;
    const Fault result = OpenGameFile(context, path);
    context.hooks = hooks;
    return result;
}

// Reads `length` bytes from the start of the open file into the RawBuffer:
// Fault::None, or silently the fault of the seek or the read,
// Fault::Unreadable when fewer arrived.
Fault ReadHead(ConversionContext& context, std::size_t length) {
    if (const Fault seek = SeekInput(context, 0); seek != Fault::None) return seek;
    const OrFault<std::size_t> got = ReadInput(context, context.Buffers.RawBuffer.first(length));
    if (!got.ok()) return got.fault;
    return got.value == length ? Fault::None : Fault::Unreadable;
}

// An archive of the scan: its entries as units, named from its name
// directory when that holds.
void PlanArchive(ConversionContext& context, const GameFile& file, const std::string& host, std::size_t entries,
                 SoundsPlan& plan) {
    if (AfsTableBytes(entries) > file.size) return;  // a table that does not fit: no archive
    if (entries > kMaxArchiveEntries || AfsTableBytes(entries) > context.Buffers.RawBuffer.size()) {
        ReportFault(context, Fault::Unreadable);
        return;
    }
    if (ReadHead(context, static_cast<std::size_t>(AfsTableBytes(entries))) != Fault::None) {
        ReportFault(context, Fault::Unreadable);
        return;
    }
    const AfsTable table = ReadAfsTable(context.Buffers.RawBuffer, entries);
    std::vector<std::string> names;
    AfsNames found = PlaceOfNames(table, file.size);
    if (found == AfsNames::Valid) {
        const std::size_t bytes = entries * kAfsNameRecordSize;
        const OrFault<std::size_t> got = SeekInput(context, table.names.offset) == Fault::None
                                             ? ReadInput(context, context.Buffers.RawBuffer.first(bytes))
                                             : OrFault<std::size_t>{0, Fault::Unreadable};
        const bool read = got.ok() && got.value == bytes;
        found = read ? ReadAfsNames(table, context.Buffers.RawBuffer.first(bytes), names) : AfsNames::Ignored;
    }
    if (found == AfsNames::Ignored) ShowNote(context, messages::kNoteNamesIgnored, context.Input.InputPath);

    const std::string stem = OrPlaceholder(SanitisedName(StemOf(FileNameOf(file.path))));
    const std::string folder = FolderOf(context, file.path, true);
    bool cutShort = false;
    for (std::size_t i = 0; i < entries; ++i) {
        const VoiceEntryPlace place = table.places[i];
        cutShort = cutShort || std::uint64_t{place.offset} + place.size > file.size;
        SoundUnit unit;
        unit.file = host;
        unit.folder = folder;
        const std::string own = names.empty() ? std::string() : SanitisedPart(StemOf(names[i]));
        if (own.empty()) {
            char number[24];
            std::snprintf(number, sizeof number, "_%03zu", i);
            unit.name = stem + number;
        } else {
            unit.name = context.Settings.TreeLayout ? SanitisedName(own) : stem + kFlatSeparator;
            if (!context.Settings.TreeLayout) unit.name += own;
        }
        unit.source = file.path + ":" + std::to_string(i);
        unit.place = place;
        unit.entry = i;
        unit.entries = entries;
        unit.firstOfFile = i == 0;
        plan.units.push_back(std::move(unit));
    }
    if (cutShort && !plan.units.empty()) plan.units.back().archiveCutShort = true;
}

// A stream file of the scan: one unit, whatever its header says of it (a
// stream of a kind not decoded is told when its unit comes).
void PlanStream(ConversionContext& context, const GameFile& file, const std::string& host, SoundsPlan& plan) {
    const auto d = ReadBe16(context.Buffers.RawBuffer.first(kAdxProbeBytes), kSignatureOffsetField).value_or(0);
    const auto length = static_cast<std::size_t>(
        std::min<std::uint64_t>(file.size, std::max<std::size_t>(kAdxFieldsEnd, d + kHeaderAfterD)));
    if (ReadHead(context, length) != Fault::None) return;
    if (ReadAdxHeader(context.Buffers.RawBuffer.first(length), 0).verdict == AdxVerdict::NotAStream) return;
    if (file.size > std::numeric_limits<std::uint32_t>::max()) {
        ReportFault(context, Fault::Unreadable);
        return;
    }
    SoundUnit unit;
    unit.file = host;
    unit.folder = FolderOf(context, file.path, false);
    unit.name = OrPlaceholder(SanitisedName(StemOf(FileNameOf(file.path))));
    unit.place = VoiceEntryPlace{0, static_cast<std::uint32_t>(file.size)};
    plan.units.push_back(std::move(unit));
}

void ScanFile(ConversionContext& context, const GameFile& file, SoundsPlan& plan) {
    if (SameIgnoringCase(file.path, kVoiceArchive) || file.size < kAdxProbeBytes) return;
    std::string host;
    if (GameFilePath(context, file.path, host) != Fault::None ||
        OpenQuietly(context, host.c_str(), false) != Fault::None) {
        return;
    }
    const std::size_t probe = file.size < kAfsProbeBytes ? kAdxProbeBytes : kAfsProbeBytes;
    std::size_t entries = 0;
    if (ReadHead(context, probe) == Fault::None) {
        if (IsAfsArchive(context.Buffers.RawBuffer.first(probe), entries)) {
            PlanArchive(context, file, host, entries, plan);
        } else if (context.Buffers.RawBuffer[0] == kStreamMark) {
            PlanStream(context, file, host, plan);
        }
    }
    CloseInput(context);
}

// Files are written into their folders, which the tree layout makes here,
// before any worker writes into them.
void MakeFolders(ConversionContext& context, const SoundsPlan& plan) {
    if (!context.Settings.TreeLayout || !DestinationOf(context).writesFiles) return;
    // Not ahead of the files before them, which a full disk may stop.
    SettleOutput(context);
    if (StopRequested(context)) return;
    std::string made;
    for (const SoundUnit& unit : plan.units) {
        if (unit.folder == made) continue;
        platform::MakeDirectories(unit.folder.c_str());
        made = unit.folder;
    }
}

JobPlan PlanSounds(ConversionContext& context) {
    auto sounds = std::make_shared<SoundsPlan>();
    for (const GameFile& file : WalkGameFiles(context)) {
        if (StopRequested(context)) break;
        ScanFile(context, file, *sounds);
    }
    MakeFolders(context, *sounds);
    JobPlan plan;
    plan.places.assign(sounds->units.size() + 1, UnitPlace::Worker);
    plan.places.front() = UnitPlace::Planned;
    plan.planned.endsJob = StopRequested(context);
    plan.state = std::move(sounds);
    return plan;
}

UnitResult RunSound(ConversionContext& context, const JobPlan& plan, std::size_t unit, bool) {
    if (unit == 0) return {};  // the scan, done by the plan
    const SoundUnit& sound = static_cast<const SoundsPlan*>(plan.state.get())->units[unit - 1];
    // The file was warned of when the scan opened it.
    const Hooks hooks = context.hooks;
    if (!sound.firstOfFile) context.hooks.InputOpened = nullptr;
    context.hooks.ShowWarning = nullptr;
    const int opened = OpenInput(context, sound.file.c_str());
    context.hooks = hooks;
    if (opened != 0) return {StopRequested(context), false};

    char jobFolder[kPathCapacity];
    std::snprintf(jobFolder, sizeof jobFolder, "%s", context.Job.OutputFolder);
    std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s", sound.folder.c_str());
    bool cutShort = false;
    ExtractSoundEntry(context, sound.entry, sound.entries, sound.place, sound.name.c_str(),
                      sound.source.empty() ? nullptr : sound.source.c_str(), cutShort);
    // The streams that arrived whole have been written; the loss is told once.
    if (sound.archiveCutShort && !StopRequested(context)) {
        ShowWarning(context, messages::kFileUnreadable, context.Input.InputPath);
    }
    std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s", jobFolder);
    CloseInput(context);
    // One stream that could not be written ends no other file's sounds.
    return {StopRequested(context), false};
}

constexpr UnitJob kSounds{PlanSounds, RunSound, nullptr};

}  // namespace

const UnitJob& SoundsUnits() {
    return kSounds;
}

}  // namespace qar
