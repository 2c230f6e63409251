// The converter's two commands.
#pragma once

#include "cli/command_line.h"

namespace qar::cli {

// Runs every job of the invocation; the exit status.
int RunConvertCommand(const Invocation& invocation);

// Writes the sample disc; the exit status.
int RunSampleDiscCommand(const Invocation& invocation);

}  // namespace qar::cli
