#include "cli/command_line.h"

#include <cstring>
#include <string_view>

namespace qar::cli {
namespace {

constexpr std::string_view kFighterJobPrefix = "fighter:";
constexpr std::size_t kColourDigits = 6;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr std::size_t kMaxFighterDigits = 3;  // "047" is fighter 47

struct NamedJob {
    std::string_view name;
    int command;
};
constexpr NamedJob kNamedJobs[] = {
    {"gallery", kGalleryCommand},
    {"other", kOtherCommand},
    {"voice", kVoiceCommand},
};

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

bool AddJob(std::string_view job, std::vector<int>& commands) {
    if (job.substr(0, kFighterJobPrefix.size()) == kFighterJobPrefix) {
        int fighter = 0;
        if (!ParseFighter(job.substr(kFighterJobPrefix.size()), fighter)) return false;
        commands.push_back(fighter);
        return true;
    }
    if (job == "fighters" || job == "all") {
        for (int fighter = 0; fighter < kFighterCount; ++fighter) commands.push_back(fighter);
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
    return false;
}

// "--name value" or "--name=value". Advances `index` past what it used.
bool TakeValue(int argc, char** argv, int& index, std::string_view name, std::string& value, bool& matched,
               std::string& error) {
    const std::string_view argument = argv[index];
    matched = false;
    if (argument.substr(0, name.size()) != name) return true;
    const std::string_view rest = argument.substr(name.size());
    if (rest.empty()) {
        matched = true;
        if (index + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        value = argv[++index];
        return true;
    }
    if (rest.front() != '=') return true;
    matched = true;
    value = std::string(rest.substr(1));
    return true;
}

bool ParseConvert(int argc, char** argv, Invocation& invocation, std::string& error) {
    invocation.action = Action::Convert;
    bool haveGame = false;
    for (int index = 2; index < argc; ++index) {
        const std::string_view argument = argv[index];
        std::string value;
        bool matched = false;
        if (!TakeValue(argc, argv, index, "--game", invocation.gamePath, matched, error)) return false;
        if (matched) {
            haveGame = true;
            continue;
        }
        if (!TakeValue(argc, argv, index, "--out", invocation.outputFolder, matched, error)) return false;
        if (matched) {
            if (invocation.outputFolder.empty()) {
                error = "--out needs a folder";
                return false;
            }
            continue;
        }
        if (!TakeValue(argc, argv, index, "--background", value, matched, error)) return false;
        if (matched) {
            if (!ParseColour(value, invocation.background)) {
                error = "--background takes a colour as RRGGBB in hexadecimal, not '" + value + "'";
                return false;
            }
            continue;
        }
        if (!argument.empty() && argument.front() == '-') {
            error = "unknown option '" + std::string(argument) + "'";
            return false;
        }
        if (!AddJob(argument, invocation.commands)) {
            error = "unknown job '" + std::string(argument) + "'";
            return false;
        }
    }
    if (!haveGame || invocation.gamePath.empty()) {
        error = "convert needs --game PATH, the game's executable";
        return false;
    }
    if (invocation.commands.empty()) {
        error = "convert needs at least one JOB";
        return false;
    }
    return true;
}

}  // namespace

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
    if (command == "convert") return ParseConvert(argc, argv, invocation, error);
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

std::string JobName(int command) {
    if (command >= 0 && command < kFighterCount) return "fighter:" + std::to_string(command);
    for (const NamedJob& named : kNamedJobs) {
        if (named.command == command) return std::string(named.name);
    }
    return "job " + std::to_string(command);
}

}  // namespace qar::cli
