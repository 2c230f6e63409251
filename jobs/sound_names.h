// The names the sounds job gives its files and folders, made from names the
// disc holds (an archive's name directory, the game's own file names), so
// that every file system we write to takes them, and takes them alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qar {

// A name from the disc becomes a name we write by this rule:
//   1. every byte outside printable ASCII (control characters, 0x7F, every
//      byte from 0x80) and each of / \ : * ? " < > | becomes '_';
//   2. lower-case letters become upper case, as the game's own names are, so
//      that two names that one file system would take for one are one name
//      on every file system;
//   3. it is cut to kMaxSoundName characters;
//   4. a '.' in front becomes '_' (no hidden file, no "." or ".."), and a '.'
//      or a space at the end becomes '_' (Windows would drop it);
//   5. a name whose part before its first '.' is a Windows device (CON, PRN,
//      AUX, NUL, COM0-COM9, LPT0-LPT9, CONIN$, CONOUT$) gets '_' behind that
//      part ("CON" gives "CON_", "AUX.1" gives "AUX_.1");
//   6. a name of nothing stays empty, and the caller names by number.
inline constexpr std::size_t kMaxSoundName = 32;
std::string SanitisedName(std::string_view name);
// Rules 1 to 4 alone, for a part that follows a prefix of its own ("WIN" in
// "PL00_WIN"), where no device name can arise.
std::string SanitisedPart(std::string_view name);

// A file name without its extension (what follows its last '.', unless that
// '.' is its first character): "WIN.ADX" gives "WIN".
std::string_view StemOf(std::string_view fileName);

}  // namespace qar
