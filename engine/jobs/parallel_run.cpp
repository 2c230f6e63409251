#include "engine/jobs/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/file_access.h"
#include "engine/jobs/job_units.h"
#include "engine/jobs/jobs.h"
#include "platform/file.h"
#include "platform/path.h"

namespace qar {
namespace {

// One unit of the run: unit `index` of job `job`.
struct Unit {
    std::size_t job = 0;
    std::size_t index = 0;
    UnitPlace place = UnitPlace::Worker;
};

// One hook call of a unit, or one file it wrote under a private name.
enum class EventKind {
    Progress,
    Refresh,
    Warning,
    Opened,
    Output,
    Written,
    Skipped,
    Removed,
    ListedPicture,
    ListedSound
};
struct Event {
    EventKind kind = EventKind::Progress;
    std::uint16_t index = 0;
    std::uint16_t total = 0;
    const char* text = nullptr;  // Warning: one of the fixed messages
    std::string path;            // Warning: caption; Opened: the path; else the output file's name
    std::uint64_t bytes = 0;     // Written: the file's size
    std::string privateName;     // Output: the name it was written under
    bool placeholder = false;    // Output: the check of `path` left it there, empty
    std::string source;          // Listed*: the game file
    ListedPicture picture;       // ListedPicture, its texts in `path` and `source`
    ListedSound sound;           // ListedSound, likewise
};

struct UnitLog {
    std::vector<Event> events;
    UnitResult result;
    bool stopped = false;
    bool diskFull = false;  // the stop came from a full disk
    bool usedEarlierContent = false;
    bool needsOrder = false;  // a file name that private names cannot stand in for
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
    std::snprintf(context.OutputFolder, sizeof context.OutputFolder, "%s", job.outputFolder.c_str());
    context.ConvertCommand = job.command;
    const UnitResult result = JobOf(job).Run(context, plan.jobPlans[unit.job], unit.index, carried);
    CloseInput(context);
    return result;
}

// ---- What the workers share ------------------------------------------------

struct Worker;

struct Shared {
    Plan plan;
    std::vector<UnitLog> logs;
    std::atomic<std::uint32_t> privateNumber{0};

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by `mutex`:
    std::size_t next = 0;              // the next unit to hand out
    std::size_t limit = 0;             // units from here on are not handed out
    std::vector<std::size_t> jobLast;  // per job: its units after this one are not handed out
    std::vector<char> finished;        // per unit: its log is complete, or it was passed over
    std::vector<Worker*> workers;
};

struct Worker {
    Shared* shared = nullptr;
    std::unique_ptr<ConversionContext> context;
    UnitLog* log = nullptr;
    std::size_t unit = 0;  // guarded by Shared::mutex while running
    bool running = false;  // guarded by Shared::mutex
    std::thread thread;
    Listing listing;  // a listing run's sink: into the log of the current unit
};

// ---- A worker's hooks: everything goes into the log of its current unit ----

UnitLog& LogOf(void* user) {
    return *static_cast<Worker*>(user)->log;
}

void RecordProgress(void* user, std::uint16_t index, std::uint16_t total) {
    Event event;
    event.kind = EventKind::Progress;
    event.index = index;
    event.total = total;
    LogOf(user).events.push_back(std::move(event));
}

void RecordRefresh(void* user) {
    Event event;
    event.kind = EventKind::Refresh;
    LogOf(user).events.push_back(std::move(event));
}

void RecordWarning(void* user, const char* text, const char* caption) {
    Event event;
    event.kind = EventKind::Warning;
    event.text = text;
    event.path = caption;
    LogOf(user).events.push_back(std::move(event));
}

void RecordOpened(void* user, const char* path) {
    Event event;
    event.kind = EventKind::Opened;
    event.path = path;
    LogOf(user).events.push_back(std::move(event));
}

void RecordWritten(void* user, const char* path, std::uint64_t bytes) {
    Event event;
    event.kind = EventKind::Written;
    event.path = path;
    event.bytes = bytes;
    LogOf(user).events.push_back(std::move(event));
}

void RecordSkipped(void* user) {
    Event event;
    event.kind = EventKind::Skipped;
    LogOf(user).events.push_back(std::move(event));
}

// Private names: ".qc" and eight hexadecimal digits, in the folder of the
// file they stand for, so that the rename never leaves the file system. A
// name that exists (another run in the same folder) is passed over.
constexpr char kPrivateNameFormat[] = "%s.qc%08X.tmp";
constexpr int kPrivateNameAttempts = 64;

// The file is checked under its own name first, so that a name that cannot
// be written fails here, with the writer's own warning, just as it would
// without private names. The check may leave an empty file of that name.
platform::FileHandle CreatePrivately(void* user, const char* path) {
    Worker& worker = *static_cast<Worker*>(user);
    const platform::Probe probe = platform::ProbeForWriting(path);
    if (probe == platform::Probe::Refused) return platform::kNoFile;
    // Written through by one worker, replaced by a rename: only a run in
    // order can tell what happens there.
    if (probe == platform::Probe::Special) worker.log->needsOrder = true;
    Event event;
    event.kind = EventKind::Output;
    event.path = path;
    event.placeholder = probe == platform::Probe::Created;
    const std::string folder = event.path.substr(0, platform::FolderLength(event.path));
    for (int attempt = 0; attempt < kPrivateNameAttempts; ++attempt) {
        char name[kPathCapacity * 4];
        std::snprintf(name, sizeof name, kPrivateNameFormat, folder.c_str(),
                      static_cast<unsigned>(worker.shared->privateNumber.fetch_add(1)));
        const platform::FileHandle file = platform::CreateNewForWriting(name);
        if (file == platform::kNoFile) continue;
        event.privateName = name;
        worker.log->events.push_back(std::move(event));
        return file;
    }
    if (event.placeholder) platform::RemoveFile(path);
    return platform::kNoFile;
}

// A file that was not written whole: its private file goes now, its name
// when the unit is released, as a single context would remove it.
void RecordRemoved(void* user, const char* path) {
    UnitLog& log = LogOf(user);
    for (auto event = log.events.rbegin(); event != log.events.rend(); ++event) {
        if (event->kind == EventKind::Output && event->path == path) {
            platform::RemoveFile(event->privateName.c_str());
            break;
        }
    }
    Event event;
    event.kind = EventKind::Removed;
    event.path = path;
    log.events.push_back(std::move(event));
}

void RecordListedPicture(void* user, const ListedPicture& picture) {
    Event event;
    event.kind = EventKind::ListedPicture;
    event.path = picture.path;
    event.source = picture.source;
    event.picture = picture;
    event.picture.path = nullptr;
    event.picture.source = nullptr;
    LogOf(user).events.push_back(std::move(event));
}

void RecordListedSound(void* user, const ListedSound& sound) {
    Event event;
    event.kind = EventKind::ListedSound;
    event.path = sound.path;
    event.source = sound.source;
    event.sound = sound;
    event.sound.path = nullptr;
    event.sound.source = nullptr;
    LogOf(user).events.push_back(std::move(event));
}

void InstallRecordingHooks(Worker& worker) {
    Hooks& hooks = worker.context->hooks;
    hooks.ReportProgress = RecordProgress;
    hooks.RefreshPreview = RecordRefresh;
    hooks.ShowWarning = RecordWarning;
    hooks.InputOpened = RecordOpened;
    hooks.OutputWritten = RecordWritten;
    hooks.OutputSkipped = RecordSkipped;
    hooks.CreateOutputFile = CreatePrivately;
    hooks.RemoveOutputFile = RecordRemoved;
    hooks.user = &worker;
}

// ---- Handing out units -------------------------------------------------------

constexpr std::size_t kNoUnit = static_cast<std::size_t>(-1);
// How often the releasing thread looks at the run's own stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

std::size_t TakeUnit(Shared& shared, Worker& worker) {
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
        return unit;
    }
    return kNoUnit;
}

// Units at `from` and after are not handed out any more; those that workers
// are converting are stopped, since they will be dropped.
void LimitUnits(Shared& shared, std::size_t from) {
    shared.limit = std::min(shared.limit, from);
    for (Worker* worker : shared.workers) {
        if (worker->running && worker->unit >= from) worker->context->StopRequested.store(true);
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
        const std::size_t unit = TakeUnit(shared, worker);
        if (unit == kNoUnit) return;
        UnitLog& log = shared.logs[unit];
        worker.log = &log;
        context.UsedEarlierContent = false;
        log.result = RunUnit(context, shared.plan, shared.plan.units[unit]);
        log.usedEarlierContent = context.UsedEarlierContent;
        // A stop is for good: this context can do no more work.
        log.stopped = StopRequested(context);
        log.diskFull = context.DiskFull;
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
        std::snprintf(context.OutputFolder, sizeof context.OutputFolder, "%s", plan.jobs[job].outputFolder.c_str());
        context.ConvertCommand = plan.jobs[job].command;
        UnitLog log;
        reader.log = &log;
        context.UsedEarlierContent = false;
        JobPlan jobPlan = JobOf(plan.jobs[job]).Plan(context);
        log.result = jobPlan.planned;
        log.stopped = StopRequested(context);
        log.usedEarlierContent = context.UsedEarlierContent;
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
    Release(ConversionContext& releasing, RunObserver& told, const Plan& planned)
        : context(releasing),
          observer(told),
          plan(planned),
          jobEnded(planned.jobs.size(), 0),
          carried(planned.jobs.size(), 0) {}

    ConversionContext& context;
    RunObserver& observer;
    const Plan& plan;
    std::size_t job = kNoUnit;  // the job begun last
    std::vector<char> jobEnded;
    std::vector<char> carried;  // per job: a unit released so far carried its flag
    bool stopped = false;
    std::set<std::string> placed;  // names a released unit put a file under
};

void EnterJob(Release& release, std::size_t job) {
    if (release.job == job) return;
    if (release.job != kNoUnit) release.observer.JobEnds(release.job);
    release.job = job;
    release.observer.JobBegins(job);
}

void ReplayEvents(Release& release, UnitLog& log) {
    ConversionContext& context = release.context;
    for (const Event& event : log.events) {
        switch (event.kind) {
            case EventKind::Progress: ReportProgress(context, event.index, event.total); break;
            case EventKind::Refresh: RefreshPreview(context); break;
            case EventKind::Warning: ShowWarning(context, event.text, event.path.c_str()); break;
            case EventKind::Opened:
                if (context.hooks.InputOpened != nullptr)
                    context.hooks.InputOpened(context.hooks.user, event.path.c_str());
                break;
            case EventKind::Written:
                if (context.hooks.OutputWritten != nullptr && !StopRequested(context)) {
                    context.hooks.OutputWritten(context.hooks.user, event.path.c_str(), event.bytes);
                }
                break;
            case EventKind::Skipped: ReportSkipped(context); break;
            case EventKind::Removed: platform::RemoveFile(event.path.c_str()); break;
            case EventKind::ListedPicture:
                if (context.ListingSink != nullptr && context.ListingSink->Picture != nullptr &&
                    !StopRequested(context)) {
                    ListedPicture picture = event.picture;
                    picture.path = event.path.c_str();
                    picture.source = event.source.c_str();
                    context.ListingSink->Picture(context.ListingSink->user, picture);
                }
                break;
            case EventKind::ListedSound:
                if (context.ListingSink != nullptr && context.ListingSink->Sound != nullptr &&
                    !StopRequested(context)) {
                    ListedSound sound = event.sound;
                    sound.path = event.path.c_str();
                    sound.source = event.source.c_str();
                    context.ListingSink->Sound(context.ListingSink->user, sound);
                }
                break;
            case EventKind::Output:
                if (platform::RenameOver(event.privateName.c_str(), event.path.c_str())) {
                    release.placed.insert(event.path);
                } else {
                    platform::RemoveFile(event.privateName.c_str());
                }
                break;
        }
    }
    log.events.clear();
}

// A unit that is not released leaves nothing behind: its private files go,
// and so does an empty file its check made, unless a released unit has put
// a file under that name since.
void DropOutputs(const Release& release, UnitLog& log) {
    for (const Event& event : log.events) {
        if (event.kind != EventKind::Output) continue;
        platform::RemoveFile(event.privateName.c_str());
        if (event.placeholder && release.placed.count(event.path) == 0) platform::RemoveFile(event.path.c_str());
    }
    log.events.clear();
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
        if (announce) release.observer.UnitsDone(unit + 1, release.plan.units.size());
    }
}

// From `unit` on, the run goes on alone on the releasing context. The units
// before it are converted on it once more, silently, so that its buffers hold
// what one context would hold there; their files are written again with the
// same bytes, in the same order.
void GoOnAlone(Release& release, std::size_t unit) {
    ConversionContext& context = release.context;
    const Hooks hooks = context.hooks;
    context.hooks = Hooks{};
    // A listing run is silenced the same way: told of no file, it still
    // writes none.
    static const Listing kSilentListing{};
    const Listing* listing = context.ListingSink;
    if (listing != nullptr) context.ListingSink = &kSilentListing;
    Release silent(context, release.observer, release.plan);
    RunInOrder(silent, 0, unit, false);
    context.hooks = hooks;
    context.ListingSink = listing;
    release.stopped = silent.stopped;
    RunInOrder(release, unit, release.plan.units.size(), true);
}

}  // namespace

