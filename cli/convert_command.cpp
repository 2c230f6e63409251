#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_hooks.h"
#include "cli/paths.h"
#include "engine/game_folder.h"

namespace qar::cli {
namespace {

constexpr std::size_t kBufferTotal =
    kRawBufferSize + kDecodeBufferSize + kPaletteBankSize + kPreviewPixelsSize + kPreviewInfoSize;

// The folder that `command` writes into below `base` (which ends with its
// separator): `base` itself, or the job's own folder with Layout::Tree.
std::string JobFolder(const std::string& base, Layout layout, int command) {
    if (layout == Layout::Flat) return base;
    if (command >= 0 && command < kFighterCount) {
        char fighter[8];
        std::snprintf(fighter, sizeof fighter, "%02d", command);
        return base + "fighters" + platform::kSeparator + fighter + platform::kSeparator;
    }
    return base + JobName(command) + platform::kSeparator;
}

// OutputFolder: `folder` (absolute) with its separator, created when missing.
bool UseOutputFolder(ConversionContext& context, Console& console, const std::string& folder) {
    if (!platform::MakeDirectories(folder.c_str())) {
        PrintMessage(console, Severity::Error, "cannot create the output folder " + PrintablePath(folder));
        return false;
    }
    const std::string withSeparator = WithTrailingSeparator(folder);
    if (withSeparator.size() >= kPathCapacity) {
        PrintMessage(console, Severity::Error,
                     "the output folder's path passes " + std::to_string(kPathCapacity - 1) +
                         " characters: " + PrintablePath(withSeparator));
        return false;
    }
    std::snprintf(context.OutputFolder, sizeof context.OutputFolder, "%s", withSeparator.c_str());
    return true;
}

// The fixed buffers, held for the whole command and released on every way out.
struct HeldBuffers {
    ConversionContext& context;
    bool held = false;
    explicit HeldBuffers(ConversionContext& owner) : context(owner) { held = ObtainBuffers(context) == 0; }
    ~HeldBuffers() {
        if (held) ReleaseBuffers(context);
    }
    HeldBuffers(const HeldBuffers&) = delete;
    HeldBuffers& operator=(const HeldBuffers&) = delete;
};

}  // namespace

int RunConvertCommand(const Invocation& invocation) {
    const auto started = std::chrono::steady_clock::now();
    auto context = std::make_unique<ConversionContext>();
    Console console;
    console.rewriting = IsTerminal(console.stream);
    console.quiet = invocation.quiet;
    console.language = UserLanguage();
    InstallConsoleHooks(*context, console);

    HeldBuffers buffers(*context);
    if (!buffers.held) {
        PrintMessage(console, Severity::Error,
                     "cannot obtain the working memory (" + std::to_string(kBufferTotal) + " bytes)");
        return kExitWarnings;
    }
    SetBackgroundColour(*context, invocation.background);

    // The game path is made absolute first: GameRoot is cut from it, and an
    // executable named without a folder would otherwise give an empty root.
    // A game folder that is refused ends the run: its messages are errors.
    const std::string game = AbsolutePath(invocation.gamePath);
    console.engineSeverity = Severity::Error;
    if (OpenGameFolder(*context, game.empty() ? invocation.gamePath.c_str() : game.c_str()) != 0) {
        return kExitUsage;
    }
    console.engineSeverity = Severity::Warning;

    const std::string base = AbsolutePath(invocation.outputFolder.empty() ? std::string(".") : invocation.outputFolder);
    if (base.empty()) {
        PrintMessage(console, Severity::Error, "cannot tell the current folder");
        return kExitUsage;
    }
    if (!UseOutputFolder(*context, console, base)) return kExitUsage;
    const std::string baseFolder = context->OutputFolder;

    for (int command : invocation.commands) {
        if (invocation.layout != Layout::Flat &&
            !UseOutputFolder(*context, console, JobFolder(baseFolder, invocation.layout, command))) {
            return kExitUsage;
        }
        context->ConvertCommand = command;
        BeginJob(console, JobName(command));
        RunConversion(*context);
        EndJob(console);
    }
    PrintSummary(console, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return console.warnings > 0 ? kExitWarnings : kExitClean;
}

}  // namespace qar::cli
