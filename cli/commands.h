// The converter's commands.
#pragma once

#include "cli/command_line.h"

namespace qar::cli {

// Runs every job of the invocation; the exit status. With `listing` set, the
// files are told to it instead of written, no folder is made and no summary
// is printed.
int RunConvertCommand(const Invocation& invocation, const Listing* listing = nullptr);

// Prints what convert would write, one JSON object per file; the exit status.
int RunListCommand(const Invocation& invocation);

// Writes the sample disc; the exit status.
int RunSampleDiscCommand(const Invocation& invocation);

// Flushes standard output and checks that everything printed there arrived:
// `status` when it did, otherwise kExitWarnings after an error on standard
// error (a full disk or a closed file under a redirection would otherwise
// pass for a whole listing).
int FinishStandardOutput(int status);

}  // namespace qar::cli
