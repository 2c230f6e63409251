// The one table of the command line: its options, its jobs and the texts that
// tell them. The parser reads the options and jobs from here; --help and the
// manual page (each in English and Japanese) and the bash completion are written
// from here (cli/usage_render.cpp; the build runs cli/docs/make_docs.cpp for
// the last two), so that none of them can tell what the others do not.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/language.h"

namespace qar::cli {

// How the bash completion offers an option's value.
enum class Completion { Nothing, File, Folder, Choices };

// Where an option is taken.
enum class Scope {
    Run,          // convert and list
    ConvertOnly,  // convert; list refuses it
    Alone,        // qarconv --help, qarconv --version (--help anywhere)
};

// One option of convert and list. `apply` takes the option's value (empty for
// a flag) and refuses it with `error` set in the user's language.
struct OptionRow {
    std::string_view name;       // "--out"
    std::string_view shortName;  // "-o", or empty
    std::string_view value;      // "DIR", "bmp|png"; empty for a flag
    std::string_view values;     // Completion::Choices: the values, space-separated
    Completion completion;       // how its value is completed
    Scope scope;
    // nullptr for Scope::Alone, which the parser handles itself.
    bool (*apply)(std::string_view value, Invocation& invocation, std::string& error);
    Words help;  // --help and the manual
    Words more;  // said after `help` in the manual alone, or empty
};

// How a job's argument is read.
enum class JobKind {
    Fighter,       // fighter:N
    FighterRange,  // fighter:N-M
    Fighters,      // every fighter
    Single,        // the one job `command`
    All,           // every fighter, then every Single row in table order
    ByName,        // the one job `command`, which `all` leaves out
};

struct JobRow {
    std::string_view name;  // as typed, or as shown ("fighter:N")
    JobKind kind;
    JobCommand command;  // JobKind::Single
    Words help;
};

// A block of the texts around the options: a paragraph (wrapped) or lines
// shown as they stand (a command, a sample line).
// An item is a term (`term`: "0", "--game") and its text, as the options are.
enum class Block { Paragraph, Lines, Item };
// Where a block stands: the sections of --help and of the manual, in order.
enum class Part { Description, Messages, Listing, SampleDisc, ExitStatus, Environment, Examples, SeeAlso };
struct TextRow {
    Part part;
    Block block;
    std::string_view term;  // Block::Item
    Words text;
    bool manualOnly;  // the manual tells it; --help does not
};

std::span<const OptionRow> OptionRows();
std::span<const JobRow> JobRows();
std::span<const TextRow> TextRows();

// The NAME line of the manual.
extern const Words kManualName;

// The option named by `argument` ("--out", "-o", or "--out=..." when
// `joined` comes back true), or nullptr.
const OptionRow* FindOption(std::string_view argument, bool& joined);

// The whole --help text in `language`.
std::string HelpText(Language language);
// The manual page (roff) in `language`: the table's texts in it, English
// where a text has no Japanese (a command, a sample line).
std::string ManualPage(Language language);
// The bash completion script.
std::string BashCompletion();

}  // namespace qar::cli
