// The language of the converter's messages: English, or the engine's own
// Japanese texts for a Japanese user.
#pragma once

#include <string>

namespace qar::cli {

enum class Language { English, Japanese };

// Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set (and
// not empty) starts with "ja"; on Windows, when the user's interface language
// is Japanese. English otherwise.
Language UserLanguage();

// The language that a locale name such as "ja_JP.UTF-8" selects.
Language LanguageOfLocale(const char* locale);

// One of the engine's fixed Shift-JIS texts in `language`, as UTF-8. A text
// without an English counterpart is shown in Japanese.
std::string MessageText(const char* shiftJis, Language language);

}  // namespace qar::cli
