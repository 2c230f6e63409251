// The language of the converter's messages: English, or the engine's own
// Japanese texts for a Japanese user.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qar::cli {

enum class Language { English, Japanese };

// A text of the command line's own in both of its languages, each UTF-8.
struct Words {
    std::string_view english;
    std::string_view japanese;
    constexpr std::string_view In(Language language) const {
        return language == Language::Japanese ? japanese : english;
    }
};

// Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set (and
// not empty) starts with "ja"; on Windows, when the user's interface language
// is Japanese. English otherwise.
Language UserLanguage();

// The language that a locale name such as "ja_JP.UTF-8" selects.
Language LanguageOfLocale(const char* locale);

// One of the engine's fixed Shift-JIS texts in `language`, as UTF-8. A text
// without an English counterpart is shown in Japanese.
std::string MessageText(const char* shiftJis, Language language);

// UserLanguage(), found once for the process.
Language MessageLanguage();

// `text` in `language` with each {0}, {1}, ... replaced by that argument.
std::string Say(Language language, Words text, std::initializer_list<std::string_view> arguments = {});
// The same in MessageLanguage().
std::string Say(Words text, std::initializer_list<std::string_view> arguments = {});

}  // namespace qar::cli
