// qarconv: the command-line converter. Parses the command line and runs one
// of its commands; cli/usage.cpp tells the whole of its behaviour.
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/cli_texts.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/usage.h"

namespace {

constexpr char kVersion[] = QAR_VERSION;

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
        std::fprintf(stderr, "qarconv: %s: %s\n%s\n", Say(texts::kError).c_str(), error.c_str(),
                     Say(texts::kTryHelp).c_str());
        return kExitUsage;
    }
    switch (invocation.action) {
        case Action::Help:
            std::fputs(HelpText(MessageLanguage()).c_str(), stdout);
            return FinishStandardOutput(kExitClean);
        case Action::Version: std::printf("qarconv %s\n", kVersion); return FinishStandardOutput(kExitClean);
        case Action::Convert: return RunConvertCommand(invocation);
        case Action::List: return RunListCommand(invocation);
        case Action::SampleDisc: return RunSampleDiscCommand(invocation);
    }
    return kExitUsage;
}
