#include "cli/command_line.h"

#include <cstring>

namespace qar::cli {
namespace {

constexpr std::string_view kFighterJobPrefix = "fighter:";
constexpr std::size_t kColourDigits = 6;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr std::size_t kMaxFighterDigits = 3;  // "047" is fighter 47
constexpr std::size_t kMaxWorkerDigits = 3;   // "008" is 8 workers

// Told with every job that is refused, so that the user needs no --help.
constexpr char kJobList[] =
    "jobs are fighter:N and fighter:N-M (N and M from 0 to 47, N <= M), fighters, gallery, other, voice, all, "
    "sounds";

struct NamedJob {
    std::string_view name;
    JobCommand command;
};
constexpr NamedJob kNamedJobs[] = {
    {"gallery", JobCommand::Gallery},
    {"other", JobCommand::Other},
    {"voice", JobCommand::Voice},
};
// Asked for by name alone: `all` is the original jobs.
constexpr NamedJob kSoundsJob{"sounds", JobCommand::Sounds};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RRGGBB in hexadecimal, with or without a leading '#'.
bool ParseColour(std::string_view text, Rgb& colour) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != kColourDigits) return false;
    int channels[3] = {};
    for (std::size_t i = 0; i < kColourDigits; ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0) return false;
        channels[i / 2] = channels[i / 2] * kHexBase + digit;
    }
    colour = Rgb{static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                 static_cast<std::uint8_t>(channels[2])};
    return true;
}

// A fighter number in decimal, 0 to 47.
bool ParseFighter(std::string_view text, int& fighter) {
    if (text.empty() || text.size() > kMaxFighterDigits) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * kDecimalBase + (c - '0');
    }
    if (value >= kFighterCount) return false;
    fighter = value;
    return true;
}

// "N" or "N-M" with N <= M: the fighters from N to M.
bool ParseFighterRange(std::string_view text, int& first, int& last) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!ParseFighter(text, first)) return false;
        last = first;
        return true;
    }
    return ParseFighter(text.substr(0, dash), first) && ParseFighter(text.substr(dash + 1), last) && first <= last;
}

// --jobs N: a whole number from 1 to kMaxWorkers in decimal.
bool ParseWorkers(std::string_view text, unsigned& workers) {
    if (text.empty() || text.size() > kMaxWorkerDigits) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * kDecimalBase + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > kMaxWorkers) return false;
    workers = value;
    return true;
}

// One option of convert. `apply` takes the option's value (empty for a flag)
// and refuses it with `error` set. Adding an option is adding a row.
struct Option {
    std::string_view name;   // "--out"
    std::string_view alias;  // "-q", or empty
    bool takesValue;
    bool (*apply)(std::string_view value, Invocation& invocation, std::string& error);
};

constexpr Option kConvertOptions[] = {
    {"--game",
     {},
     true,
     [](std::string_view value, Invocation& invocation, std::string&) {
         invocation.gamePath = value;
         return true;
     }},
    {"--out",
     {},
     true,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         if (value.empty()) {
             error = "--out needs a folder";
             return false;
         }
         invocation.outputFolder = value;
         return true;
     }},
    {"--background",
     {},
     true,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         if (ParseColour(value, invocation.background)) return true;
         error = "--background takes a colour as RRGGBB in hexadecimal, not '" + std::string(value) + "'";
         return false;
     }},
    {"--layout",
     {},
     true,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         if (value == "flat" || value == "tree") {
             invocation.layout = value == "flat" ? Layout::Flat : Layout::Tree;
             return true;
         }
         error = "--layout takes flat or tree, not '" + std::string(value) + "'";
         return false;
     }},
    {"--format",
     {},
     true,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         if (value == "bmp" || value == "png") {
             invocation.format = value == "bmp" ? PictureFormat::Bmp : PictureFormat::Png;
             return true;
         }
         error = "--format takes bmp or png, not '" + std::string(value) + "'";
         return false;
     }},
    {"--jobs",
     {},
     true,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         if (ParseWorkers(value, invocation.workers)) return true;
         error = "--jobs takes a number of workers from 1 to " + std::to_string(kMaxWorkers) + ", not '" +
                 std::string(value) + "'";
         return false;
     }},
    {"--sheets",
     {},
     false,
     [](std::string_view, Invocation& invocation, std::string&) {
         invocation.sheets = true;
         return true;
     }},
    {"--catalogue",
     {},
     false,
     [](std::string_view, Invocation& invocation, std::string&) {
         invocation.catalogue = true;
         return true;
     }},
    {"--quiet", "-q", false,
     [](std::string_view, Invocation& invocation, std::string&) {
         invocation.quiet = true;
         return true;
     }},
};

