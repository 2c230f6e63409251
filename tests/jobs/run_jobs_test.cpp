// The runner of several workers over a job of its own: a handful of units
// that each tell their progress and write one small file, some of them
// asking for the run in order, ending the job or stopping it. Whatever the
// units do, the hook calls and the files equal those of one worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "jobs/job_units.h"
#include "jobs/parallel_run.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

constexpr std::size_t kUnits = 12;

// What each unit of the fake job does besides its progress and its file.
struct Behaviour {
    std::size_t inOrder = kUnits;   // this unit used bytes an earlier unit left
    std::size_t endsJob = kUnits;   // the job ends with this unit
    std::size_t stops = kUnits;     // a stop is requested in this unit
    std::size_t planned = kUnits;   // 0: the first unit is converted by the plan
    std::size_t released = kUnits;  // this unit runs at its release
    // The run begins with this much of its output limits left, so that the
    // units meet them: files, or bytes ("unit N\n" is 7 or 8 bytes).
    std::uint32_t filesLeft = kMaxOutputFilesPerRun;
    std::uint64_t bytesLeft = kMaxOutputBytesPerRun;
};

// The units read the behaviour of the test in hand: only one runs at a time.
Behaviour g_behaviour;

JobPlan PlanFake(ConversionContext& context) {
    JobPlan plan;
    plan.places.assign(kUnits, UnitPlace::Worker);
    if (g_behaviour.planned == 0) {
        plan.places[0] = UnitPlace::Planned;
        ReportProgress(context, 0, kUnits);
    }
    if (g_behaviour.released < kUnits) plan.places[g_behaviour.released] = UnitPlace::Release;
    return plan;
}

UnitResult RunFake(ConversionContext& context, const JobPlan&, std::size_t unit, bool carried) {
    ReportProgress(context, static_cast<std::uint16_t>(unit), kUnits);
    // The plan's own unit does again what the plan did.
    if (unit == 0 && g_behaviour.planned == 0) return {};
    char name[32];
    // A unit released after a carrying one names its file so.
    std::snprintf(name, sizeof name, "J%dU%02zu%s", static_cast<int>(context.Job.ConvertCommand), unit,
                  carried ? "c" : "");
    char path[kOutputPathCapacity];
    if (FormatOutputPath(context, path, name, ".TXT") == Fault::None && CreateOutput(context, path) == Fault::None) {
        const std::string text = "unit " + std::to_string(unit) + "\n";
        const bool written = WriteOutput(context, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                            text.size())) == Fault::None;
        FinishOutput(context, path, written);
    }
    if (unit == g_behaviour.inOrder) context.Control.UsedEarlierContent = true;
    if (unit == g_behaviour.stops) context.Control.StopRequested.store(true);
    return UnitResult{unit == g_behaviour.endsJob, unit % 3 == 1};
}

constexpr UnitJob kFakeJob{PlanFake, RunFake, nullptr};

struct Observer {
    std::vector<std::string> events;
    RunObserver record{[](void* user, std::size_t job) {
                           static_cast<Observer*>(user)->events.push_back("begin " + std::to_string(job));
                       },
                       [](void* user, std::size_t job) {
                           static_cast<Observer*>(user)->events.push_back("end " + std::to_string(job));
                       },
                       nullptr, this};
};

