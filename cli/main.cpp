// qarconv: the command-line converter. Parses the command line and runs one
// of its commands; cli/usage.cpp tells the whole of its behaviour.
#include <csignal>
#include <cstdio>
#include <string>

#include "build_commit.h"
#include "cli/cli_texts.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/paths.h"
#include "cli/usage.h"
#include "qar_version.h"

namespace {

// "1.0.0", and the commit when built from a git checkout: "1.0.0 (commit
// 0123456789ab)", "-dirty" after it when the tracked files had changes.
constexpr char kVersion[] = QAR_VERSION_TEXT;
constexpr char kCommit[] = QAR_BUILD_COMMIT;

}  // namespace

int main(int argc, char** argv) {
    using namespace qar::cli;
#ifdef SIGXFSZ
    // A file past the process's size limit is then a write that fails, told
    // and handled like a full disk, rather than an end without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    Invocation invocation;
    std::string error;
    if (!ParseCommandLine(argc, argv, invocation, error)) {
        std::fprintf(stderr, "qarconv: %s: %s\n%s\n", Say(texts::kError).c_str(), EscapedForTerminal(error).c_str(),
                     Say(texts::kTryHelp).c_str());
        return kExitUsage;
    }
    switch (invocation.action) {
        case Action::Help:
            std::fputs(HelpText(MessageLanguage()).c_str(), stdout);
            return FinishStandardOutput(kExitClean);
        case Action::Version:
            if (kCommit[0] == '\0') {
                std::printf("qarconv %s\n", kVersion);
            } else {
                std::printf("qarconv %s (commit %s)\n", kVersion, kCommit);
            }
            return FinishStandardOutput(kExitClean);
        case Action::Convert: return RunConvertCommand(invocation);
        case Action::List: return RunListCommand(invocation);
        case Action::SampleDisc: return RunSampleDiscCommand(invocation);
    }
    return kExitUsage;
}
