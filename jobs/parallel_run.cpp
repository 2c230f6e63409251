#include "jobs/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "jobs/job_units.h"
#include "jobs/jobs.h"
#include "jobs/output_names.h"
#include "jobs/write_behind.h"
#include "output/destination.h"
#include "platform/file.h"
#include "platform/path.h"

namespace qar {
namespace {

void TellJobBegins(const RunObserver& observer, std::size_t job) {
    if (observer.JobBegins != nullptr) observer.JobBegins(observer.user, job);
}

void TellJobEnds(const RunObserver& observer, std::size_t job) {
    if (observer.JobEnds != nullptr) observer.JobEnds(observer.user, job);
}

void TellUnitsDone(const RunObserver& observer, std::size_t done, std::size_t known) {
    if (observer.UnitsDone != nullptr) observer.UnitsDone(observer.user, done, known);
}

// One unit of the run: unit `index` of job `job`.
struct Unit {
    std::size_t job = 0;
    std::size_t index = 0;
    UnitPlace place = UnitPlace::Worker;
};

// One hook call of a unit, or one file it wrote, held without a name.
enum class EventKind {
    Progress,
    Refresh,
    Warning,
    Note,
    Opened,
    Output,
    Written,
    Skipped,
    ListedPicture,
    ListedSound,
    ListedFile
};
struct Event {
    EventKind kind = EventKind::Progress;
    std::uint16_t index = 0;
    std::uint16_t total = 0;
    const char* text = nullptr;    // Warning, Note: one of the fixed messages
    std::string path{};            // Warning, Note: caption; Opened: the path; else the output file's name
    std::uint64_t bytes = 0;       // Written: the file's size
    platform::UnnamedFile file{};  // Output: the file, whole, waiting for its name
    std::string source{};          // Listed*: the game file
    ListedPicture picture{};       // ListedPicture, its texts in `path` and `source`
    ListedSound sound{};           // ListedSound, likewise
    ListedFile listedFile{};       // ListedFile, likewise
};

struct UnitLog {
    std::vector<Event> events;
    UnitResult result;
    bool stopped = false;
    bool usedEarlierContent = false;
    // The system refused the unit something no later attempt of a worker
    // would get (room on the disk, a file, a descriptor): the unit is
    // converted again in one-worker order, where the refusal is told as a
    // single context tells it.
    bool environmentFault = false;
    // What the unit added to the output of the run, counted in one-worker
    // order when it is released.
    std::uint32_t runFiles = 0;
    std::uint64_t runBytes = 0;
    // Its files that wait under hidden names.
    std::size_t hiddenFiles = 0;
};

struct Plan {
    std::span<const RunJob> jobs;
    std::vector<JobPlan> jobPlans;  // one per job
    std::vector<Unit> units;
};

const UnitJob& JobOf(const RunJob& job) {
    return job.units != nullptr ? *job.units : UnitJobOf(job.command);
}

// Converts one unit on `context` as the job's own loop would at that point;
// `carried` is what the job's units released before it carried.
UnitResult RunUnit(ConversionContext& context, const Plan& plan, const Unit& unit, bool carried = false) {
    const RunJob& job = plan.jobs[unit.job];
    std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s", job.outputFolder.c_str());
    context.Job.ConvertCommand = job.command;
    const UnitResult result = JobOf(job).Run(context, plan.jobPlans[unit.job], unit.index, carried);
    CloseInput(context);
    return result;
}

// ---- What the workers share ------------------------------------------------

struct Worker;

struct Shared {
    Plan plan;
    std::vector<UnitLog> logs;
    // Files written whole and waiting for their names hold a descriptor
    // each; past this many they are parked under hidden names instead.
    std::size_t heldBudget = 0;
    std::atomic<std::size_t> held{0};
    OutputNames names;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by `mutex`:
    std::size_t next = 0;              // the next unit to hand out
    std::size_t limit = 0;             // units from here on are not handed out
    std::vector<std::size_t> jobLast;  // per job: its units after this one are not handed out
    std::vector<char> finished;        // per unit: its log is complete, or it was passed over
    std::vector<Worker*> workers;
    // Files waiting under hidden names (where the file system has no files
    // without a name, or where they were parked): a killed run leaves them
    // behind, so past kHiddenAhead a worker waits with its next one until
    // the release comes to its unit.
    std::size_t hiddenHeld = 0;
    std::size_t releasing = 0;  // the unit the release waits for
};

// Few enough files under hidden names that a killed run leaves little,
// enough that workers keep busy on a slow file system.
constexpr std::size_t kHiddenAhead = 32;

struct Worker {
    Shared* shared = nullptr;
    std::unique_ptr<ConversionContext> context;
    UnitLog* log = nullptr;
    std::size_t unit = 0;  // guarded by Shared::mutex while running
    bool running = false;  // guarded by Shared::mutex
    std::thread thread;
    Listing listing;  // a listing run's listener: into the log of the current unit
};

// ---- A worker's hooks: everything goes into the log of its current unit ----

UnitLog& LogOf(void* user) {
    return *static_cast<Worker*>(user)->log;
}

void Record(void* user, Event event) {
    LogOf(user).events.push_back(std::move(event));
}

void RecordProgress(void* user, std::uint16_t index, std::uint16_t total) {
    Record(user, {.kind = EventKind::Progress, .index = index, .total = total});
}

void RecordRefresh(void* user) {
    Record(user, {.kind = EventKind::Refresh});
}

void RecordWarning(void* user, const char* text, const char* caption) {
    Record(user, {.kind = EventKind::Warning, .text = text, .path = caption});
}

void RecordNote(void* user, const char* text, const char* caption) {
    Record(user, {.kind = EventKind::Note, .text = text, .path = caption});
}

void RecordOpened(void* user, const char* path) {
    Record(user, {.kind = EventKind::Opened, .path = path});
}

void RecordWritten(void* user, const char* path, std::uint64_t bytes) {
    Record(user, {.kind = EventKind::Written, .path = path, .bytes = bytes});
}

void RecordSkipped(void* user) {
    Record(user, {.kind = EventKind::Skipped});
}

// A worker's file has no name until its unit is released: the file is made
// without a name in the folder of `path`, and it is kept whole, still without
// a name, when the writer finishes it; a name that may not be replaced is
// refused when the file is named. A refusal of the system (no room, no
// descriptor) sends the unit to be converted again in order; a name the
// system refuses (its folder a file, a name too long) does not.
platform::UnnamedFile CreatePrivately(void* user, const char* path) {
    Worker& worker = *static_cast<Worker*>(user);
    platform::UnnamedFile file = platform::CreateUnnamed(path);
    if (file.handle == platform::kNoFile && platform::CheckOutputName(path) != platform::NameCheck::Refused)
        worker.log->environmentFault = true;
    return file;
}

// How often a worker that waits for the release looks at its stop flag.
constexpr std::chrono::milliseconds kWaitPoll{20};

// Counts a file the worker holds under a hidden name; past kHiddenAhead the
// worker waits until the release comes to its unit (whose files the release
// takes next, so it never waits on a worker that waits) or a stop.
void WaitForTheRelease(Shared& shared, Worker& worker) {
    std::unique_lock lock(shared.mutex);
    ++shared.hiddenHeld;
    while (shared.hiddenHeld > kHiddenAhead && shared.releasing != worker.unit && !StopRequested(*worker.context)) {
        shared.changed.wait_for(lock, kWaitPoll);
    }
}

// Takes the files of `log` out of those that wait under hidden names (they
// have been renamed into place or removed).
void ForgetHidden(Shared& shared, UnitLog& log) {
    if (log.hiddenFiles == 0) return;
    const std::lock_guard lock(shared.mutex);
    shared.hiddenHeld -= std::min(shared.hiddenHeld, log.hiddenFiles);
    log.hiddenFiles = 0;
    shared.changed.notify_all();
}

bool KeepPrivately(void* user, platform::UnnamedFile& file, const char* path) {
    Worker& worker = *static_cast<Worker*>(user);
    Shared& shared = *worker.shared;
    // A name that may not be replaced (a folder, a pipe, a read-only file)
    // fails the file here, as naming it would fail it on one worker: the
    // unit then stops where one worker stops, rather than writing on.
    // Only a name that something may stand under is looked at (OutputNames):
    // the run's own files never refuse one.
    if (shared.names.MayStand(path) && platform::DiscardIfRefused(file, path)) return false;
    // Under many waiting files a file takes a hidden name and gives its
    // descriptor back; a file that can neither be kept nor parked is one
    // the system refused.
    if (shared.held.fetch_add(1) >= shared.heldBudget && !platform::ParkUnnamed(file, path)) {
        shared.held.fetch_sub(1);
        worker.log->environmentFault = true;
        platform::DiscardUnnamed(file);
        return false;
    }
    if (!file.hiddenName.empty()) {
        ++worker.log->hiddenFiles;
        WaitForTheRelease(shared, worker);
    }
    Event event;
    event.kind = EventKind::Output;
    event.path = path;
    event.file = std::move(file);
    file = platform::UnnamedFile{};
    worker.log->events.push_back(std::move(event));
    return true;
}

// A listing's record kept in `slot` of the event, its texts in the event's
// own strings (the record's pointers live only for the call).
template <typename Record>
void RecordListed(void* user, EventKind kind, Record Event::*slot, const Record& record) {
    Event event;
    event.kind = kind;
    event.path = record.path;
    event.source = record.source;
    event.*slot = record;
    (event.*slot).path = nullptr;
    (event.*slot).source = nullptr;
    LogOf(user).events.push_back(std::move(event));
}

void RecordListedPicture(void* user, const ListedPicture& picture) {
    RecordListed(user, EventKind::ListedPicture, &Event::picture, picture);
}

void RecordListedSound(void* user, const ListedSound& sound) {
    RecordListed(user, EventKind::ListedSound, &Event::sound, sound);
}

void RecordListedFile(void* user, const ListedFile& file) {
    RecordListed(user, EventKind::ListedFile, &Event::listedFile, file);
}

void InstallRecordingHooks(Worker& worker) {
    Hooks& hooks = worker.context->hooks;
    hooks.ReportProgress = RecordProgress;
    hooks.RefreshPreview = RecordRefresh;
    hooks.ShowWarning = RecordWarning;
    hooks.ShowNote = RecordNote;
    hooks.InputOpened = RecordOpened;
    hooks.OutputWritten = RecordWritten;
    hooks.OutputSkipped = RecordSkipped;
    hooks.CreateOutputFile = CreatePrivately;
    hooks.KeepOutputFile = KeepPrivately;
    hooks.user = &worker;
}

// ---- Handing out units -------------------------------------------------------

constexpr std::size_t kNoUnit = static_cast<std::size_t>(-1);
// How often the releasing thread looks at the run's own stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

// The units a worker reads ahead as it takes `unit`: the one that comes two
// rounds of the workers later, and in the first round also the one a round
// later, which no earlier unit reads ahead. One round was often too little
// for a cold disk: with two workers it is two units. kNoUnit for none.
struct UnitsAhead {
    std::size_t next = kNoUnit;
    std::size_t later = kNoUnit;
};

UnitsAhead UnitAhead(const Shared& shared, std::size_t unit) {
    const auto worth = [&shared](std::size_t ahead) {
        if (ahead >= shared.limit || shared.finished[ahead] != 0) return kNoUnit;
        if (ahead > shared.jobLast[shared.plan.units[ahead].job]) return kNoUnit;
        return shared.plan.units[ahead].place == UnitPlace::Worker ? ahead : kNoUnit;
    };
    const std::size_t round = shared.workers.size();
    return {unit < round ? worth(unit + round) : kNoUnit, worth(unit + 2 * round)};
}

void ReadUnitAhead(const Shared& shared, ConversionContext& context, UnitsAhead units) {
    for (const std::size_t unit : {units.next, units.later}) {
        if (unit == kNoUnit) continue;
        const Unit& ahead = shared.plan.units[unit];
        const RunJob& job = shared.plan.jobs[ahead.job];
        const UnitJob& jobUnits = JobOf(job);
        if (jobUnits.Ahead != nullptr)
            jobUnits.Ahead(context, job.command, shared.plan.jobPlans[ahead.job], ahead.index);
    }
}

std::size_t TakeUnit(Shared& shared, Worker& worker, UnitsAhead& ahead) {
    const std::lock_guard lock(shared.mutex);
    while (shared.next < shared.limit) {
        const std::size_t unit = shared.next++;
        if (shared.finished[unit] != 0) continue;  // converted while planning, or at its release
        if (unit > shared.jobLast[shared.plan.units[unit].job]) {
            shared.finished[unit] = 1;  // passed over: its job has ended
            shared.changed.notify_all();
            continue;
        }
        worker.unit = unit;
        worker.running = true;
        ahead = UnitAhead(shared, unit);
        return unit;
    }
    return kNoUnit;
}

// Units at `from` and after are not handed out any more; those that workers
// are converting are stopped, since they will be dropped.
void LimitUnits(Shared& shared, std::size_t from) {
    shared.limit = std::min(shared.limit, from);
    for (Worker* worker : shared.workers) {
        if (worker->running && worker->unit >= from) worker->context->Control.StopRequested.store(true);
    }
}

void FinishUnit(Shared& shared, Worker& worker, std::size_t unit) {
    const std::lock_guard lock(shared.mutex);
    const UnitLog& log = shared.logs[unit];
    worker.running = false;
    shared.finished[unit] = 1;
    if (log.result.endsJob) {
        std::size_t& last = shared.jobLast[shared.plan.units[unit].job];
        last = std::min(last, unit);
    }
    if (log.stopped) LimitUnits(shared, unit + 1);
    shared.changed.notify_all();
}

void WorkerLoop(Worker& worker) {
    Shared& shared = *worker.shared;
    ConversionContext& context = *worker.context;
    for (;;) {
        UnitsAhead ahead;
        const std::size_t unit = TakeUnit(shared, worker, ahead);
        if (unit == kNoUnit) return;
        ReadUnitAhead(shared, context, ahead);
        UnitLog& log = shared.logs[unit];
        worker.log = &log;
        context.Control.UsedEarlierContent = false;
        context.Control.ResourceRefused = false;
        // Each unit counts only its own output: the run's limits are met at
        // the release, in one-worker order, never by what one worker
        // happened to convert before.
        BeginOutputRun(context);
        log.result = RunUnit(context, shared.plan, shared.plan.units[unit]);
        log.usedEarlierContent = context.Control.UsedEarlierContent;
        // A stop is for good: this context can do no more work.
        log.stopped = StopRequested(context);
        // A full disk stops the worker's context; the unit is converted again in
        // order, where the full disk is told and stops the run.
        log.environmentFault = log.environmentFault || context.Output.DiskFull || context.Control.ResourceRefused;
        log.runFiles = context.Output.OutputFilesOfRun;
        log.runBytes = context.Output.OutputBytesOfRun;
        FinishUnit(shared, worker, unit);
        if (log.stopped) return;
    }
}

// ---- Planning ----------------------------------------------------------------

// The units of every job, in order, as each job's plan makes them on
// `reader`. What a plan shows (it may read a table of the game) goes into the
// log of the job's first unit, ahead of that unit's own calls.
void PlanUnits(Shared& shared, Worker& reader) {
    Plan& plan = shared.plan;
    ConversionContext& context = *reader.context;
    for (std::size_t job = 0; job < plan.jobs.size(); ++job) {
        std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s",
                      plan.jobs[job].outputFolder.c_str());
        context.Job.ConvertCommand = plan.jobs[job].command;
        UnitLog log;
        reader.log = &log;
        context.Control.UsedEarlierContent = false;
        context.Control.ResourceRefused = false;
        BeginOutputRun(context);
        JobPlan jobPlan = JobOf(plan.jobs[job]).Plan(context);
        log.result = jobPlan.planned;
        log.runFiles = context.Output.OutputFilesOfRun;
        log.runBytes = context.Output.OutputBytesOfRun;
        log.environmentFault = context.Output.DiskFull || context.Control.ResourceRefused;
        log.stopped = StopRequested(context);
        log.usedEarlierContent = context.Control.UsedEarlierContent;
        const std::size_t first = plan.units.size();
        for (std::size_t index = 0; index < jobPlan.places.size(); ++index) {
            plan.units.push_back(Unit{job, index, jobPlan.places[index]});
        }
        plan.jobPlans.push_back(std::move(jobPlan));
        shared.logs.resize(plan.units.size());
        if (plan.units.size() > first && plan.units[first].place == UnitPlace::Planned) {
            shared.logs[first] = std::move(log);
        } else if (plan.units.size() > first) {
            shared.logs[first].events = std::move(log.events);
        }
    }
    shared.finished.assign(plan.units.size(), 0);
    shared.jobLast.assign(plan.jobs.size(), kNoUnit);
    for (std::size_t unit = 0; unit < plan.units.size(); ++unit) {
        const UnitPlace place = plan.units[unit].place;
        // Planned units are done; Release units are not for workers.
        if (place != UnitPlace::Worker) shared.finished[unit] = 1;
        if (place == UnitPlace::Planned && shared.logs[unit].result.endsJob) {
            shared.jobLast[plan.units[unit].job] = unit;
        }
    }
    shared.limit = plan.units.size();
}

// ---- Releasing units in order --------------------------------------------------

// The committer's own state, on the calling thread.
struct Release {
    Release(ConversionContext& releasing, const RunObserver& told, const Plan& planned)
        : context(releasing),
          observer(told),
          plan(planned),
          jobEnded(planned.jobs.size(), 0),
          carried(planned.jobs.size(), 0) {}

