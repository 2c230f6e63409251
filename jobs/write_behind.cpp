#include "jobs/write_behind.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/file_access.h"
#include "engine/messages.h"
#include "jobs/output_names.h"
#include "output/destination.h"
#include "platform/file.h"

namespace qar {
namespace {

// Large files are written in pieces of this size, so that a stop takes
// effect within one piece.
constexpr std::size_t kPieceBytes = std::size_t{256} * 1024;

// A whole file handed to the thread. `file`, `path` and `bytes` are the
// thread's from the moment it is queued until its step is final; the step is
// stored last, and read first.
struct Pending {
    enum class Step { Waiting, Named, Failed, Dropped };
    platform::UnnamedFile file;
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::atomic<Step> step{Step::Waiting};
    bool diskFull = false;
};

// A hook call held until the files before it are settled, or a file.
enum class Kind { Output, Progress, Refresh, Opened, Written, Skipped, Picture, Sound, File, JobBegins, JobEnds };
struct Held {
    Kind kind = Kind::Progress;
    std::uint16_t index = 0;
    std::uint16_t total = 0;
    std::string path{};       // Opened: the game file; Written, listed: the output file
    std::string source{};     // listed: the game file
    std::uint64_t bytes = 0;  // Written: the size; JobBegins, JobEnds: the job
    ListedPicture picture{};
    ListedSound sound{};
    ListedFile listedFile{};
    std::unique_ptr<Pending> pending{};                  // Output
    void (*job)(void* user, std::size_t job) = nullptr;  // JobBegins, JobEnds: the runner's call
    void* jobUser = nullptr;
    std::size_t pendingBytes = 0;  // Output: the file's size, as counted against kBytesBehind
    bool hidden = false;           // Output: the file waits under a hidden name
};

}  // namespace

struct WriteBehind::State {
    explicit State(ConversionContext& run) : context(run) {}

    ConversionContext& context;
    Hooks front;
    const Listing* frontListing = nullptr;
    Listing listing;
    OutputBehind behind;

    // The worker's own: the calls and files not yet settled, in order.
    std::deque<Held> held;
    std::size_t filesAhead = 0;
    std::size_t bytesAhead = 0;
    std::size_t hiddenAhead = 0;                   // of the files ahead, those under hidden names
    std::vector<std::vector<std::uint8_t>> spare;  // byte vectors of settled files, for the next ones
    std::string unnamed;                           // the last file that did not take its name
    bool jobBegun = false;                         // a job's beginning was told, and not its end
    OutputNames names;                             // of the output folders, for the names that need a look

