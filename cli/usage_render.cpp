// --help, the manual page and the bash completion, each written from the
// table of cli/usage.cpp.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/usage.h"

// g++ 12 at -O3 reports std::string's own concatenations here as overlapping
// copies (as in the tests, which turn the warning off for the same reason).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace qar::cli {
namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kTermColumn = 26;  // where an option's text starts in --help
constexpr std::size_t kItemColumn = 6;   // the same for an exit status
constexpr std::size_t kJobColumn = 15;   // and for a job
constexpr std::size_t kSynopsisIndent = 18;

// The sections of --help and of the manual, in order.
struct PartRow {
    Part part;
    Words heading;     // --help
    Words manHeading;  // the manual
};
constexpr PartRow kParts[] = {
    {Part::Description, {}, {"DESCRIPTION", "説明"}},
    {Part::Messages, {"Messages:", "メッセージ:"}, {"MESSAGES", "メッセージ"}},
    {Part::Listing, {"What list prints:", "list の出力:"}, {"LIST OUTPUT", "list の出力"}},
    {Part::Environment, {"Environment:", "環境変数:"}, {"ENVIRONMENT", "環境変数"}},
    {Part::ExitStatus, {"Exit status:", "終了ステータス:"}, {"EXIT STATUS", "終了ステータス"}},
    {Part::Examples, {"Examples:", "例:"}, {"EXAMPLES", "例"}},
    {Part::SeeAlso, {"See also:", "関連項目:"}, {"SEE ALSO", "関連項目"}},
};
// The manual's own headings, and the title of its section.
constexpr Words kNameHeading{"NAME", "名前"};
constexpr Words kSynopsisHeading{"SYNOPSIS", "書式"};
constexpr Words kManOptionsHeading{"OPTIONS", "オプション"};
constexpr Words kManJobsHeading{"JOBS", "ジョブ"};
constexpr Words kManualTitle{"User Commands", "ユーザーコマンド"};
constexpr Words kUsageHeading{"Usage:", "使い方:"};
constexpr Words kOptionsHeading{"Options of convert and list:", "convert と list のオプション:"};
constexpr Words kJobsHeading{"JOB, run in the order given:", "JOB (指定した順に行います):"};
constexpr Words kListUsage{"[the options of convert]", "[convert のオプション]"};

// A row's text in `language`; a text that has no Japanese is shown in English.
std::string_view TextIn(Words words, Language language) {
    const std::string_view text = words.In(language);
    return text.empty() ? words.english : text;
}

// ---- --help ----------------------------------------------------------------

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The columns a UTF-8 piece takes on a terminal: 1 for ASCII, 2 for anything
// else (the Japanese texts are all wide).
std::size_t Columns(std::string_view piece) {
    std::size_t columns = 0;
    for (const char c : piece) {
        if (IsContinuationByte(c)) continue;
        columns += static_cast<unsigned char>(c) < 0x80 ? 1 : 2;
    }
    return columns;
}

// Punctuation that never begins a line.
bool ClosesLine(std::string_view character) {
    for (const std::string_view mark : {"。", "、", "）", "」", ")", ",", ".", ":"}) {
        if (character == mark) return true;
    }
    return false;
}

// The pieces a paragraph breaks between: ASCII words (with the spaces before
// them) and single wide characters (with any closing mark after them).
std::vector<std::string_view> Pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
            while (i < text.size() && text[i] != ' ' && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        } else if (i < text.size()) {
            ++i;
            while (i < text.size() && IsContinuationByte(text[i])) ++i;
        }
        // A closing mark stays with what it closes.
        while (i < text.size()) {
            std::size_t end = i + 1;
            while (end < text.size() && IsContinuationByte(text[end])) ++end;
            if (!ClosesLine(text.substr(i, end - i))) break;
            i = end;
        }
        pieces.push_back(text.substr(start, i - start));
    }
    return pieces;
}

