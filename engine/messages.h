// The five fixed warning texts, Shift-JIS (code page 932) as the tool shows
// them; the UTF-8 text stands beside each.
#pragma once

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

}  // namespace qar::messages
