#include "jobs/job_units.h"

#include <string>

#include "engine/file_access.h"
#include "jobs/jobs.h"
#include "jobs/sounds_job.h"
#include "jobs/voice_job.h"

namespace qar {
namespace {

JobPlan Units(std::size_t count) {
    return JobPlan{std::vector<UnitPlace>(count, UnitPlace::Worker), nullptr, {}};
}

// ---- A command that names no job: one unit that does nothing ----------------

JobPlan PlanNothing(ConversionContext&) {
    return Units(1);
}

UnitResult RunNothing(ConversionContext&, const JobPlan&, std::size_t, bool) {
    return {};
}

constexpr UnitJob kNothing{PlanNothing, RunNothing, nullptr};

// ---- A fighter: its two sheets are one unit ------------------------------------

JobPlan PlanFighter(ConversionContext&) {
    return Units(1);
}

UnitResult RunFighter(ConversionContext& context, const JobPlan&, std::size_t, bool) {
    RunFighterJob(context, FighterOf(context.Job.ConvertCommand));
    return {};
}

void FighterAhead(ConversionContext& context, JobCommand command, const JobPlan&, std::size_t) {
    ReadFighterAhead(context, FighterOf(command));
}

constexpr UnitJob kFighter{PlanFighter, RunFighter, FighterAhead};

// ---- The Gallery and Other jobs: one unit a catalogue file ---------------------

CatalogueJob CatalogueOf(JobCommand command) {
    return command == JobCommand::Gallery ? CatalogueJob::Gallery : CatalogueJob::Other;
}

JobPlan PlanCatalogue(ConversionContext& context) {
    return Units(static_cast<std::size_t>(CatalogueStepCount(CatalogueOf(context.Job.ConvertCommand))));
}

UnitResult RunCatalogue(ConversionContext& context, const JobPlan&, std::size_t unit, bool) {
    const CatalogueJob job = CatalogueOf(context.Job.ConvertCommand);
    const StepResult step = RunCatalogueStep(context, job, static_cast<int>(unit));
    // The Gallery job ends at its first missing file; the Other job passes
    // missing files over, and ends only when a stop made its open fail.
    if (step != StepResult::FileMissing) return {};
    return {job == CatalogueJob::Gallery || StopRequested(context), false};
}

void CatalogueAhead(ConversionContext& context, JobCommand command, const JobPlan&, std::size_t unit) {
    ReadCatalogueStepAhead(context, CatalogueOf(command), static_cast<int>(unit));
}

constexpr UnitJob kCatalogue{PlanCatalogue, RunCatalogue, CatalogueAhead};

// ---- The voice archive: its table, one unit an entry, the walk's end -----------

struct VoiceTable {
    std::string archive;  // the path the table was read from
    std::vector<VoiceEntryPlace> places;
};

// Unit 0 reads the table, units 1..N convert the entries, the last unit ends
// the walk with what the entries told (an entry cut short).
UnitResult ReadTable(ConversionContext& context, VoiceTable* table) {
    if (OpenVoiceArchive(context) != Fault::None) return {true, false};
    const OrFault<std::size_t> entries = ReadVoiceTable(context);
    if (!entries.ok() || entries.value == 0) return {true, false};
    if (table != nullptr) {
        table->archive = context.Input.InputPath;
        for (std::size_t entry = 0; entry < entries.value; ++entry)
            table->places.push_back(VoiceEntryAt(context, entry));
    }
    return {};
}

JobPlan PlanVoice(ConversionContext& context) {
    auto table = std::make_shared<VoiceTable>();
    JobPlan plan;
    plan.planned = ReadTable(context, table.get());
    CloseInput(context);
    plan.places.push_back(UnitPlace::Planned);
    plan.places.insert(plan.places.end(), table->places.size(), UnitPlace::Worker);
    if (!table->places.empty()) plan.places.push_back(UnitPlace::Release);
    plan.state = std::move(table);
    return plan;
}

// The archive is opened by each entry again; it was announced, and a failure
// warned about, when the table was read.
Fault OpenVoiceArchiveSilently(ConversionContext& context) {
    const Hooks hooks = context.hooks;
    context.hooks.InputOpened = nullptr;
    context.hooks.ShowWarning = nullptr;
    context.hooks.ShowNote = nullptr;
    const Fault result = OpenVoiceArchive(context);
    context.hooks = hooks;
    return result;
}

UnitResult RunVoice(ConversionContext& context, const JobPlan& plan, std::size_t unit, bool carried) {
    const auto& table = *static_cast<const VoiceTable*>(plan.state.get());
    if (unit == 0) return ReadTable(context, nullptr);
    const std::size_t entry = unit - 1;
    if (entry >= table.places.size()) {
        FinishVoiceWalk(context, carried, table.archive.c_str());
        return {};
    }
    if (OpenVoiceArchiveSilently(context) == Fault::Stopped) return {true, false};
    bool cutShort = false;
    const bool ends =
        ExtractVoiceEntry(context, entry, table.places.size(), table.places[entry], cutShort) != Fault::None;
    return {ends, cutShort};
}

void VoiceAhead(ConversionContext& context, JobCommand, const JobPlan& plan, std::size_t unit) {
    const auto& table = *static_cast<const VoiceTable*>(plan.state.get());
    if (unit >= 1 && unit - 1 < table.places.size()) ReadVoiceEntryAhead(context, table.places[unit - 1]);
}

constexpr UnitJob kVoice{PlanVoice, RunVoice, VoiceAhead};

}  // namespace

const UnitJob& UnitJobOf(JobCommand command) {
    if (IsFighter(command)) return kFighter;
    if (command == JobCommand::Gallery || command == JobCommand::Other) return kCatalogue;
    if (command == JobCommand::Voice) return kVoice;
    if (command == JobCommand::Sounds) return SoundsUnits();
    return kNothing;
}

void RunUnitsInOrder(ConversionContext& context, const UnitJob& job) {
    const JobPlan plan = job.Plan(context);
    CloseInput(context);
    bool ended = plan.planned.endsJob;
    bool carried = false;
    for (std::size_t unit = 0; unit < plan.places.size() && !ended && !StopRequested(context); ++unit) {
        if (plan.places[unit] == UnitPlace::Planned) continue;
        if (job.Ahead != nullptr && unit + 1 < plan.places.size()) {
            job.Ahead(context, context.Job.ConvertCommand, plan, unit + 1);
        }
        const UnitResult result = job.Run(context, plan, unit, plan.places[unit] == UnitPlace::Release && carried);
        CloseInput(context);
        ended = result.endsJob;
        carried = carried || result.carry;
    }
}

}  // namespace qar
