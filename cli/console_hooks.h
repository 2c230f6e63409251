// The engine's hooks on a console: progress on standard error, either as one
// line that is rewritten in place (a terminal) or as plain lines (a pipe or a
// file), and warnings as text that never waits for an answer.
#pragma once

#include <cstdio>
#include <string>

#include "engine/conversion_context.h"

namespace qar::cli {

struct Console {
    std::FILE* stream = stderr;
    bool rewriting = false;  // a terminal: the status line is rewritten in place
    std::string job;         // name of the running job
    std::string file;        // the game file opened last
    std::string status;      // the status line now shown (rewriting only)
    int warnings = 0;
};

// Whether `stream` is a terminal.
bool IsTerminal(std::FILE* stream);

// Points the context's hooks at `console`.
void InstallConsoleHooks(ConversionContext& context, Console& console);

// A job begins: its name is shown with "(----/----)" until it reports.
void BeginJob(Console& console, const std::string& name);
// A job ended: the rewritten line is left standing as the job's last state.
void EndJob(Console& console);

// Prints "qarconv: warning: TEXT: CAPTION" with the Shift-JIS text as UTF-8.
void PrintWarning(Console& console, const char* shiftJisText, const char* caption);

}  // namespace qar::cli