    ConversionContext& context;
    const RunObserver& observer;
    const Plan& plan;
    std::size_t job = kNoUnit;  // the job begun last
    std::vector<char> jobEnded;
    std::vector<char> carried;  // per job: a unit released so far carried its flag
    bool stopped = false;
};

void EnterJob(Release& release, std::size_t job) {
    if (release.job == job) return;
    if (release.job != kNoUnit) TellJobEnds(release.observer, release.job);
    release.job = job;
    TellJobBegins(release.observer, job);
}

// A file the release could not name is told as FinishOutput tells it, and
// is not counted as written.
void FailNaming(ConversionContext& context, const std::string& path) {
    if (platform::LastFailureWasDiskFull()) {
        ShowWarning(context, messages::kDiskFull, path.c_str());
        context.Output.DiskFull = true;
        context.Control.StopRequested.store(true);
    } else {
        ShowWarning(context, messages::kFileUnwritable, path.c_str());
    }
}

// A recorded listing's record told to the run's listing, its texts back in place.
template <typename Record>
void TellListed(ConversionContext& context, const Event& event, Record record,
                void (*Listing::*callback)(void* user, const Record& record)) {
    const Listing* listing = context.Settings.Listener;
    if (listing == nullptr || listing->*callback == nullptr || StopRequested(context)) return;
    record.path = event.path.c_str();
    record.source = event.source.c_str();
    (listing->*callback)(listing->user, record);
}

void ReplayEvents(Release& release, Shared& shared, UnitLog& log) {
    ConversionContext& context = release.context;
    std::string unnamed;  // the file whose naming failed, until its report
    for (Event& event : log.events) {
        switch (event.kind) {
            case EventKind::Progress: ReportProgress(context, event.index, event.total); break;
            case EventKind::Refresh: RefreshPreview(context); break;
            case EventKind::Warning: ShowWarning(context, event.text, event.path.c_str()); break;
            case EventKind::Note: ShowNote(context, event.text, event.path.c_str()); break;
            case EventKind::Opened:
                if (context.hooks.InputOpened != nullptr)
                    context.hooks.InputOpened(context.hooks.user, event.path.c_str());
                break;
            case EventKind::Written:
                if (event.path == unnamed) break;
                if (context.hooks.OutputWritten != nullptr && !StopRequested(context)) {
                    context.hooks.OutputWritten(context.hooks.user, event.path.c_str(), event.bytes);
                }
                break;
            case EventKind::Skipped: ReportSkipped(context); break;
            // A file that did not take its name is not on disk: no catalogue hears of it.
            case EventKind::ListedPicture:
                if (event.path != unnamed) TellListed(context, event, event.picture, &Listing::Picture);
                break;
            case EventKind::ListedSound:
                if (event.path != unnamed) TellListed(context, event, event.sound, &Listing::Sound);
                break;
            case EventKind::ListedFile:
                if (event.path != unnamed) TellListed(context, event, event.listedFile, &Listing::File);
                break;
            case EventKind::Output:
                shared.held.fetch_sub(1);
                if (StopRequested(context)) {
                    platform::DiscardUnnamed(event.file);
                } else if (!platform::NameUnnamed(event.file, event.path.c_str())) {
                    unnamed = event.path;
                    FailNaming(context, event.path);
                }
                break;
        }
    }
    log.events.clear();
    ForgetHidden(shared, log);
}

// A unit that is not released leaves nothing behind: its files, which never
// had their names, are dropped.
void DropOutputs(Shared& shared, UnitLog& log) {
    for (Event& event : log.events) {
        if (event.kind != EventKind::Output) continue;
        shared.held.fetch_sub(1);
        platform::DiscardUnnamed(event.file);
    }
    log.events.clear();
    ForgetHidden(shared, log);
}

// Runs units [from, to) on the releasing context one after another, as the
// jobs' own loops would; `announce` tells the observer of the jobs.
void RunInOrder(Release& release, std::size_t from, std::size_t to, bool announce) {
    for (std::size_t unit = from; unit < to && !release.stopped; ++unit) {
        const Unit& planned = release.plan.units[unit];
        if (release.jobEnded[planned.job] != 0) continue;
        if (announce) EnterJob(release, planned.job);
        const bool carried = planned.place == UnitPlace::Release && release.carried[planned.job] != 0;
        const UnitResult result = RunUnit(release.context, release.plan, planned, carried);
        if (result.endsJob) release.jobEnded[planned.job] = 1;
        if (result.carry) release.carried[planned.job] = 1;
        release.stopped = StopRequested(release.context);
        if (announce) TellUnitsDone(release.observer, unit + 1, release.plan.units.size());
    }
}

// From `unit` on, the run goes on alone on the releasing context. The units
// before it are converted on it once more, dry: every picture and sound is
// decoded and none is written or told (the dry destination), so that its
// buffers hold what one context would hold there (no destination changes
// what a later file reads). The dry units count against limits of their
// own, from nothing, so that they never meet the run's limits a second time
// (where a stop would end the run without a word); the run's output counts
// stay as the released units left them.
void GoOnAlone(Release& release, std::size_t unit) {
    ConversionContext& context = release.context;
    const Hooks hooks = context.hooks;
    const RunSettings settings = context.Settings;
    const std::uint32_t files = context.Output.OutputFilesOfRun;
    const std::uint64_t bytes = context.Output.OutputBytesOfRun;
    BeginOutputRun(context);
    context.hooks = Hooks{};
    context.Settings.Listener = nullptr;
    // A destination that wants no sound's samples (a listing) decodes none in
    // the replay either: it needs them no more than its own run did, and
    // stays as cheap. Without a Listener it tells nothing.
    if (DestinationOf(context).StreamPiece != nullptr) ChooseDry(context, settings.PictureFileFormat);
    Release dry(context, release.observer, release.plan);
    RunInOrder(dry, 0, unit, false);
    context.hooks = hooks;
    context.Settings.Destination = settings.Destination;
    context.Settings.Listener = settings.Listener;
    context.Output.OutputFilesOfRun = files;
    context.Output.OutputBytesOfRun = bytes;
    release.stopped = dry.stopped;
    RunInOrder(release, unit, release.plan.units.size(), true);
}

// Whether releasing `log` keeps the run's output within its limits; a unit
// that would pass them is converted in order, where the limit is met as one
// context meets it.
bool WithinRunLimits(const ConversionContext& context, const UnitLog& log) {
    return log.runFiles <= kMaxOutputFilesPerRun - std::min(kMaxOutputFilesPerRun, context.Output.OutputFilesOfRun) &&
           log.runBytes <= kMaxOutputBytesPerRun - std::min(kMaxOutputBytesPerRun, context.Output.OutputBytesOfRun);
}

// A thread for each worker; a thread the system refuses leaves the run with
// fewer workers (std::thread tells the refusal only as an exception). The
// count of those that run.
std::size_t StartThreads(std::vector<std::unique_ptr<Worker>>& pool) {
    std::size_t started = 0;
    for (auto& worker : pool) {
        try {
            worker->thread = std::thread(WorkerLoop, std::ref(*worker));
            ++started;
        } catch (const std::system_error&) {
            break;
        }
    }
    return started;
}

}  // namespace

