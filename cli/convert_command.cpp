#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/catalogue.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/console_hooks.h"
#include "cli/listed_file.h"
#include "cli/paths.h"
#include "engine/file_access.h"
#include "engine/game_folder.h"
#include "engine/messages.h"
#include "engine/output_folder.h"
#include "jobs/parallel_run.h"
#include "output/destination.h"

namespace qar::cli {
namespace {

constexpr std::size_t kBufferTotal = kWorkerBufferBytes;

// The folder that `command` writes into below `base` (which ends with its
// separator): `base` itself, or the job's own folder with Layout::Tree.
std::string JobFolder(const std::string& base, Layout layout, JobCommand command) {
    if (layout == Layout::Flat) return base;
    if (IsFighter(command)) {
        char fighter[8];
        std::snprintf(fighter, sizeof fighter, "%02d", FighterOf(command));
        return base + "fighters" + platform::kSeparator + fighter + platform::kSeparator;
    }
    return base + JobName(command) + platform::kSeparator;
}

// Whether `folder` (absolute) can take the files, found without creating
// anything: a path with room for the names, and no file in the way or a
// folder (or nearest existing parent) that cannot be written. False after
// the one message that says why.
bool OutputFolderUsable(Console& console, const std::string& folder) {
    switch (JudgeOutputFolder(folder.c_str())) {
        case OutputFolderVerdict::TooLong:
            PrintEngineMessage(console, Severity::Error, messages::kOutputFolderTooLong,
                               WithTrailingSeparator(folder).c_str());
            return false;
        case OutputFolderVerdict::NotAFolder:
            PrintEngineMessage(console, Severity::Error, messages::kOutputFolderNotAFolder, folder.c_str());
            return false;
        case OutputFolderVerdict::ReadOnly:
            PrintEngineMessage(console, Severity::Error, messages::kOutputFolderReadOnly, folder.c_str());
            return false;
        case OutputFolderVerdict::Usable:
        case OutputFolderVerdict::Creatable: break;
    }
    return true;
}

// OutputFolder: `folder` (absolute) with its separator, created when missing
// (unless `create` is false: a listing makes nothing).
bool UseOutputFolder(ConversionContext& context, Console& console, const std::string& folder, bool create = true) {
    if (!OutputFolderUsable(console, folder)) return false;
    if (create && !platform::MakeDirectories(folder.c_str())) {
        PrintEngineMessage(console, Severity::Error, messages::kOutputFolderNotAFolder, folder.c_str());
        return false;
    }
    std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s",
                  WithTrailingSeparator(folder).c_str());
    return true;
}

// Each job's name on the console as it begins; with several workers the
// status line also counts the units of work that are over.
struct ConsoleRun {
    Console& console;
    const std::vector<RunJob>& jobs;
};

void OnJobBegins(void* user, std::size_t job) {
    auto& run = *static_cast<ConsoleRun*>(user);
    BeginJob(run.console, JobName(run.jobs[job].command));
}

void OnJobEnds(void* user, std::size_t) {
    EndJob(static_cast<ConsoleRun*>(user)->console);
}

void OnUnitsDone(void* user, std::size_t done, std::size_t known) {
    SetOverallProgress(static_cast<ConsoleRun*>(user)->console, done, known);
}

// An interrupt or a termination becomes a stop, so that the file being
// written (and, with several workers, the hidden files of the units not yet
// released) is removed; the process then ends by the same signal. The
// handler may run on any of the run's threads, so what it reads and stores
// is atomic, not merely sig_atomic_t.
std::atomic<std::atomic<bool>*> stopOnInterrupt{nullptr};
std::atomic<int> caughtSignal{0};
extern "C" void OnInterrupt(int signal) {
    caughtSignal.store(signal);
    if (std::atomic<bool>* stop = stopOnInterrupt.load(); stop != nullptr) stop->store(true);
}
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "used from a signal handler");

// The fixed buffers, held for the whole command and released on every way out.
struct HeldBuffers {
    ConversionContext& context;
    bool held = false;
    explicit HeldBuffers(ConversionContext& owner) : context(owner) { held = ObtainBuffers(context) == Fault::None; }
    ~HeldBuffers() {
        if (held) ReleaseBuffers(context);
    }
    HeldBuffers(const HeldBuffers&) = delete;
    HeldBuffers& operator=(const HeldBuffers&) = delete;
};

// The run's destination (files, files told to the catalogue, or a listing)
// and the settings that the invocation gives.
void ApplyInvocation(ConversionContext& context, const Invocation& invocation, const Listing* listing,
                     CatalogueRecorder& recorder, const Listing& catalogueListing) {
    if (invocation.catalogue && listing == nullptr) {
        recorder.base = OutputBaseOf(invocation);
        recorder.png = invocation.format == PictureFormat::Png;
        ChooseToldFiles(context, invocation.format, catalogueListing);
    } else if (listing != nullptr) {
        ChooseListing(context, invocation.format, *listing);
    } else {
        ChooseFiles(context, invocation.format);
    }
    context.Settings.Sheets = invocation.sheets;
    context.Settings.OpaqueSprites = invocation.opaqueSprites;
    context.Settings.TreeLayout = invocation.layout == Layout::Tree;
    context.Settings.LoopPasses = invocation.loops;
    context.Settings.FadeMilliseconds = invocation.loops == 0 ? 0 : invocation.fadeMilliseconds;
    context.Settings.Compression = invocation.pngCompression;
    context.Settings.ShowsPreview = false;
}

