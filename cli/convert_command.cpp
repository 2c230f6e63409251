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

// OutputFolder: the absolute folder with its separator, created when missing.
int PrepareOutputFolder(ConversionContext& context, const std::string& requested) {
    const std::string folder = AbsolutePath(requested.empty() ? std::string(".") : requested);
    if (folder.empty()) {
        std::fprintf(stderr, "qarconv: cannot tell the current folder\n");
        return -1;
    }
    if (!platform::MakeDirectories(folder.c_str())) {
        std::fprintf(stderr, "qarconv: cannot create the output folder %s\n", folder.c_str());
        return -1;
    }
    const std::string withSeparator = WithTrailingSeparator(folder);
    if (withSeparator.size() >= kPathCapacity) {
        std::fprintf(stderr, "qarconv: the output folder's path passes %zu characters: %s\n", kPathCapacity - 1,
                     withSeparator.c_str());
        return -1;
    }
    std::snprintf(context.OutputFolder, sizeof context.OutputFolder, "%s", withSeparator.c_str());
    return 0;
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
    auto context = std::make_unique<ConversionContext>();
    Console console;
    console.rewriting = IsTerminal(console.stream);
    InstallConsoleHooks(*context, console);

    HeldBuffers buffers(*context);
    if (!buffers.held) {
        std::fprintf(stderr, "qarconv: cannot obtain the working memory (%zu bytes)\n", kBufferTotal);
        return kExitWarnings;
    }
    SetBackgroundColour(*context, invocation.background);

    // The game path is made absolute first: GameRoot is cut from it, and an
    // executable named without a folder would otherwise give an empty root.
    const std::string game = AbsolutePath(invocation.gamePath);
    if (OpenGameFolder(*context, game.empty() ? invocation.gamePath.c_str() : game.c_str()) != 0) {
        return kExitUsage;
    }
    if (PrepareOutputFolder(*context, invocation.outputFolder) != 0) return kExitUsage;

    for (int command : invocation.commands) {
        context->ConvertCommand = command;
        BeginJob(console, JobName(command));
        RunConversion(*context);
        EndJob(console);
    }
    return console.warnings > 0 ? kExitWarnings : kExitClean;
}

}  // namespace qar::cli
