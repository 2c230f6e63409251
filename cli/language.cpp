/*
 * Chooses between English and Japanese and turns message texts into UTF-8 for that choice.
 * UserLanguage asks the system, MessageLanguage keeps its first answer for the life of the
 * process, and the two-argument Say uses that answer. Engine texts go through MessageText, which
 * converts from Shift-JIS; the command line's own Words are UTF-8 already and go through Say.
 */
#include "cli/language.h"

#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine/messages.h"
#include "platform/file.h"

namespace qar::cli {

Language LanguageOfLocale(const char* locale) {
    // A null locale selects English, and a name shorter than two characters simply compares
    // unequal.
    return locale != nullptr && std::string_view(locale).substr(0, 2) == "ja" ? Language::Japanese : Language::English;
}

Language UserLanguage() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese : Language::English;
#else
    // The order in which POSIX resolves the category of messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return LanguageOfLocale(value);
    }
    return Language::English;
#endif
}

std::string MessageText(const char* shiftJis, Language language) {
    if (language == Language::English) {
        if (const char* english = messages::EnglishText(shiftJis)) return english;
    }
    return platform::ShiftJisToUtf8(shiftJis);
}

Language MessageLanguage() {
    static const Language language = UserLanguage();
    return language;
}

std::string Say(Language language, Words text, std::initializer_list<std::string_view> arguments) {
    const std::string_view pattern = text.In(language);
    std::string said;
    said.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // For "{1}" the index is '1' - '0' = 1. A character below '0' wraps to a huge index, so
        // the one comparison below refuses it together with numbers past the arguments, and the
        // brace is copied as it stands.
        const std::size_t index = i + 2 < pattern.size() && pattern[i] == '{' && pattern[i + 2] == '}'
                                      ? static_cast<std::size_t>(pattern[i + 1] - '0')
                                      : arguments.size();
        if (index < arguments.size()) {
            said += arguments.begin()[index];
            // With the loop's own ++i this passes all three characters of the placeholder.
            i += 2;
        } else {
            said += pattern[i];
        }
    }
    return said;
}

std::string Say(Words text, std::initializer_list<std::string_view> arguments) {
    return Say(MessageLanguage(), text, arguments);
}

}  // namespace qar::cli