// `text` wrapped to the help's width, each line indented by `indent`; the
// first line starts at column `column` (where the caller left off).
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t column) {
    std::string out;
    bool lineEmpty = true;
    for (std::string_view piece : Pieces(text)) {
        std::string_view word = piece;
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        if (!lineEmpty && column + Columns(piece) > kHelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        const std::string_view shown = lineEmpty ? word : piece;
        out += shown;
        column += Columns(shown);
        lineEmpty = false;
    }
    return out + "\n";
}

// "  TERM  text..." with the text in a column of its own.
std::string HelpItem(std::string_view term, std::string_view text, std::size_t textColumn) {
    std::string out = "  " + std::string(term);
    std::size_t column = Columns(out);
    if (column + 2 > textColumn) {
        out += '\n';
        column = 0;
    }
    out.append(textColumn - column, ' ');
    return out + Wrapped(text, textColumn, textColumn);
}

// "-o, --out DIR", or "    --game PATH" for an option without a short form.
std::string OptionTerm(const OptionRow& option) {
    std::string term = option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
    term += option.name;
    if (!option.value.empty()) term.append(" ").append(option.value);
    return term;
}

// "[-o|--out DIR]", or "--game PATH" for the option a run needs.
std::string SynopsisWord(const OptionRow& option) {
    std::string word = option.shortName.empty() ? std::string() : std::string(option.shortName) + "|";
    word += option.name;
    if (!option.value.empty()) word.append(" ").append(option.value);
    return option.name == "--game" ? word : "[" + word + "]";
}

std::string HelpSynopsis(Language language) {
    std::string line = "  qarconv convert";
    std::string out;
    for (const OptionRow& option : OptionRows()) {
        if (option.scope == Scope::Alone) continue;
        const std::string word = SynopsisWord(option);
        if (line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line = std::string(kSynopsisIndent - 1, ' ');
        }
        line += " " + word;
    }
    out += line + " JOB...\n";
    out += "  qarconv list --game PATH " + std::string(TextIn(kListUsage, language)) + " JOB...\n";
    out += "  qarconv sample-disc DIR\n";
    out += "  qarconv --help | --version\n";
    return out;
}

void AppendHelpPart(std::string& out, Part part, Language language) {
    bool afterParagraph = false;
    for (const TextRow& row : TextRows()) {
        if (row.part != part || row.manualOnly) continue;
        const std::string_view text = TextIn(row.text, language);
        switch (row.block) {
            case Block::Paragraph:
                // Paragraphs stand apart; a paragraph around shown lines goes on through them.
                if (afterParagraph) out += '\n';
                out += Wrapped(text, 0, 0);
                break;
            case Block::Item: out += HelpItem(row.term, text, kItemColumn); break;
            case Block::Lines:
                for (std::size_t start = 0; start <= text.size();) {
                    const std::size_t end = std::min(text.find('\n', start), text.size());
                    out += "  " + std::string(text.substr(start, end - start)) + "\n";
                    start = end + 1;
                }
                break;
        }
        afterParagraph = row.block == Block::Paragraph;
    }
}

// ---- the manual page ---------------------------------------------------------

// `text` with roff's special characters escaped: backslashes, minus signs
// (a hyphen in roff), and a dot or quote that would begin a request.
void AppendRoff(std::string& out, std::string_view text, bool& lineStart) {
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
}

std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    AppendRoff(out, text, lineStart);
    return out;
}

// Marks that never end a line, since what they open follows them.
bool OpensLine(std::string_view piece) {
    for (const std::string_view mark : {"(", "[", "{", "（", "「"}) {
        if (piece.ends_with(mark)) return true;
    }
    return false;
}