unsigned WorkersTheSystemAllows() {
    const std::size_t memory = platform::AddressSpaceLeft() / (kWorkerBufferBytes + kWorkerThreadBytes);
    const std::size_t files = platform::OpenFilesLeft() / kDescriptorsPerWorker;
    return static_cast<unsigned>(std::clamp<std::size_t>(std::min(memory, files), 1, 4096));
}

unsigned WorkersForRun(unsigned asked, PictureFormat format, bool writesFiles) {
    if (asked != 0) return asked;
    const unsigned processors = platform::UsableProcessors();
    const unsigned decoding =
        std::min(processors >= kReleasingThreadFrom ? processors - 1 : processors, kDecodingWorkers);
    const bool bmpFiles = format == PictureFormat::Bmp && writesFiles;
    return std::min(bmpFiles ? std::min(processors, kBmpFileWorkers) : decoding, WorkersTheSystemAllows());
}

namespace {

// The jobs one after another on `context` itself, its whole files written
// and named behind it (write_behind.h), the observer told in order with them.
bool RunAlone(ConversionContext& context, std::span<const RunJob> jobs, const RunObserver& observer) {
    WriteBehind behind(context, platform::UsableProcessors() >= kWriteBehindFrom);
    for (std::size_t job = 0; job < jobs.size(); ++job) {
        std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s", jobs[job].outputFolder.c_str());
        context.Job.ConvertCommand = jobs[job].command;
        behind.TellJob(observer.JobBegins, observer.user, job, true);
        context.Output.DiskFull = false;
        RunUnitsInOrder(context, JobOf(jobs[job]));
        behind.TellJob(observer.JobEnds, observer.user, job, false);
        if (StopRequested(context)) return false;
    }
    return true;
}

using Pool = std::vector<std::unique_ptr<Worker>>;

// A worker of its own context and buffers, with every setting of the run
// whole; only the listing's receiver is the worker's own. False when its
// buffers cannot be had.
bool AddWorker(Shared& shared, const ConversionContext& context, Pool& pool) {
    auto worker = std::make_unique<Worker>();
    worker->shared = &shared;
    worker->context = std::make_unique<ConversionContext>();
    ConversionContext& own = *worker->context;
    if (ObtainBuffers(own) != Fault::None) return false;
    std::copy(context.Buffers.PaletteBank.begin(), context.Buffers.PaletteBank.end(), own.Buffers.PaletteBank.begin());
    own.Settings = context.Settings;
    SetBackgroundColour(own, BackgroundColourOf(context));
    if (context.Settings.Listener != nullptr) {
        worker->listing = Listing{RecordListedPicture, RecordListedSound, worker.get(), RecordListedFile};
        own.Settings.Listener = &worker->listing;
    }
    InstallRecordingHooks(*worker);
    pool.push_back(std::move(worker));
    return true;
}

// The descriptors made room for before the workers start: a table of 16,384
// takes 128 KiB and holds what workers far ahead of the release hold on the
// whole sample disc.
constexpr std::size_t kReservedDescriptors = std::size_t{1} << 14;

// Up to `wanted` workers, within the `room` the system's limits left before
// the first one, as many as the system gives, their threads
// started; fewer than asked are told once. The count that runs.
std::size_t StartWorkers(Shared& shared, ConversionContext& context, Pool& pool, std::size_t wanted, std::size_t room) {
    while (pool.size() < std::min(wanted, room) && AddWorker(shared, context, pool)) {
    }
    // Half the descriptors left hold files that wait for their names; the
    // rest stay for the game's files and the system.
    shared.heldBudget = std::max<std::size_t>(platform::OpenFilesLeft() / 2, 1);
    // Workers that run ahead of the release hold thousands of files; their
    // descriptors are made room for while this thread is still alone.
    platform::ReserveDescriptors(std::min(shared.heldBudget, kReservedDescriptors));
    for (auto& worker : pool) shared.workers.push_back(worker.get());
    const std::size_t started = StartThreads(pool);
    if (started < pool.size()) {
        // A worker without a thread takes no unit.
        const std::lock_guard lock(shared.mutex);
        shared.workers.resize(started);
    }
    if (started < wanted) {
        char caption[32];
        std::snprintf(caption, sizeof caption, "%zu/%zu", std::max<std::size_t>(started, 1), wanted);
        ShowWarning(context, messages::kFewerWorkers, caption);
    }
    return started;
}

// Puts the units back in one-worker order as they finish: their hook calls
// made on the releasing context, their files named. The first unit not
// released: the end, a stop, or one that must be converted in order.
std::size_t ReleaseInOrder(Release& release, Shared& shared) {
    ConversionContext& context = release.context;
    const std::size_t units = shared.plan.units.size();
    std::size_t unit = 0;
    for (; unit < units && !release.stopped; ++unit) {
        {
            // A stop of the whole run (an interrupt) is looked for while waiting.
            std::unique_lock lock(shared.mutex);
            shared.releasing = unit;
            shared.changed.notify_all();
            while (shared.finished[unit] == 0 && !StopRequested(context)) shared.changed.wait_for(lock, kStopPoll);
            if (StopRequested(context)) {
                LimitUnits(shared, unit);
                release.stopped = true;
                break;
            }
        }
        const Unit& planned = shared.plan.units[unit];
        if (release.jobEnded[planned.job] != 0) continue;
        UnitLog& log = shared.logs[unit];
        if (log.usedEarlierContent || log.environmentFault || !WithinRunLimits(context, log)) break;
        EnterJob(release, planned.job);
        if (planned.place == UnitPlace::Release) {
            RunInOrder(release, unit, unit + 1, true);
            continue;
        }
        ReplayEvents(release, shared, log);
        context.Output.OutputFilesOfRun += log.runFiles;
        context.Output.OutputBytesOfRun += log.runBytes;
        if (log.result.endsJob) release.jobEnded[planned.job] = 1;
        if (log.result.carry) release.carried[planned.job] = 1;
        if (log.stopped || StopRequested(context)) release.stopped = true;
        TellUnitsDone(release.observer, unit + 1, units);
    }
    return unit;
}

// Stops handing out units, waits for the workers, and drops what was not
// released; the workers' buffers go back.
void StopWorkers(Shared& shared, Pool& pool) {
    {
        const std::lock_guard lock(shared.mutex);
        LimitUnits(shared, 0);
    }
    for (auto& worker : pool) {
        if (worker->thread.joinable()) worker->thread.join();
    }
    for (UnitLog& log : shared.logs) DropOutputs(shared, log);
    for (auto& worker : pool) ReleaseBuffers(*worker->context);
}

}  // namespace

