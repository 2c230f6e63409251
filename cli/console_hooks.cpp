#include "cli/console_hooks.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/file.h"

namespace qar::cli {
namespace {

// Erases the status line before something else is printed over it. Terminals
// on POSIX take the erase-to-end-of-line sequence; Windows consoles need not
// understand it, so there the old line is blanked with spaces.
void ClearStatus(Console& console) {
    if (!console.rewriting || console.status.empty()) return;
#ifdef _WIN32
    std::fprintf(console.stream, "\r%*s\r", static_cast<int>(console.status.size()), "");
#else
    std::fputs("\r\x1b[K", console.stream);
#endif
    console.status.clear();
}

void ShowStatus(Console& console, const std::string& line) {
    if (console.rewriting) {
        ClearStatus(console);
        std::fputs(line.c_str(), console.stream);
        console.status = line;
    } else {
        std::fprintf(console.stream, "%s\n", line.c_str());
    }
    std::fflush(console.stream);
}

void OnProgress(void* user, std::uint16_t index, std::uint16_t total) {
    auto& console = *static_cast<Console*>(user);
    char counter[32];
    std::snprintf(counter, sizeof counter, "(%04d/%04d)", index, total);
    std::string line = console.job + " " + counter;
    if (!console.file.empty()) line += " " + console.file;
    ShowStatus(console, line);
}

void OnRefresh(void*) {}

void OnWarning(void* user, const char* text, const char* caption) {
    PrintWarning(*static_cast<Console*>(user), text, caption);
}

void OnInputOpened(void* user, const char* path) {
    static_cast<Console*>(user)->file = path;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

void InstallConsoleHooks(ConversionContext& context, Console& console) {
    context.hooks.ReportProgress = OnProgress;
    context.hooks.RefreshPreview = OnRefresh;
    context.hooks.ShowWarning = OnWarning;
    context.hooks.InputOpened = OnInputOpened;
    context.hooks.user = &console;
}

void BeginJob(Console& console, const std::string& name) {
    console.job = name;
    console.file.clear();
    if (console.rewriting) ShowStatus(console, name + " (----/----)");
}

void EndJob(Console& console) {
    if (!console.rewriting || console.status.empty()) return;
    std::fputc('\n', console.stream);
    std::fflush(console.stream);
    console.status.clear();
}

void PrintWarning(Console& console, const char* shiftJisText, const char* caption) {
    ++console.warnings;
    const std::string shown = console.status;
    ClearStatus(console);
    // Windows consoles get the UTF-8 bytes as they are, like every other stream.
    std::fprintf(console.stream, "qarconv: warning: %s: %s\n", platform::ShiftJisToUtf8(shiftJisText).c_str(), caption);
    if (!shown.empty()) ShowStatus(console, shown);
    std::fflush(console.stream);
}

}  // namespace qar::cli
