/*
 * Picks Japanese or English from the user's system settings and turns the engine's Shift-JIS
 * messages into text in that language.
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
    // Only the first two characters count: "ja_JP.UTF-8" gives Japanese, while "C", an empty
    // string or null gives English.
    return locale != nullptr && std::string_view(locale).substr(0, 2) == "ja" ? Language::Japanese : Language::English;
}

Language UserLanguage() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese : Language::English;
#else
    // The order in which POSIX resolves the category of messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives English even
        // when LANG is ja_JP.
        if (value != nullptr && value[0] != '\0') return LanguageOfLocale(value);
    }
    return Language::English;
#endif
}

std::string MessageText(const char* shiftJis, Language language) {
    if (language == Language::English) {
        // A message with no English text falls through and is shown in its original wording,
        // converted to UTF-8.
        if (const char* english = messages::EnglishText(shiftJis)) return english;
    }
    return platform::ShiftJisToUtf8(shiftJis);
}

}  // namespace qar::cli
