/*
 * Makes the requested folder absolute, has the sample disc written below it, and reports the
 * outcome. Messages go to standard error, so that a shell can capture standard output as the path.
 */
#include <cstdio>
#include <filesystem>

#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/paths.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"

namespace qar::cli {

int RunSampleDiscCommand(const Invocation& invocation) {
    const std::string root = AbsolutePath(invocation.sampleFolder);
    // An empty root means that no absolute path could be made; the test then stops before anything
    // is written.
    if (root.empty() || sample::WriteSampleDisc(std::filesystem::path(root)) != 0) {
        std::fprintf(stderr, "qarconv: %s: %s\n", Say(texts::kError).c_str(),
                     EscapedForTerminal(Say(texts::kSampleDiscUnwritable, {invocation.sampleFolder})).c_str());
        return kExitWarnings;
    }
    // The executable's path alone on standard output, for convert --game.
    std::fprintf(stderr, "qarconv: %s\n", Say(texts::kSampleDiscWritten, {root}).c_str());
    std::printf("%s%s\n", WithTrailingSeparator(root).c_str(), sample::kSampleExecutableName);
    return FinishStandardOutput(kExitClean);
}

}  // namespace qar::cli