// Small kana and the long-vowel mark, which a Japanese line never begins with.
bool ClingsToBefore(std::string_view piece) {
    for (const std::string_view mark : {"ー", "ッ", "ャ", "ュ", "ョ", "ァ", "ィ", "ゥ", "ェ", "ォ", "っ", "ゃ", "ゅ",
                                        "ょ", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ"}) {
        if (piece.starts_with(mark)) return true;
    }
    return false;
}

// A running text of the manual in `language`, escaped. Roff breaks lines at
// spaces only; Japanese is given a break point (\:, which shows nothing)
// wherever --help may break it, except after an opening mark and before a
// small kana, so that its lines wrap as a Japanese reader expects.
std::string RoffText(std::string_view text, Language language) {
    if (language == Language::English) return Roff(text);
    std::string out;
    bool lineStart = true;
    std::string_view before;
    for (const std::string_view piece : Pieces(text)) {
        if (!before.empty() && piece.front() != ' ' && !OpensLine(before) && !ClingsToBefore(piece)) out += "\\:";
        AppendRoff(out, piece, lineStart);
        before = piece;
    }
    return out;
}

std::string Bold(std::string_view text) {
    return "\\fB" + Roff(text) + "\\fR";
}

std::string Italic(std::string_view text) {
    return "\\fI" + Roff(text) + "\\fR";
}

// A value such as "bmp|png" shows its words in bold, "DIR" in italics.
std::string ManValue(std::string_view value) {
    if (value.find('|') == std::string_view::npos) return Italic(value);
    std::string out;
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t end = std::min(value.find('|', start), value.size());
        if (start > 0) out += "|";
        out += Bold(value.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string ManOptionTerm(const OptionRow& option) {
    std::string term = option.shortName.empty() ? std::string() : Bold(option.shortName) + ", ";
    term += Bold(option.name);
    if (!option.value.empty()) term.append(" ").append(ManValue(option.value));
    return term;
}

std::string ManSynopsis(Language language) {
    std::string out = ".B qarconv convert\n";
    for (const OptionRow& option : OptionRows()) {
        if (option.scope == Scope::Alone) continue;
        const bool needed = option.name == "--game";
        out.append(needed ? "" : "[");
        if (!option.shortName.empty()) out.append(Bold(option.shortName)).append("|");
        out.append(Bold(option.name));
        if (!option.value.empty()) out.append(" ").append(ManValue(option.value));
        out.append(needed ? "\n" : "]\n");
    }
    out += Italic("JOB") + "...\n.br\n";
    out.append(".B qarconv list\n").append(Bold("--game")).append(" ").append(Italic("PATH")).append("\n");
    out.append(Roff(TextIn(kListUsage, language))).append("\n").append(Italic("JOB")).append("...\n.br\n");
    out += ".B qarconv sample\\-disc\n" + Italic("DIR") + "\n.br\n";
    out += ".B qarconv\n" + Bold("--help") + " | " + Bold("--version") + "\n";
    return out;
}

void AppendManPart(std::string& out, Part part, Language language) {
    bool first = true;
    for (const TextRow& row : TextRows()) {
        if (row.part != part) continue;
        const std::string_view text = TextIn(row.text, language);
        switch (row.block) {
            case Block::Paragraph:
                if (!first) out += ".PP\n";
                out.append(RoffText(text, language)).append("\n");
                break;
            case Block::Item:
                out.append(".TP\n").append(Bold(row.term)).append("\n").append(RoffText(text, language)).append("\n");
                break;
            case Block::Lines: out.append(".PP\n.RS\n.nf\n").append(Roff(text)).append("\n.fi\n.RE\n.PP\n"); break;
        }
        first = row.block == Block::Lines;
    }
}

void AppendManOptions(std::string& out, Language language) {
    out.append(".SH ").append(TextIn(kManOptionsHeading, language)).append("\n");
    for (const OptionRow& option : OptionRows()) {
        std::string text(TextIn(option.help, language));
        const std::string_view more = TextIn(option.more, language);
        // A Japanese sentence ends with its own mark; an English one wants a space.
        if (!more.empty()) text.append(language == Language::English ? " " : "").append(more);
        out.append(".TP\n").append(ManOptionTerm(option)).append("\n").append(RoffText(text, language)).append("\n");
    }
}

// A job's text begins a sentence in the manual: in English with a capital.
std::string ManJobText(const JobRow& job, Language language) {
    if (language == Language::Japanese && !job.help.japanese.empty())
        return RoffText(job.help.japanese, language) + "。";
    std::string text = Roff(job.help.english);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

void AppendManJobs(std::string& out, Language language) {
    out.append(".SH ").append(TextIn(kManJobsHeading, language)).append("\n");
    for (const JobRow& job : JobRows()) {
        const std::size_t colon = job.name.find(':');
        const std::string term = colon == std::string_view::npos
                                     ? Bold(job.name)
                                     : Bold(job.name.substr(0, colon + 1)) + Italic(job.name.substr(colon + 1));
        out.append(".TP\n").append(term).append("\n").append(ManJobText(job, language)).append("\n");
    }
}

// ---- the bash completion -------------------------------------------------------

std::string CompletedOptions(bool convertOnly) {
    std::string words;
    for (const OptionRow& option : OptionRows()) {
        if (option.name == "--version" || (option.scope == Scope::ConvertOnly) != convertOnly) continue;
        words.append(words.empty() ? "" : " ").append(option.name);
        if (!option.shortName.empty()) words.append(" ").append(option.shortName);
    }
    return words;
}

// The case arms that complete the value of each option that takes one.
std::string CompletedValues() {
    std::string values;
    for (const OptionRow& option : OptionRows()) {
        if (option.value.empty()) continue;
        values.append("            ").append(option.name);
        if (!option.shortName.empty()) values.append(" | ").append(option.shortName);
        values.append(") ");
        switch (option.completion) {
            case Completion::File: values.append("COMPREPLY=($(compgen -f -- \"$cur\")); return ;;"); break;
            case Completion::Folder: values.append("COMPREPLY=($(compgen -d -- \"$cur\")); return ;;"); break;
            case Completion::Choices:
                values.append("COMPREPLY=($(compgen -W \"").append(option.values).append("\" -- \"$cur\")); return ;;");
                break;
            case Completion::Nothing: values.append("return ;;"); break;
        }
        values.append("\n");
    }
    return values;
}

// The jobs offered, space-separated, each fighter by its number.
std::string CompletedJobs() {
    std::string jobs;
    for (const JobRow& job : JobRows()) {
        switch (job.kind) {
            case JobKind::Fighter: jobs += " $(printf 'fighter:%d ' {0..47})"; break;
            case JobKind::FighterRange: break;
            case JobKind::Fighters:
            case JobKind::Single:
            case JobKind::All:
            case JobKind::ByName: jobs.append(" ").append(job.name); break;
        }
    }
    return jobs.substr(1);
}

}  // namespace

std::string HelpText(Language language) {
    std::string out = std::string(TextIn(kUsageHeading, language)) + "\n" + HelpSynopsis(language) + "\n";
    AppendHelpPart(out, Part::Description, language);
    out += "\n" + std::string(TextIn(kOptionsHeading, language)) + "\n";
    for (const OptionRow& option : OptionRows()) {
        out.append(HelpItem(OptionTerm(option), TextIn(option.help, language), kTermColumn));
    }
    out += "\n" + std::string(TextIn(kJobsHeading, language)) + "\n";
    for (const JobRow& job : JobRows()) out += HelpItem(job.name, TextIn(job.help, language), kJobColumn);
    for (const PartRow& part : kParts) {
        if (part.part == Part::Description) continue;
        std::string body;
        AppendHelpPart(body, part.part, language);
        if (!body.empty()) out += "\n" + std::string(TextIn(part.heading, language)) + "\n" + body;
    }
    return out;
}

std::string ManualPage(Language language) {
    // A page that is not ASCII tells its encoding, so that man reads it as UTF-8.
    std::string out = language == Language::English ? "" : ".\\\" -*- coding: UTF-8 -*-\n";
    out.append(".\\\" Manual page of qarconv, written by the build from the table of cli/usage.cpp.\n");
    out.append(".TH QARCONV 1 \"\" \"qarconv\" \"").append(TextIn(kManualTitle, language)).append("\"\n.nh\n.ad l\n");
    out.append(".SH ").append(TextIn(kNameHeading, language)).append("\nqarconv \\- ");
    out.append(RoffText(TextIn(kManualName, language), language)).append("\n");
    out.append(".SH ").append(TextIn(kSynopsisHeading, language)).append("\n").append(ManSynopsis(language));
    for (const PartRow& part : kParts) {
        out.append(".SH ").append(TextIn(part.manHeading, language)).append("\n");
        AppendManPart(out, part.part, language);
        if (part.part != Part::Description) continue;
        AppendManOptions(out, language);
        AppendManJobs(out, language);
    }
    return out;
}

std::string BashCompletion() {
    return "# bash completion for qarconv, written by the build from the table of cli/usage.cpp.\n"
           "\n"
           "_qarconv() {\n"
           "    # The word being completed, read from the line itself: bash splits\n"
           "    # \"fighter:1\" at the colon, which is a word break of its own.\n"
           "    local line=${COMP_LINE:0:COMP_POINT}\n"
           "    local cur=${line##*[[:space:]]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local candidates\n"
           "    COMPREPLY=()\n"
           "    if [ \"$COMP_CWORD\" -le 1 ]; then\n"
           "        candidates=\"convert list sample-disc --help --version\"\n"
           "    else\n"
           "        case ${COMP_WORDS[1]} in\n"
           "        convert | list)\n"
           "            case $prev in\n" +
           CompletedValues() +
           "            esac\n"
           "            if [[ $cur == -* ]]; then\n"
           "                candidates=\"" +
           CompletedOptions(false) +
           "\"\n"
           "                [ \"${COMP_WORDS[1]}\" = convert ] && candidates+=\" " +
           CompletedOptions(true) +
           "\"\n"
           "            else\n"
           "                candidates=\"" +
           CompletedJobs() +
           "\"\n"
           "            fi\n"
           "            ;;\n"
           "        sample-disc) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
           "        *) return ;;\n"
           "        esac\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -W \"$candidates\" -- \"$cur\"))\n"
           "    # Bash replaces only the part after the last colon.\n"
           "    if [[ $cur == *:* ]]; then\n"
           "        local i prefix=${cur%\"${cur##*:}\"}\n"
           "        for i in \"${!COMPREPLY[@]}\"; do COMPREPLY[i]=${COMPREPLY[i]#\"$prefix\"}; done\n"
           "    fi\n"
           "}\n"
           "complete -F _qarconv qarconv\n";
}

}  // namespace qar::cli