// Applies the option that argv[index] names, as "--name value", "--name=value"
// or its alias; advances `index` past a separate value. False with `error`
// empty when argv[index] is no option of the table.
bool ApplyOption(int argc, char** argv, int& index, Invocation& invocation, std::string& error) {
    const std::string_view argument = argv[index];
    for (const Option& option : kConvertOptions) {
        const bool whole = argument == option.name || (!option.alias.empty() && argument == option.alias);
        const bool joined = argument.size() > option.name.size() &&
                            argument.substr(0, option.name.size()) == option.name &&
                            argument[option.name.size()] == '=';
        if (!whole && !joined) continue;
        if (!option.takesValue) {
            if (joined) {
                error = std::string(option.name) + " takes no value";
                return false;
            }
            return option.apply({}, invocation, error);
        }
        if (joined) return option.apply(argument.substr(option.name.size() + 1), invocation, error);
        if (index + 1 >= argc) {
            error = std::string(option.name) + " needs a value";
            return false;
        }
        return option.apply(argv[++index], invocation, error);
    }
    error.clear();
    return false;
}

// convert and list take the same options and jobs.
bool ParseConvert(int argc, char** argv, Invocation& invocation, std::string& error) {
    const std::string command = argv[1];
    for (int index = 2; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (!argument.empty() && argument.front() == '-') {
            if (ApplyOption(argc, argv, index, invocation, error)) continue;
            if (error.empty()) error = "unknown option '" + std::string(argument) + "'";
            return false;
        }
        if (!ParseJob(argument, invocation.commands, error)) return false;
    }
    if (invocation.gamePath.empty()) {
        error = command + " needs --game PATH, the game's executable, folder or disc image";
        return false;
    }
    if (invocation.commands.empty()) {
        error = command + " needs at least one JOB";
        return false;
    }
    if (invocation.catalogue && command == "list") {
        error = "list writes no file, so it makes no --catalogue: it is an option of convert";
        return false;
    }
    return true;
}

}  // namespace

bool ParseJob(std::string_view job, std::vector<JobCommand>& commands, std::string& error) {
    if (job.substr(0, kFighterJobPrefix.size()) == kFighterJobPrefix) {
        int first = 0;
        int last = 0;
        if (!ParseFighterRange(job.substr(kFighterJobPrefix.size()), first, last)) {
            error = "bad job '" + std::string(job) + "': " + kJobList;
            return false;
        }
        for (int fighter = first; fighter <= last; ++fighter) commands.push_back(FighterCommand(fighter));
        return true;
    }
    if (job == "fighters" || job == "all") {
        for (int fighter = 0; fighter < kFighterCount; ++fighter) commands.push_back(FighterCommand(fighter));
        if (job == "all") {
            for (const NamedJob& named : kNamedJobs) commands.push_back(named.command);
        }
        return true;
    }
    for (const NamedJob& named : kNamedJobs) {
        if (job == named.name) {
            commands.push_back(named.command);
            return true;
        }
    }
    if (job == kSoundsJob.name) {
        commands.push_back(kSoundsJob.command);
        return true;
    }
    error = "unknown job '" + std::string(job) + "': " + kJobList;
    return false;
}

bool ParseCommandLine(int argc, char** argv, Invocation& invocation, std::string& error) {
    if (argc < 2) {
        error = "no command given";
        return false;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        invocation.action = Action::Help;
        return true;
    }
    if (command == "--version") {
        invocation.action = Action::Version;
        return true;
    }
    // --help anywhere asks for the help text, whatever else is wrong.
    for (int index = 2; index < argc; ++index) {
        if (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0) {
            invocation.action = Action::Help;
            return true;
        }
    }
    if (command == "convert" || command == "list") {
        invocation.action = command == "convert" ? Action::Convert : Action::List;
        return ParseConvert(argc, argv, invocation, error);
    }
    if (command == "sample-disc") {
        if (argc != 3 || argv[2][0] == '\0' || argv[2][0] == '-') {
            error = "sample-disc takes one argument, the folder to write the disc into";
            return false;
        }
        invocation.action = Action::SampleDisc;
        invocation.sampleFolder = argv[2];
        return true;
    }
    error = "unknown command '" + std::string(command) + "'";
    return false;
}

std::string JobName(JobCommand command) {
    if (IsFighter(command)) return "fighter:" + std::to_string(FighterOf(command));
    for (const NamedJob& named : kNamedJobs) {
        if (named.command == command) return std::string(named.name);
    }
    if (command == kSoundsJob.command) return std::string(kSoundsJob.name);
    return "job " + std::to_string(static_cast<int>(command));
}

}  // namespace qar::cli