bool RunJobs(ConversionContext& context, std::span<const RunJob> jobs, unsigned workers, RunObserver& observer) {
    if (workers <= 1) {
        for (std::size_t job = 0; job < jobs.size(); ++job) {
            std::snprintf(context.OutputFolder, sizeof context.OutputFolder, "%s", jobs[job].outputFolder.c_str());
            context.ConvertCommand = jobs[job].command;
            observer.JobBegins(job);
            context.DiskFull = false;
            RunUnitsInOrder(context, JobOf(jobs[job]));
            observer.JobEnds(job);
            if (StopRequested(context)) return false;
        }
        return true;
    }

    Shared shared;
    shared.plan.jobs = jobs;
    std::vector<std::unique_ptr<Worker>> pool;
    auto addWorker = [&] {
        auto worker = std::make_unique<Worker>();
        worker->shared = &shared;
        worker->context = std::make_unique<ConversionContext>();
        ConversionContext& own = *worker->context;
        if (ObtainBuffers(own) != 0) return false;
        std::copy(context.PaletteBank.begin(), context.PaletteBank.end(), own.PaletteBank.begin());
        std::memcpy(own.GameRoot, context.GameRoot, sizeof own.GameRoot);
        own.Volume = context.Volume;
        SetBackgroundColour(own, BackgroundColourOf(context));
        own.Pictures = context.Pictures;
        own.Sink = context.Sink;
        own.ShowsPreview = context.ShowsPreview;
        if (context.ListingSink != nullptr) {
            worker->listing = Listing{RecordListedPicture, RecordListedSound, worker.get()};
            own.ListingSink = &worker->listing;
        }
        InstallRecordingHooks(*worker);
        pool.push_back(std::move(worker));
        return true;
    };
    // The first worker reads the voice tables while the units are planned;
    // workers beyond the number of units would stay idle.
    if (!addWorker()) return RunJobs(context, jobs, 1, observer);
    PlanUnits(shared, *pool.front());
    while (pool.size() < std::min<std::size_t>(workers, shared.plan.units.size()) && addWorker()) {
    }
    for (auto& worker : pool) shared.workers.push_back(worker.get());
    for (auto& worker : pool) worker->thread = std::thread(WorkerLoop, std::ref(*worker));

    Release release(context, observer, shared.plan);
    const std::size_t units = shared.plan.units.size();
    std::size_t unit = 0;
    for (; unit < units && !release.stopped; ++unit) {
        {
            // A stop of the whole run (an interrupt) is looked for while waiting.
            std::unique_lock lock(shared.mutex);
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
        if (log.usedEarlierContent || log.needsOrder) {
            {
                const std::lock_guard lock(shared.mutex);
                LimitUnits(shared, unit);
            }
            break;
        }
        EnterJob(release, planned.job);
        if (planned.place == UnitPlace::Release) {
            RunInOrder(release, unit, unit + 1, true);
            continue;
        }
        ReplayEvents(release, log);
        if (log.result.endsJob) release.jobEnded[planned.job] = 1;
        if (log.result.carry) release.carried[planned.job] = 1;
        if (log.stopped) release.stopped = true;
        if (log.diskFull) context.DiskFull = true;
        observer.UnitsDone(unit + 1, units);
    }
    {
        const std::lock_guard lock(shared.mutex);
        LimitUnits(shared, 0);
    }
    for (auto& worker : pool) worker->thread.join();
    for (UnitLog& log : shared.logs) DropOutputs(release, log);
    for (auto& worker : pool) ReleaseBuffers(*worker->context);

    if (unit < units && !release.stopped) GoOnAlone(release, unit);
    if (release.job != kNoUnit) observer.JobEnds(release.job);
    if (release.stopped) context.StopRequested.store(true);
    return !release.stopped;
}

}  // namespace qar
