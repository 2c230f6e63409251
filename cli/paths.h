// Folder names as the user typed them, made absolute for the engine.
#pragma once

#include <string>
#include <string_view>

namespace qar::cli {

// `path` made absolute against the current folder (which need not hold it
// yet); empty when the current folder cannot be told.
std::string AbsolutePath(const std::string& path);

// `folder` with exactly one separator at its end.
std::string WithTrailingSeparator(std::string folder);

// `text` safe for a terminal: every control byte (C0, DEL, and the C1
// controls U+0080 to U+009F) and every byte that is not part of a
// well-formed UTF-8 character written as \xHH; the rest as it is. A name
// from a disc or a user's argument then never moves the cursor, wipes a
// line or changes the terminal's state.
std::string EscapedForTerminal(std::string_view text);

// `path` as messages show it, escaped for a terminal (EscapedForTerminal):
// each run of separators made one. The engine
// builds game paths as root + "\\DATA\\...", and the root ends with its own
// separator; a Windows network name keeps its leading two.
std::string PrintablePath(std::string_view path);

}  // namespace qar::cli