// The game path is made absolute first: GameRoot is cut from it, and an
// executable named without a folder would otherwise give an empty root.
// A game folder that is refused ends the run: its messages are errors.
bool OpenGame(ConversionContext& context, Console& console, const std::string& gamePath) {
    const std::string game = AbsolutePath(gamePath);
    console.engineSeverity = Severity::Error;
    console.gamePath = game.empty() ? gamePath : game;
    if (OpenGameFolder(context, console.gamePath.c_str()) != 0) return false;
    console.gamePath.clear();
    console.engineSeverity = Severity::Warning;
    return true;
}

// Every folder of the run is judged before the first job, so that an
// unusable one is refused with nothing written; then they are all made
// (unless `writing` is false), since several workers may write into any of
// them at once. Gives the output folder with its separator and the jobs with
// their folders, or false after the message that refuses a folder.
bool UseOutputFolders(ConversionContext& context, Console& console, const Invocation& invocation, bool writing,
                      std::string& baseFolder, std::vector<RunJob>& jobs) {
    const std::string base = AbsolutePath(invocation.outputFolder.empty() ? std::string(".") : invocation.outputFolder);
    if (base.empty()) {
        PrintMessage(console, Severity::Error, Say(console.language, texts::kNoCurrentFolder));
        return false;
    }
    baseFolder = WithTrailingSeparator(base);
    const bool ownFolders = invocation.layout != Layout::Flat;
    if (!OutputFolderUsable(console, base)) return false;
    for (const JobCommand command : invocation.commands) {
        if (ownFolders && !OutputFolderUsable(console, JobFolder(baseFolder, invocation.layout, command))) return false;
    }
    if (!UseOutputFolder(context, console, base, writing)) return false;
    for (const JobCommand command : invocation.commands) {
        if (ownFolders &&
            !UseOutputFolder(context, console, JobFolder(baseFolder, invocation.layout, command), writing)) {
            return false;
        }
        jobs.push_back(RunJob{command, context.Job.OutputFolder});
    }
    return true;
}

// Where files cannot be made without a name they wait under hidden names,
// which a killed run leaves behind: those of runs that are gone are removed
// before this one adds its own.
void RemoveLeftHiddenFiles(const std::string& baseFolder, const std::vector<RunJob>& jobs) {
    platform::RemoveLeftHiddenFiles(baseFolder.c_str());
    for (const RunJob& job : jobs) {
        if (job.outputFolder != baseFolder) platform::RemoveLeftHiddenFiles(job.outputFolder.c_str());
    }
}

// Runs the jobs, then writes the catalogue page when one was asked for. A
// full disk ends the run after its one warning. A listing's lines, like the
// warnings, come in the order of one worker.
void RunJobsAndPage(ConversionContext& context, Console& console, const Invocation& invocation,
                    const std::vector<RunJob>& jobs, bool writing, const CatalogueRecorder& recorder) {
    ConsoleRun consoleRun{console, jobs};
    const RunObserver observer{OnJobBegins, OnJobEnds, OnUnitsDone, &consoleRun};
    const unsigned workers = WorkersForRun(invocation.workers, invocation.format, writing);
    stopOnInterrupt = &context.Control.StopRequested;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const bool ran = RunJobsOnWorkers(context, jobs, workers, observer);
    // A run that was stopped (a full disk, the run's limits) leaves no page:
    // it would not show what the jobs asked for. The page is written with
    // the handlers still in place, so that an interrupt during it leaves
    // nothing of it either.
    if (writing && invocation.catalogue && ran && !StopRequested(context) &&
        !WriteCataloguePage(recorder, context.Control.StopRequested) && caughtSignal == 0) {
        PrintMessage(
            console, Severity::Warning,
            Say(console.language, texts::kCatalogueUnwritable, {PrintablePath(recorder.base + kCataloguePageName)}));
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    stopOnInterrupt = nullptr;
    if (const int signal = caughtSignal.load(); signal != 0) std::raise(signal);
}

}  // namespace

int RunConvertCommand(const Invocation& invocation, const Listing* listing) {
    const auto started = std::chrono::steady_clock::now();
    auto context = std::make_unique<ConversionContext>();
    Console console;
    console.rewriting = IsTerminal(console.stream);
    console.quiet = invocation.quiet;
    console.language = MessageLanguage();
    InstallConsoleHooks(*context, console);

    HeldBuffers buffers(*context);
    if (!buffers.held) {
        PrintMessage(console, Severity::Error,
                     Say(console.language, texts::kNoWorkingMemory, {std::to_string(kBufferTotal)}));
        return kExitWarnings;
    }
    SetBackgroundColour(*context, invocation.background);
    // A catalogue hears of every file once it is on disk, in run order.
    CatalogueRecorder recorder;
    const Listing catalogueListing = RecordingListing(recorder);
    ApplyInvocation(*context, invocation, listing, recorder, catalogueListing);
    const bool writing = listing == nullptr;

    if (!OpenGame(*context, console, invocation.gamePath)) return kExitUsage;
    std::string baseFolder;
    std::vector<RunJob> jobs;
    if (!UseOutputFolders(*context, console, invocation, writing, baseFolder, jobs)) return kExitUsage;
    if (writing) RemoveLeftHiddenFiles(baseFolder, jobs);
    RunJobsAndPage(*context, console, invocation, jobs, writing, recorder);
    if (writing)
        PrintSummary(console, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return console.warnings > 0 ? kExitWarnings : kExitClean;
}

}  // namespace qar::cli