struct Outcome {
    bool finished = false;
    std::vector<std::string> hookEvents;
    std::vector<std::string> observed;
    std::vector<std::string> files;  // name and content, in name order
    bool stopped = false;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Two jobs of the fake kind, into one folder.
Outcome RunFakeJobs(unsigned workers) {
    test::TestContext context;
    const std::vector<RunJob> jobs = {
        RunJob{JobCommand::Gallery, context->Job.OutputFolder, &kFakeJob},
        RunJob{JobCommand::Other, context->Job.OutputFolder, &kFakeJob},
    };
    Observer observer;
    Outcome outcome;
    context->Output.OutputFilesOfRun = kMaxOutputFilesPerRun - g_behaviour.filesLeft;
    context->Output.OutputBytesOfRun = kMaxOutputBytesPerRun - g_behaviour.bytesLeft;
    outcome.finished = RunJobsOnWorkers(*context, jobs, workers, observer.record);
    outcome.hookEvents = context.recorder().events;
    outcome.observed = observer.events;
    outcome.stopped = StopRequested(*context);
    for (const auto& entry : std::filesystem::directory_iterator(context.out())) {
        const std::vector<std::uint8_t> bytes = test::ReadFileBytes(entry.path());
        outcome.files.push_back(entry.path().filename().string() + ": " + std::string(bytes.begin(), bytes.end()));
    }
    std::sort(outcome.files.begin(), outcome.files.end());
    return outcome;
}

struct Case {
    const char* name;
    Behaviour behaviour;
    std::size_t filesOfOneWorker;  // what one worker leaves, as the job's loop reads
    bool finished;
};

const Case kCases[] = {
    {"every unit released in order", {}, 2 * kUnits, true},
    {"a unit that needs the units before it", {.inOrder = 5}, 2 * kUnits, true},
    {"a unit that ends its job", {.endsJob = 3}, 2 * 4, true},
    {"a stop", {.stops = 7}, 8, false},
    {"a unit converted by the plan", {.planned = 0}, 2 * (kUnits - 1), true},
    {"a unit converted at its release, after carrying ones", {.released = 9}, 2 * kUnits, true},
    // The run's limits stop it at the file that passes them, told once.
    {"the run's limit of files", {.filesLeft = 15}, 15, false},
    {"the run's limit of bytes", {.bytesLeft = 100}, 14, false},
    {"the run's limit of files after a unit in order", {.inOrder = 2, .filesLeft = 15}, 15, false},
};

TEST(RunJobsOnWorkers, SeveralWorkersGiveWhatOneWorkerGives) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_behaviour = c.behaviour;
        const Outcome alone = RunFakeJobs(1);
        EXPECT_EQ(alone.files.size(), c.filesOfOneWorker);
        EXPECT_EQ(alone.finished, c.finished);
        EXPECT_EQ(alone.stopped, !c.finished);
        if (c.behaviour.filesLeft < kMaxOutputFilesPerRun || c.behaviour.bytesLeft < kMaxOutputBytesPerRun) {
            EXPECT_EQ(std::count_if(alone.hookEvents.begin(), alone.hookEvents.end(),
                                    [](const std::string& event) { return event.rfind("warning ", 0) == 0; }),
                      1);
        }
        for (unsigned workers : {2u, 4u, 16u}) {
            SCOPED_TRACE(workers);
            EXPECT_EQ(RunFakeJobs(workers), alone);
        }
    }
}

TEST(RunJobsOnWorkers, OneWorkerRunsTheUnitsInTheirOrder) {
    g_behaviour = Behaviour{.released = 9};
    const Outcome alone = RunFakeJobs(1);
    ASSERT_EQ(alone.observed, (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1"}));
    std::vector<std::string> expected;
    for (int job = 0; job < 2; ++job) {
        for (std::size_t unit = 0; unit < kUnits; ++unit) {
            expected.push_back("progress " + std::to_string(unit) + "/" + std::to_string(kUnits));
        }
    }
    EXPECT_EQ(alone.hookEvents, expected);
    // Unit 9 runs at its release, after unit 1 and unit 4 carried.
    EXPECT_NE(std::find(alone.files.begin(), alone.files.end(), "J48U09c.TXT: unit 9\n"), alone.files.end());
    EXPECT_NE(std::find(alone.files.begin(), alone.files.end(), "J49U08.TXT: unit 8\n"), alone.files.end());
}

// The count the runner chooses when none is asked for: BMP files at most
// kBmpFileWorkers, PNG files and listings at most kDecodingWorkers, never
// more than the processors or what the system allows, never 0; a count that
// is asked for is taken as it is.
TEST(RunJobsOnWorkers, WorkersForRunChoosesWithinItsBounds) {
    const unsigned processors = platform::UsableProcessors();
    const unsigned allowed = WorkersTheSystemAllows();
    struct Case {
        PictureFormat format;
        bool writesFiles;
        unsigned most;
    };
    for (const Case& c :
         {Case{PictureFormat::Bmp, true, kBmpFileWorkers}, Case{PictureFormat::Png, true, kDecodingWorkers},
          Case{PictureFormat::Bmp, false, kDecodingWorkers}}) {
        const unsigned chosen = WorkersForRun(0, c.format, c.writesFiles);
        EXPECT_GE(chosen, 1u);
        EXPECT_LE(chosen, std::min({c.most, processors, allowed}));
        for (const unsigned asked : {1u, 3u, 256u}) EXPECT_EQ(WorkersForRun(asked, c.format, c.writesFiles), asked);
    }
    // A listing and PNG output leave the releasing thread a processor of its own.
    if (processors >= kReleasingThreadFrom) {
        EXPECT_LE(WorkersForRun(0, PictureFormat::Png, true), processors - 1);
    }
}

}  // namespace
}  // namespace qar
