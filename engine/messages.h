// The fixed warning texts, Shift-JIS (code page 932) as the tool shows them;
// the UTF-8 text stands beside each. The engine passes these pointers to
// ShowWarning; front ends that speak English look the text up in kTexts.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace qar::messages {

// "ファイルが見つかりません." (the file is not found)
inline constexpr char kFileNotFound[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1.";
// "ファイルが読めません." (the file cannot be read)
inline constexpr char kFileUnreadable[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1.";
// "バージョンが違います." (wrong version of the game)
inline constexpr char kWrongVersion[] =
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7.";
// "パレットファイルが読めません." (a palette file cannot be read)
inline constexpr char kPaletteUnreadable[] =
    "\x83\x70\x83\x8c\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1.";
// "ファイルが書けません." (the file cannot be written)
inline constexpr char kFileUnwritable[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8f\x91\x82\xaf\x82\xdc\x82\xb9\x82\xf1.";
// "ディスクがいっぱいです." (the disk is full): the one warning of a run that a
// full disk stops, with the path of the file that did not fit.
inline constexpr char kDiskFull[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7.";

// Each fixed text with its English counterpart. A new message needs its row
// here; a front end shows a text without a row in Japanese.
struct Text {
    const char* shiftJis;
    const char* english;
};
inline constexpr Text kTexts[] = {
    {kFileNotFound, "file not found"},
    {kFileUnreadable, "cannot read the file"},
    {kWrongVersion, "wrong version of the game executable"},
    {kPaletteUnreadable, "cannot read the palette file"},
    {kFileUnwritable, "cannot write the file"},
    {kDiskFull, "the disk is full"},
};

// The English counterpart of a fixed text, or nullptr for a text without a row.
constexpr const char* EnglishText(std::string_view shiftJis) {
    for (const Text& row : kTexts) {
        if (shiftJis == row.shiftJis) return row.english;
    }
    return nullptr;
}

namespace detail {
constexpr bool PlainAscii(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < ' ' || c > '~') return false;
    }
    return true;
}
constexpr bool RowsAreSound() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        if (!PlainAscii(kTexts[i].english)) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (std::string_view(kTexts[i].shiftJis) == kTexts[j].shiftJis) return false;
        }
    }
    return true;
}
}  // namespace detail
// English texts are printable ASCII (a plain terminal shows them), and no
// Shift-JIS text has two rows.
static_assert(detail::RowsAreSound());

}  // namespace qar::messages