bool RunJobsOnWorkers(ConversionContext& context, std::span<const RunJob> jobs, unsigned workers,
                      const RunObserver& observer) {
    if (workers <= 1) return RunAlone(context, jobs, observer);

    Shared shared;
    shared.plan.jobs = jobs;
    Pool pool;
    // The room is measured before the first worker takes its share, as it
    // is for the default count (WorkersForRun): measured after, a default
    // count would come out one above it and be told as a refusal.
    const std::size_t room = WorkersTheSystemAllows();
    // The first worker reads what the jobs' plans read while the units are
    // planned; workers beyond the number of units would stay idle.
    if (!AddWorker(shared, context, pool)) {
        // Not even one worker's buffers (a small address space): told as
        // any other refusal of workers.
        char caption[32];
        std::snprintf(caption, sizeof caption, "1/%u", workers);
        ShowWarning(context, messages::kFewerWorkers, caption);
        return RunAlone(context, jobs, observer);
    }
    PlanUnits(shared, *pool.front());
    const std::size_t wanted = std::min<std::size_t>(workers, shared.plan.units.size());
    if (StartWorkers(shared, context, pool, wanted, room) == 0) {
        StopWorkers(shared, pool);
        return RunAlone(context, jobs, observer);
    }

    Release release(context, observer, shared.plan);
    const std::size_t unit = ReleaseInOrder(release, shared);
    StopWorkers(shared, pool);
    if (unit < shared.plan.units.size() && !release.stopped) GoOnAlone(release, unit);
    if (release.job != kNoUnit) TellJobEnds(observer, release.job);
    if (release.stopped) context.Control.StopRequested.store(true);
    return !release.stopped;
}

}  // namespace qar
