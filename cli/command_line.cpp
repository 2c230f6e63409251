/*
 * Turns the arguments into an Invocation or one error text, and turns job numbers back into names.
 * ParseCommandLine picks the action from the first word and gives convert and list to
 * ParseConvert, which walks the rest once: arguments with a leading dash go to ApplyOption, the
 * others to ParseJob, which appends commands in typed order. Checks that need the whole line
 * follow that walk, so options and jobs may be mixed freely. The first failure ends parsing and
 * can leave the invocation partly filled. Known jobs and options come from JobRows and OptionRows,
 * which also supply the suggestions for unknown words.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstring>

#include "cli/cli_texts.h"
#include "cli/usage.h"

namespace qar::cli {
namespace {

// The colon belongs to the prefix, so "fighter3" is not taken as a fighter job and reaches
// SuggestJob instead.
constexpr std::string_view kFighterJobPrefix = "fighter:";
constexpr int kDecimalBase = 10;
constexpr std::size_t kMaxFighterDigits = 3;  // "047" is fighter 47
// A suggestion is made for a word this close to a known one (letters added,
// dropped, changed or swapped), and never for a word of fewer letters than
// twice as many.
constexpr std::size_t kSuggestionDistance = 2;

// A fighter number in decimal, 0 to 47.
bool ParseFighter(std::string_view text, int& fighter) {
    // Three digits keep the value at 999 or less, so the sum below cannot overflow; "0047" is
    // refused for its length.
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
    // Splitting at the first dash leaves "2-3" as the second half of "1-2-3", which ParseFighter
    // refuses, as it does the empty half of "3-". On failure `first` and `last` may already be
    // changed.
    return ParseFighter(text.substr(0, dash), first) && ParseFighter(text.substr(dash + 1), last) && first <= last;
}

// The edits (a letter added, dropped, changed, or two neighbours swapped)
// that make `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Only three rows of the distance table are kept: `row` is being filled for i letters of `a`,
    // `previous` is for i - 1 and `before` for i - 2, which a swap needs.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, changed});
            // A swap of neighbours costs one edit instead of two changes, so "figther" is 1 away
            // from "fighter", not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        // The finished row becomes `previous` and the old `previous` becomes `before`; `row` gets
        // the oldest storage, which the next pass overwrites. The result is therefore read from
        // `previous`, which is also right when `a` is empty.
        before.swap(previous);
        previous.swap(row);
    }
    return previous[b.size()];
}

// The known word closest to `word`, when it is close enough to be what the
// user meant; empty otherwise.
std::string Closest(std::string_view word, const std::vector<std::string>& known) {
    std::string best;
    std::size_t bestDistance = kSuggestionDistance + 1;
    for (const std::string& candidate : known) {
        const std::size_t distance = EditDistance(word, candidate);
        // A distance of 1 needs at least three letters in both words and 2 needs five: "lst"
        // suggests "list", "ls" does not. On a tie the earlier candidate stays.
        if (distance < bestDistance && distance * 2 < std::min(word.size(), candidate.size())) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// What an unknown job was probably meant to be: a fighter job with its
// prefix misspelt ("fighter3", "figther:1-3"), or a named job misspelt.
std::string SuggestJob(std::string_view job) {
    const std::size_t digits = job.find_first_of("0123456789");
    if (digits != std::string_view::npos && digits > 0) {
        int first = 0;
        int last = 0;
        const std::string_view prefix = job.substr(0, digits);
        // The digits must form a valid range, so that the suggested job would itself be accepted:
        // "fighter3" gives "fighter:3", but "fighter99" gets no fighter suggestion.
        if (ParseFighterRange(job.substr(digits), first, last) &&
            !Closest(prefix, {std::string(kFighterJobPrefix)}).empty()) {
            return std::string(kFighterJobPrefix) + std::string(job.substr(digits));
        }
    }
    std::vector<std::string> known;
    for (const JobRow& row : JobRows()) {
        if (row.kind != JobKind::Fighter && row.kind != JobKind::FighterRange) known.emplace_back(row.name);
    }
    return Closest(job, known);
}

// What an unknown option was probably meant to be: an option it begins
// (--cat, --catalog) or one close to it (--fromat).
std::string SuggestOption(std::string_view argument) {
    const std::string_view name = argument.substr(0, argument.find('='));
    std::vector<std::string> known;
    for (const OptionRow& option : OptionRows()) {
        if (option.scope == Scope::Alone) continue;
        // With the two dashes, at least two letters are needed. The second test catches extra
        // letters, as in "--gamefile" for "--game". The first matching row wins, before any
        // distance is measured.
        if (name.size() > 3 &&
            (option.name.substr(0, name.size()) == name || name.substr(0, option.name.size()) == option.name)) {
            return std::string(option.name);
        }
        known.emplace_back(option.name);
    }
    return Closest(name, known);
}

std::string JobList() {
    std::string names;
    for (const JobRow& row : JobRows()) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return Say(texts::kJobList, {names});
}

// Applies the option that argv[index] names, as "--name value",
// "--name=value", "-x value" or "-xvalue"; advances `index` past a separate
// value. False with `error` set for anything else.
bool ApplyOption(int argc, char** argv, int& index, bool listing, Invocation& invocation, std::string& error) {
    const std::string_view argument = argv[index];
    bool joined = false;
    const OptionRow* option = FindOption(argument, joined);
    std::string_view attached;
    if (option == nullptr && argument.size() > 2 && argument[1] != '-') {
        // "-j4": a short form with its value attached.
        option = FindOption(argument.substr(0, 2), joined);
        // A short form that takes no value cannot have letters attached; without this they would
        // be dropped silently instead of being reported as an unknown option.
        if (option != nullptr && option->value.empty()) option = nullptr;
        attached = argument.substr(2);
    }
    if (option == nullptr) {
        const std::string unknown = Say(texts::kUnknownOption, {argument});
        const std::string suggestion = SuggestOption(argument);
        error = suggestion.empty() ? unknown : Say(texts::kDidYouMean, {unknown, suggestion});
        return false;
    }
    if (option->scope == Scope::Alone) {
        error = Say(texts::kAlone, {option->name});
        return false;
    }
    if (option->scope == Scope::ConvertOnly && listing) {
        error = Say(texts::kConvertOnly, {option->name});
        return false;
    }
    if (option->value.empty()) {
        if (joined) {
            error = Say(texts::kTakesNoValue, {option->name});
            return false;
        }
        return option->apply({}, invocation, error);
    }
    // Skips the name and its '='. An empty value, as in "--name=", is still passed on, and the
    // option's own function decides about it.
    if (joined) return option->apply(argument.substr(option->name.size() + 1), invocation, error);
    if (!attached.empty()) return option->apply(attached, invocation, error);
    if (index + 1 >= argc) {
        error = Say(texts::kNeedsValue, {option->name});
        return false;
    }
    // Moving `index` keeps ParseConvert from reading the value as a job. The value is taken even
    // if it begins with a dash.
    return option->apply(argv[++index], invocation, error);
}

// convert and list take the same options and jobs.
bool ParseConvert(int argc, char** argv, Invocation& invocation, std::string& error) {
    const std::string command = argv[1];
    for (int index = 2; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // An empty argument has no front character to test, so it goes to ParseJob.
        if (!argument.empty() && argument.front() == '-') {
            if (!ApplyOption(argc, argv, index, command == "list", invocation, error)) return false;
            continue;
        }
        if (!ParseJob(argument, invocation.commands, error)) return false;
    }
    if (invocation.gamePath.empty()) {
        error = Say(texts::kNeedsGame, {command});
        return false;
    }
    if (invocation.commands.empty()) {
        error = Say(texts::kNeedsJob, {command});
        return false;
    }
    // `fadeGiven` records that --fade was typed; zero loops means --loops was not, since its
    // smallest value is 1.
    if (invocation.fadeGiven && invocation.loops == 0) {
        error = Say(texts::kFadeNeedsLoops, {});
        return false;
    }
    return true;
}

}  // namespace

// Appends to `commands` without looking for duplicates: "fighter:3" and then "fighter:1-4" put
// fighter 3 in twice. A refused job appends nothing.
bool ParseJob(std::string_view job, std::vector<JobCommand>& commands, std::string& error) {
    if (job.substr(0, kFighterJobPrefix.size()) == kFighterJobPrefix) {
        int first = 0;
        int last = 0;
        if (!ParseFighterRange(job.substr(kFighterJobPrefix.size()), first, last)) {
            error = Say(texts::kBadJob, {job}) + ": " + JobList();
            return false;
        }
        for (int fighter = first; fighter <= last; ++fighter) commands.push_back(FighterCommand(fighter));
        return true;
    }
    for (const JobRow& row : JobRows()) {
        if (job != row.name) continue;
        switch (row.kind) {
            case JobKind::Fighter:
            // These rows stand for a pattern, not a word to type, so the search goes on and ends
            // as an unknown job.
            case JobKind::FighterRange: break;
            case JobKind::Single:
            case JobKind::ByName: commands.push_back(row.command); return true;
            case JobKind::Fighters:
            case JobKind::All:
                for (int fighter = 0; fighter < kFighterCount; ++fighter) commands.push_back(FighterCommand(fighter));
                if (row.kind == JobKind::All) {
                    for (const JobRow& single : JobRows()) {
                        // "Single" jobs follow the fighters in table order. ByName jobs are left
                        // out here and run only when they are named.
                        if (single.kind == JobKind::Single) commands.push_back(single.command);
                    }
                }
                return true;
        }
    }
    const std::string unknown = Say(texts::kUnknownJob, {job});
    const std::string suggestion = SuggestJob(job);
    error = suggestion.empty() ? unknown + ": " + JobList() : Say(texts::kDidYouMean, {unknown, suggestion});
    return false;
}

bool ParseCommandLine(int argc, char** argv, Invocation& invocation, std::string& error) {
    if (argc < 2) {
        error = Say(texts::kNoCommand);
        return false;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        invocation.action = Action::Help;
        return true;
    }
    // Tested before the search for --help, so "--version --help" shows the version.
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
        // The count is tested first, so argv[2] exists when it is read. Refusing a leading dash
        // keeps a mistyped option from becoming a folder name.
        if (argc != 3 || argv[2][0] == '\0' || argv[2][0] == '-') {
            error = Say(texts::kSampleDiscArgument);
            return false;
        }
        invocation.action = Action::SampleDisc;
        invocation.sampleFolder = argv[2];
        return true;
    }
    const std::string suggestion = Closest(command, {"convert", "list", "sample-disc"});
    error = Say(texts::kUnknownCommand, {command});
    if (!suggestion.empty()) error = Say(texts::kDidYouMean, {error, suggestion});
    return false;
}

// The reverse of ParseJob for one command: fighter 7 gives "fighter:7". Rows that stand for
// several commands are passed over, and a command without a row gets its number.
std::string JobName(JobCommand command) {
    if (IsFighter(command)) return "fighter:" + std::to_string(FighterOf(command));
    for (const JobRow& row : JobRows()) {
        const bool named = row.kind == JobKind::Single || row.kind == JobKind::ByName;
        if (named && row.command == command) return std::string(row.name);
    }
    return "job " + std::to_string(static_cast<int>(command));
}

}  // namespace qar::cli
