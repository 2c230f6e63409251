// The sample catalogue written once per run of the suite, and the Gallery and
// Other jobs run over it once, for the tests that look at a whole job.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/conversion_context.h"
#include "jobs/jobs.h"
#include "platform/file.h"
#include "sampledisc/sample_catalogue.h"
#include "sampledisc/sample_disc.h"
#include "tests/support/test_context.h"

namespace qar::test {

// What one finished job left: its hook calls and whether InputHandle was none.
struct JobRecord {
    Recorder recorder;
    bool inputClosed = false;
};

struct CatalogueRun {
    TempDir disc;    // the game folder: every catalogue file below DATA/
    TempDir output;  // the BMP files of both jobs
    bool written = false;
    JobRecord gallery;
    JobRecord other;
};

// The background colour the shared runs flatten onto: no channel 0 or 255, so
// that a blend that ignores it shows.
inline constexpr Rgb kCatalogueBackground{40, 200, 90};

inline std::string GameRootOf(const TempDir& disc) {
    return disc.folder();
}

// The game path as the jobs build it: GameRoot (with its separator), a second
// separator, then the path below the root with the platform's separator.
inline std::string BuiltPath(const std::string& gameRoot, const std::string& pathBelowRoot) {
    std::string path = gameRoot + platform::kSeparator + pathBelowRoot;
    for (std::size_t i = gameRoot.size(); i < path.size(); ++i) {
        if (path[i] == '/') path[i] = platform::kSeparator;
    }
    return path;
}

// Runs `job` with a fresh context whose GameRoot is `disc` and whose output
// goes to `output`; the context's buffers are released afterwards.
template <typename Job>
JobRecord RunJob(const TempDir& disc, const std::filesystem::path& output, Job job) {
    TestContext context;
    std::snprintf(context->Settings.GameRoot, sizeof context->Settings.GameRoot, "%s", GameRootOf(disc).c_str());
    std::string out = output.string();
    if (out.back() != platform::kSeparator) out += platform::kSeparator;
    std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s", out.c_str());
    SetBackgroundColour(*context, kCatalogueBackground);
    job(*context);
    return JobRecord{context.recorder(), context->Input.InputHandle == platform::kNoFile};
}

inline CatalogueRun& SharedCatalogueRun() {
    static const std::unique_ptr<CatalogueRun> run = [] {
        auto made = std::make_unique<CatalogueRun>();
        made->written = sample::WriteSampleCatalogue(made->disc.path()) == 0;
        if (made->written) {
            made->gallery = RunJob(made->disc, made->output.path(), RunGalleryJob);
            made->other = RunJob(made->disc, made->output.path(), RunOtherJob);
        }
        return made;
    }();
    return *run;
}

// The BMP name a drawn picture gets under its file's prefix.
inline std::string BmpName(const std::string& prefix, int number) {
    char suffix[16] = "";
    if (number >= 0) std::snprintf(suffix, sizeof suffix, "%03X", static_cast<unsigned>(number));
    return prefix + suffix + ".BMP";
}

inline constexpr int kFullAlpha = 255;
inline constexpr int kOpaqueFrom = 254;

// Alpha of a stored palette colour on the 0-255 scale: 0x80 and above are
// opaque, below that the console's scale is doubled.
inline int PaletteAlpha(const sample::ConsoleColour& colour) {
    return colour.alpha >= 0x80 ? kFullAlpha : 2 * colour.alpha;
}

}  // namespace qar::test
