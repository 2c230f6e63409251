// The engine's hooks on a console: progress on standard error, either as one
// line that is rewritten in place (a terminal) or as plain lines (a pipe or a
// file), warnings and errors as text that never waits for an answer, and the
// count of files written for the closing summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "cli/language.h"
#include "engine/conversion_context.h"

namespace qar::cli {

// A warning lets the run go on; an error is a refusal that ends it; a note
// tells what was converted quietly and changes nothing (--quiet hides it).
enum class Severity { Warning, Error, Note };

struct Console {
    std::FILE* stream = stderr;
    bool rewriting = false;  // a terminal: the status line is rewritten in place
    bool quiet = false;      // warnings and errors only: no progress, no notes, no summary
    Language language = Language::English;
    // What the engine's messages are: errors while the game folder is checked,
    // warnings during the jobs.
    Severity engineSeverity = Severity::Warning;
    // The path given as the game while it is checked: its refusal is told
    // as ExplainGameRefusal says.
    std::string gamePath;
    std::string job;      // name of the running job
    std::string file;     // the game file opened last
    std::string status;   // the status line now shown (rewriting only)
    std::string overall;  // "[done/known] " of a run with several workers (rewriting only)
    int warnings = 0;
    int notes = 0;
    std::uint64_t filesWritten = 0;
    std::uint64_t bytesWritten = 0;
    // Files written again under a name the run had written before, and
    // pictures or streams that made no file and no warning.
    std::unordered_set<std::string> namesWritten;
    std::uint64_t filesReplaced = 0;
    std::uint64_t skipped = 0;
};

// Whether `stream` is a terminal.
bool IsTerminal(std::FILE* stream);

// Points the context's hooks at `console`.
void InstallConsoleHooks(ConversionContext& context, Console& console);

// A job begins: its name is shown with "(----/----)" until it reports.
void BeginJob(Console& console, const std::string& name);
// A job ended: the rewritten line is left standing as the job's last state.
void EndJob(Console& console);

// Prints "qarconv: warning: TEXT: PATH" (or "error:", "note:") with one of the engine's
// fixed Shift-JIS texts in the console's language.
void PrintEngineMessage(Console& console, Severity severity, const char* shiftJisText, const char* path);
// Prints "qarconv: warning: TEXT" (or "error:") for a text of the command line's own.
void PrintMessage(Console& console, Severity severity, const std::string& text);

// "qarconv: N files written (X.Y MB), W warnings, S.S s", unless quiet; with
// ", R replaced" and ", K skipped" after the size when those counts are not 0,
// and a run that gave notes tells their count after the warnings ("W warnings, N notes").
void PrintSummary(Console& console, double seconds);

// The run's overall progress, shown at the front of the rewritten status line.
void SetOverallProgress(Console& console, std::size_t done, std::size_t known);

}  // namespace qar::cli
