// The converter's command line: what the user asked for, or why it cannot be done.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_context.h"

namespace qar::cli {

// Exit statuses.
inline constexpr int kExitClean = 0;     // everything converted, no warning
inline constexpr int kExitWarnings = 1;  // a warning was shown, or the run could not be carried out
inline constexpr int kExitUsage = 2;     // bad usage, or the game folder was refused

enum class Action { Help, Version, Convert, List, SampleDisc };

// Where the files of each job go below the output folder: all into it, or
// each job into a folder of its own (fighters/NN/, gallery/, other/, voice/).
enum class Layout { Flat, Tree };

// The fade of --loops when --fade does not tell it.
inline constexpr std::uint32_t kDefaultFadeMilliseconds = 10'000;

struct Invocation {
    Action action = Action::Help;
    std::string gamePath;
    std::string outputFolder;  // empty: the current folder
    Rgb background{0xFF, 0xFF, 0xFF};
    bool quiet = false;      // only warnings and errors
    bool catalogue = false;  // convert: index.html of the files written
    Layout layout = Layout::Flat;
    PictureFormat format = PictureFormat::Bmp;
    PngCompression pngCompression = PngCompression::Fast;
    bool sheets = false;                                        // a sprite atlas and its map per fighter sheet
    bool opaqueSprites = false;                                 // PNG fighter frames keep index 0 opaque
    std::vector<JobCommand> commands;                           // in the order to run
    unsigned workers = 0;                                       // --jobs; 0: one per processor the process may use
    unsigned loops = 0;                                         // --loops; 0: looped streams are written as they are
    std::uint32_t fadeMilliseconds = kDefaultFadeMilliseconds;  // --fade
    bool fadeGiven = false;
    std::string sampleFolder;
};

// The most workers --jobs takes.
inline constexpr unsigned kMaxWorkers = 256;

// Parses argv[1..]; false with `error` set for a command line that cannot be run.
bool ParseCommandLine(int argc, char** argv, Invocation& invocation, std::string& error);

// Appends the ConvertCommand values of one JOB argument ("fighter:N",
// "fighter:N-M", "fighters", "gallery", "other", "voice", "all") in the order
// they run; false with `error` naming the valid jobs for anything else.
bool ParseJob(std::string_view job, std::vector<JobCommand>& commands, std::string& error);

// The name of a job in progress lines: "fighter:N", "gallery", "other", "voice".
std::string JobName(JobCommand command);

}  // namespace qar::cli
