/*
 * Turns the engine's callbacks into console text and running counts, all held in one Console that
 * reaches each callback through the hooks' user pointer. InstallConsoleHooks has to run before the
 * engine reports anything. Progress goes through ShowStatus, which either rewrites one line on a
 * terminal or prints a line per report. Warnings, notes and errors meet in PrintMessage, which
 * lifts the status line out of the way and puts it back afterwards. The counts gathered on the way
 * feed PrintSummary, and the warning count also decides the exit status of a conversion.
 */
#include "cli/console_hooks.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/game_refusal.h"
#include "cli/paths.h"

namespace qar::cli {
namespace {

constexpr double kBytesPerMegabyte = 1e6;

// Erases the status line before something else is printed over it. Terminals
// on POSIX take the erase-to-end-of-line sequence; Windows consoles need not
// understand it, so there the old line is blanked with spaces.
void ClearStatus(Console& console) {
    if (!console.rewriting || console.status.empty()) return;
#ifdef _WIN32
    // The empty string is padded to the old line's length: a status of 20 bytes is covered by 20
    // spaces, and the second return puts the cursor back at the start.
    std::fprintf(console.stream, "\r%*s\r", static_cast<int>(console.status.size()), "");
#else
    std::fputs("\r\x1b[K", console.stream);
#endif
    console.status.clear();
}

void ShowStatus(Console& console, const std::string& line) {
    if (console.quiet) return;
    if (console.rewriting) {
        ClearStatus(console);
        std::fputs(line.c_str(), console.stream);
        // Kept so that ClearStatus knows how much to blank and PrintMessage can show the line
        // again.
        console.status = line;
    } else {
        std::fprintf(console.stream, "%s\n", line.c_str());
    }
    // A rewritten line has no newline, so a buffered stream could hold it back without this.
    std::fflush(console.stream);
}

void OnProgress(void* user, std::uint16_t index, std::uint16_t total) {
    auto& console = *static_cast<Console*>(user);
    char counter[32];
    std::snprintf(counter, sizeof counter, "(%04d/%04d)", index, total);
    // On a terminal this gives, for example, "[3/20] fighter:5 (0012/0340)", followed by the file
    // opened last; plain lines go without the overall part.
    std::string line = (console.rewriting ? console.overall : std::string()) + console.job + " " + counter;
    if (!console.file.empty()) line += " " + console.file;
    ShowStatus(console, line);
}

void OnRefresh(void*) {}

void OnWarning(void* user, const char* text, const char* caption) {
    auto& console = *static_cast<Console*>(user);
    // The paths are compared by content, and the null test must come first because a std::string
    // cannot be compared with a null pointer. OpenGame empties gamePath once the game is accepted,
    // so warnings of the jobs keep their own text.
    if (!console.gamePath.empty() && caption != nullptr && console.gamePath == caption) {
        text = ExplainGameRefusal(text, caption);
    }
    PrintEngineMessage(console, console.engineSeverity, text, caption);
}

void OnNote(void* user, const char* text, const char* caption) {
    PrintEngineMessage(*static_cast<Console*>(user), Severity::Note, text, caption);
}

void OnInputOpened(void* user, const char* path) {
    static_cast<Console*>(user)->file = PrintablePath(path);
}

void OnOutputWritten(void* user, const char* path, std::uint64_t bytes) {
    auto& console = *static_cast<Console*>(user);
    ++console.filesWritten;
    console.bytesWritten += bytes;
    // insert gives false for a name already in the set: a name written three times adds 3 to
    // filesWritten and 2 to filesReplaced.
    if (!console.namesWritten.insert(path).second) ++console.filesReplaced;
}

void OnOutputSkipped(void* user) {
    ++static_cast<Console*>(user)->skipped;
}

// A count in a text for one and a text for more (or none).
std::string Counted(Language language, std::uint64_t count, Words one, Words many) {
    return count == 1 ? Say(language, one) : Say(language, many, {std::to_string(count)});
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// Only the address of `console` is stored, so it must outlive every use of these hooks.
void InstallConsoleHooks(ConversionContext& context, Console& console) {
    context.hooks.ReportProgress = OnProgress;
    context.hooks.RefreshPreview = OnRefresh;
    context.hooks.ShowWarning = OnWarning;
    context.hooks.ShowNote = OnNote;
    context.hooks.InputOpened = OnInputOpened;
    context.hooks.OutputWritten = OnOutputWritten;
    context.hooks.OutputSkipped = OnOutputSkipped;
    context.hooks.user = &console;
}

void BeginJob(Console& console, const std::string& name) {
    console.job = name;
    // Otherwise the new job's first progress could name a file of the job before.
    console.file.clear();
    if (console.rewriting) ShowStatus(console, console.overall + name + " (----/----)");
}

void EndJob(Console& console) {
    if (!console.rewriting || console.status.empty()) return;
    std::fputc('\n', console.stream);
    std::fflush(console.stream);
    // With the status forgotten, the next ClearStatus leaves the finished line alone.
    console.status.clear();
}

void SetOverallProgress(Console& console, std::size_t done, std::size_t known) {
    char text[48];
    // Two 64-bit counts take at most 20 digits each, so 45 bytes with the punctuation and the
    // terminator are enough.
    std::snprintf(text, sizeof text, "[%zu/%zu] ", done, known);
    console.overall = text;
}

void PrintMessage(Console& console, Severity severity, const std::string& text) {
    // Counted even when quiet, since the exit status depends on it; errors are not counted here,
    // their callers return a failing status themselves.
    if (severity == Severity::Warning) ++console.warnings;
    if (severity == Severity::Note) {
        ++console.notes;
        if (console.quiet) return;
    }
    const std::string label = Say(console.language, severity == Severity::Error  ? texts::kError
                                                    : severity == Severity::Note ? texts::kNote
                                                                                 : texts::kWarning);
    // Copied first, because ClearStatus empties console.status.
    const std::string shown = console.status;
    ClearStatus(console);
    // Windows consoles get the UTF-8 bytes as they are, like every other
    // stream; whatever a disc or a user put into the text is escaped.
    std::fprintf(console.stream, "qarconv: %s: %s\n", label.c_str(), EscapedForTerminal(text).c_str());
    if (!shown.empty()) ShowStatus(console, shown);
    std::fflush(console.stream);
}

void PrintEngineMessage(Console& console, Severity severity, const char* shiftJisText, const char* path) {
    std::string text = MessageText(shiftJisText, console.language);
    // A message without a file to name stands as it is.
    if (path == nullptr) {
        PrintMessage(console, severity, text);
        return;
    }
    // The Japanese texts end as sentences; before the path the colon ends them.
    if (!text.empty() && text.back() == '.') text.pop_back();
    PrintMessage(console, severity, text + ": " + PrintablePath(path));
}

void PrintSummary(Console& console, double seconds) {
    if (console.quiet) return;
    ClearStatus(console);
    const Language language = console.language;
    char megabytes[32];
    // Megabytes are decimal: 2,340,000 bytes are shown as "2.3".
    std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(console.bytesWritten) / kBytesPerMegabyte);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    std::string line = console.filesWritten == 1
                           ? Say(language, texts::kOneFileWritten, {megabytes})
                           : Say(language, texts::kFilesWritten, {std::to_string(console.filesWritten), megabytes});
    // The counts that are 0 are left out, and so are notes where there were none.
    if (console.filesReplaced > 0) line += Say(language, texts::kReplaced, {std::to_string(console.filesReplaced)});
    if (console.skipped > 0) line += Say(language, texts::kSkipped, {std::to_string(console.skipped)});
    line += Counted(language, static_cast<std::uint64_t>(console.warnings), texts::kOneWarning, texts::kWarnings);
    if (console.notes > 0) {
        line += Counted(language, static_cast<std::uint64_t>(console.notes), texts::kOneNote, texts::kNotes);
    }
    line += Say(language, texts::kSeconds, {elapsed});
    std::fprintf(console.stream, "qarconv: %s\n", line.c_str());
    std::fflush(console.stream);
}

int FinishStandardOutput(int status) {
    const bool flushed = std::fflush(stdout) == 0;
    // Both tests are needed: an earlier failed write leaves the stream's error flag set, although
    // a later flush with nothing left to write can succeed.
    if (flushed && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "qarconv: %s: %s\n", Say(texts::kError).c_str(), Say(texts::kStandardOutput).c_str());
    return kExitWarnings;
}

}  // namespace qar::cli