    // The files for the thread, in order, in a ring that the worker fills
    // (`pushed`) and the thread empties (`popped`, its own): no lock is
    // shared, so that neither ever waits on the other's turn on a processor.
    // At most kFilesBehind files wait, and so never more than the ring holds.
    std::array<Pending*, kFilesBehind> ring{};
    std::atomic<std::size_t> pushed{0};
    std::size_t popped = 0;
    // Bumped to wake the thread: for every kWakeFor files, when the worker
    // waits for one, and at the end (`quit`).
    std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> quit{false};
    // The files the thread could not write or name (its own count), and
    // those of them the worker has told: after a failure no file takes its
    // name until it is told (which, for a full disk, stops the run).
    std::size_t failures = 0;
    std::atomic<std::size_t> failuresTold{0};
    std::thread thread;
};

namespace {

using State = WriteBehind::State;

bool Stopped(const State& state) {
    return StopRequested(state.context);
}

// ---- The thread: writes and names each file in turn ---------------------------

bool WriteWhole(const State& state, Pending& pending) {
    const std::span<const std::uint8_t> bytes = pending.bytes;
    for (std::size_t done = 0; done < bytes.size(); done += kPieceBytes) {
        if (Stopped(state)) return false;
        const std::size_t piece = std::min(kPieceBytes, bytes.size() - done);
        if (!platform::WriteAll(pending.file.handle, bytes.data() + done, piece)) return false;
    }
    return !Stopped(state);
}

// The thread wakes for a few files at a time, or when the worker waits.
constexpr std::size_t kWakeFor = 16;
static_assert(kFilesBehind % kWakeFor == 0 && kWakeFor <= kFilesBehind);

void Wake(State& state) {
    state.wake.fetch_add(1, std::memory_order_release);
    state.wake.notify_one();
}

void Finish(Pending& pending, Pending::Step step, bool diskFull) {
    pending.diskFull = diskFull;
    pending.step.store(step, std::memory_order_release);
    pending.step.notify_all();
}

void WriterLoop(State& state) {
    for (;;) {
        const std::uint32_t seen = state.wake.load(std::memory_order_acquire);
        if (state.popped == state.pushed.load(std::memory_order_acquire)) {
            if (state.quit.load(std::memory_order_acquire)) return;
            state.wake.wait(seen, std::memory_order_acquire);
            continue;
        }
        Pending& pending = *state.ring[state.popped % kFilesBehind];
        ++state.popped;
        // A failure not yet told holds back every later name.
        for (std::size_t told = state.failuresTold.load(std::memory_order_acquire); told < state.failures;
             told = state.failuresTold.load(std::memory_order_acquire)) {
            state.failuresTold.wait(told, std::memory_order_acquire);
        }
        if (!WriteWhole(state, pending)) {
            const bool diskFull = platform::LastFailureWasDiskFull();
            platform::DiscardUnnamed(pending.file);
            // A stop is silent; any other failure is told when the worker's
            // calls come to the file.
            if (Stopped(state)) {
                Finish(pending, Pending::Step::Dropped, false);
            } else {
                ++state.failures;
                Finish(pending, Pending::Step::Failed, diskFull);
            }
        } else if (Stopped(state)) {
            platform::DiscardUnnamed(pending.file);
            Finish(pending, Pending::Step::Dropped, false);
        } else if (platform::NameUnnamed(pending.file, pending.path.c_str())) {
            Finish(pending, Pending::Step::Named, false);
        } else {
            const bool diskFull = platform::LastFailureWasDiskFull();
            ++state.failures;
            Finish(pending, Pending::Step::Failed, diskFull);
        }
    }
}

// ---- The worker: hook calls held behind the files, and made in order ------------

// A file the thread could not write or name is told as FinishOutput tells
// a file that failed: a full disk stops the run.
void TellFailed(State& state, const Pending& pending) {
    state.unnamed = pending.path;
    if (Stopped(state)) return;
    if (state.front.ShowWarning != nullptr) {
        state.front.ShowWarning(state.front.user, pending.diskFull ? messages::kDiskFull : messages::kFileUnwritable,
                                pending.path.c_str());
    }
    if (pending.diskFull) {
        state.context.Output.DiskFull = true;
        state.context.Control.StopRequested.store(true);
    }
}

// Whether a held call tells of a file: told whenever the file took its name,
// also after a stop, so that every file the thread named before the stop is
// counted and listed as the worker alone would have told it then.
bool TellsOfAFile(Kind kind) {
    return kind == Kind::Written || kind == Kind::Picture || kind == Kind::Sound || kind == Kind::File;
}

// Makes a held call, as the hooks would have made it then: nothing of a file
// that did not take its name, and after a stop nothing but what tells of a
// file that did.
void Make(State& state, const Held& call) {
    if (call.kind == Kind::JobEnds) {
        if (state.jobBegun) call.job(call.jobUser, static_cast<std::size_t>(call.bytes));
        state.jobBegun = false;
        return;
    }
    if (Stopped(state) && !TellsOfAFile(call.kind)) return;
    const Hooks& front = state.front;
    const Listing* listing = state.frontListing;
    const bool ofUnnamed = call.path == state.unnamed;
    switch (call.kind) {
        case Kind::Output:
        case Kind::JobEnds: break;
        case Kind::JobBegins:
            call.job(call.jobUser, static_cast<std::size_t>(call.bytes));
            state.jobBegun = true;
            break;
        case Kind::Progress: front.ReportProgress(front.user, call.index, call.total); break;
        case Kind::Refresh: front.RefreshPreview(front.user); break;
        case Kind::Opened: front.InputOpened(front.user, call.path.c_str()); break;
        case Kind::Written:
            if (!ofUnnamed) front.OutputWritten(front.user, call.path.c_str(), call.bytes);
            break;
        case Kind::Skipped: front.OutputSkipped(front.user); break;
        case Kind::Picture: {
            ListedPicture picture = call.picture;
            picture.path = call.path.c_str();
            picture.source = call.source.c_str();
            if (!ofUnnamed) listing->Picture(listing->user, picture);
            break;
        }
        case Kind::Sound: {
            ListedSound sound = call.sound;
            sound.path = call.path.c_str();
            sound.source = call.source.c_str();
            if (!ofUnnamed) listing->Sound(listing->user, sound);
            break;
        }
        case Kind::File: {
            ListedFile file = call.listedFile;
            file.path = call.path.c_str();
            file.source = call.source.c_str();
            if (!ofUnnamed) listing->File(listing->user, file);
            break;
        }
    }
}

// Waits until the thread is done with `pending`, waking it for the files
// before it that it has not taken yet.
void WaitFor(State& state, Pending& pending) {
    Wake(state);
    pending.step.wait(Pending::Step::Waiting, std::memory_order_acquire);
}

// Makes the held calls in order, up to the first file not yet named; with
// `wait`, all of them, waiting for each file.
void Drain(State& state, bool wait) {
    while (!state.held.empty()) {
        Held& call = state.held.front();
        if (call.kind == Kind::Output) {
            Pending& pending = *call.pending;
            Pending::Step step = pending.step.load(std::memory_order_acquire);
            if (step == Pending::Step::Waiting) {
                if (!wait) return;
                WaitFor(state, pending);
                step = pending.step.load(std::memory_order_acquire);
            }
            if (step == Pending::Step::Failed) {
                TellFailed(state, pending);
                state.failuresTold.fetch_add(1, std::memory_order_release);
                state.failuresTold.notify_all();
            }
            if (step == Pending::Step::Named) state.unnamed.clear();
            if (step == Pending::Step::Dropped) state.unnamed = pending.path;
            --state.filesAhead;
            state.bytesAhead -= call.pendingBytes;
            if (call.hidden) --state.hiddenAhead;
            pending.bytes.clear();
            if (state.spare.size() <= kFilesBehind) state.spare.push_back(std::move(pending.bytes));
        } else {
            Make(state, call);
        }
        state.held.pop_front();
    }
}

// Holds `call` behind the files still waiting, or makes it now when none waits.
void Hold(State& state, Held call) {
    if (state.held.empty()) {
        Make(state, call);
        return;
    }
    state.held.push_back(std::move(call));
    Drain(state, false);
}

State& StateOf(void* user) {
    return *static_cast<State*>(user);
}

void HoldProgress(void* user, std::uint16_t index, std::uint16_t total) {
    Hold(StateOf(user), Held{.kind = Kind::Progress, .index = index, .total = total});
}

void HoldRefresh(void* user) {
    Hold(StateOf(user), Held{.kind = Kind::Refresh});
}

void HoldOpened(void* user, const char* path) {
    Hold(StateOf(user), Held{.kind = Kind::Opened, .path = path});
}

void HoldWritten(void* user, const char* path, std::uint64_t bytes) {
    Hold(StateOf(user), Held{.kind = Kind::Written, .path = path, .bytes = bytes});
}

void HoldSkipped(void* user) {
    Hold(StateOf(user), Held{.kind = Kind::Skipped});
}

// A warning may be followed by a stop, which would silence what is held:
// it waits for the files before it instead.
void SettleThenWarn(void* user, const char* text, const char* caption) {
    State& state = StateOf(user);
    Drain(state, true);
    if (!Stopped(state)) state.front.ShowWarning(state.front.user, text, caption);
}

void SettleThenNote(void* user, const char* text, const char* caption) {
    State& state = StateOf(user);
    Drain(state, true);
    if (!Stopped(state)) state.front.ShowNote(state.front.user, text, caption);
}

template <typename Record>
Held HeldListed(Kind kind, Record Held::*slot, const Record& record) {
    Held call;
    call.kind = kind;
    call.path = record.path != nullptr ? record.path : "";
    call.source = record.source != nullptr ? record.source : "";
    call.*slot = record;
    (call.*slot).path = nullptr;
    (call.*slot).source = nullptr;
    return call;
}

void HoldPicture(void* user, const ListedPicture& picture) {
    Hold(StateOf(user), HeldListed(Kind::Picture, &Held::picture, picture));
}

void HoldSound(void* user, const ListedSound& sound) {
    Hold(StateOf(user), HeldListed(Kind::Sound, &Held::sound, sound));
}

void HoldFile(void* user, const ListedFile& file) {
    Hold(StateOf(user), HeldListed(Kind::File, &Held::listedFile, file));
}

// ---- Files handed over ----------------------------------------------------------

bool WaitsToTake(const State& state, const char* path) {
    return std::any_of(state.held.begin(), state.held.end(),
                       [path](const Held& call) { return call.kind == Kind::Output && call.pending->path == path; });
}

bool HasRoomFor(const State& state, std::size_t bytes, bool hidden) {
    return state.filesAhead < kFilesBehind && (!hidden || state.hiddenAhead < kHiddenBehind) &&
           (state.filesAhead == 0 || bytes <= kBytesBehind - std::min(kBytesBehind, state.bytesAhead));
}

// Waits until the oldest file waiting is settled (Drain then takes it).
void WaitForOldest(State& state) {
    for (const Held& call : state.held) {
        if (call.kind != Kind::Output) continue;
        WaitFor(state, *call.pending);
        return;
    }
}

bool Take(void* user, platform::UnnamedFile& file, const char* path, std::vector<std::uint8_t>& bytes) {
    State& state = StateOf(user);
    // Whether the name may take the file is judged as it stands after the
    // files before it: one of them may be going to the same name.
    // Names are looked at only where something may stand (OutputNames).
    const bool mayStand = state.names.MayStand(path);
    state.names.Give(path);
    if (mayStand) {
        if (WaitsToTake(state, path)) Drain(state, true);
        if (platform::DiscardIfRefused(file, path)) return false;
    }
    const bool hidden = !file.hiddenName.empty();
    while (!HasRoomFor(state, bytes.size(), hidden)) {
        Drain(state, false);
        if (HasRoomFor(state, bytes.size(), hidden)) break;
        WaitForOldest(state);
    }
    auto pending = std::make_unique<Pending>();
    pending->file = std::move(file);
    file = platform::UnnamedFile{};
    pending->path = path;
    pending->bytes.swap(bytes);
    if (!state.spare.empty()) {
        bytes.swap(state.spare.back());
        state.spare.pop_back();
    }
    Held call{.kind = Kind::Output};
    call.pendingBytes = pending->bytes.size();
    call.hidden = hidden;
    state.hiddenAhead += hidden ? 1 : 0;
    ++state.filesAhead;
    state.bytesAhead += call.pendingBytes;
    Pending* queued = pending.get();
    call.pending = std::move(pending);
    state.held.push_back(std::move(call));
    const std::size_t pushed = state.pushed.load(std::memory_order_relaxed);
    state.ring[pushed % kFilesBehind] = queued;
    state.pushed.store(pushed + 1, std::memory_order_release);
    if ((pushed + 1) % kWakeFor == 0) Wake(state);
    Drain(state, false);
    return true;
}

void SettleAll(void* user) {
    Drain(StateOf(user), true);
}

// Whether the files of `context` may be written behind it.
bool Applies(const ConversionContext& context) {
    const Hooks& hooks = context.hooks;
    return DestinationOf(context).writesFiles && !context.Settings.KeepFailedOutput &&
           hooks.CreateOutputFile == nullptr && hooks.KeepOutputFile == nullptr &&
           hooks.OutputPieceWritten == nullptr && context.Output.Behind == nullptr;
}

}  // namespace

WriteBehind::WriteBehind(ConversionContext& context, bool wanted) {
    if (!wanted || !Applies(context)) return;
    auto state = std::make_unique<State>(context);
    try {
        state->thread = std::thread(WriterLoop, std::ref(*state));
    } catch (const std::system_error&) {
        return;
    }
    State& own = *state;
    own.front = context.hooks;
    Hooks& hooks = context.hooks;
    const Hooks& front = own.front;
    if (front.ReportProgress != nullptr) hooks.ReportProgress = HoldProgress;
    if (front.RefreshPreview != nullptr) hooks.RefreshPreview = HoldRefresh;
    if (front.ShowWarning != nullptr) hooks.ShowWarning = SettleThenWarn;
    if (front.ShowNote != nullptr) hooks.ShowNote = SettleThenNote;
    if (front.InputOpened != nullptr) hooks.InputOpened = HoldOpened;
    if (front.OutputWritten != nullptr) hooks.OutputWritten = HoldWritten;
    if (front.OutputSkipped != nullptr) hooks.OutputSkipped = HoldSkipped;
    hooks.user = &own;
    own.frontListing = context.Settings.Listener;
    if (own.frontListing != nullptr) {
        const Listing& listing = *own.frontListing;
        own.listing =
            Listing{listing.Picture != nullptr ? HoldPicture : nullptr, listing.Sound != nullptr ? HoldSound : nullptr,
                    &own, listing.File != nullptr ? HoldFile : nullptr};
        context.Settings.Listener = &own.listing;
    }
    own.behind = OutputBehind{Take, SettleAll, &own};
    context.Output.Behind = &own.behind;
    state_ = std::move(state);
}

WriteBehind::~WriteBehind() {
    if (state_ == nullptr) return;
    State& state = *state_;
    Drain(state, true);
    ConversionContext& context = state.context;
    context.hooks = state.front;
    context.Settings.Listener = state.frontListing;
    context.Output.Behind = nullptr;
    std::vector<std::uint8_t>().swap(context.Output.HeldBytes);
    state.quit.store(true, std::memory_order_release);
    Wake(state);
    state.thread.join();
}

void WriteBehind::Settle() {
    if (state_ != nullptr) Drain(*state_, true);
}

void WriteBehind::TellJob(void (*call)(void* user, std::size_t job), void* user, std::size_t job, bool begins) {
    if (call == nullptr) return;
    if (state_ == nullptr) {
        call(user, job);
        return;
    }
    Held told{.kind = begins ? Kind::JobBegins : Kind::JobEnds};
    told.bytes = job;
    told.job = call;
    told.jobUser = user;
    Hold(*state_, std::move(told));
}

}  // namespace qar
