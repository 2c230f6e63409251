/*
 * Makes typed paths absolute and prepares text for display on a terminal. AbsolutePath and
 * WithTrailingSeparator work on real paths and change no bytes for display; EscapedForTerminal and
 * PrintablePath give text for messages only, which must not be used to open a file, since escapes
 * and joined separators may alter the name.
 */
#include "cli/paths.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/file.h"

namespace qar::cli {

std::string AbsolutePath(const std::string& path) {
#ifdef _WIN32
    // The system's own rules: drive letters, UNC names, "." and "..".
    char buffer[MAX_PATH];
    // When the buffer is too small the call returns the size it needs, not the length written, so
    // a result of sizeof buffer or more means that there is no path to use.
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
#else
    if (!path.empty() && path.front() == '/') return path;
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    std::string absolute = WithTrailingSeparator(buffer.data());
    // "./x" reads better as "x" in messages and names.
    std::string_view rest = path;
    while (rest.size() >= 2 && rest[0] == '.' && rest[1] == '/') rest.remove_prefix(2);
    // A lone "." is the current folder itself, so only the folder with its separator is returned,
    // as for an empty path.
    if (rest == ".") rest = {};
    return absolute + std::string(rest);
#endif
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != platform::kSeparator) folder += platform::kSeparator;
    return folder;
}

namespace {

// The length of the well-formed UTF-8 character at the start of `text`
// (no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds apply to the second byte alone; later bytes range over 80 to BF. The narrowed
    // cases refuse E0 80 80 (overlong), ED A0 80 (a surrogate) and F4 90 80 80 (past U+10FFFF).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first because a truncated character at the end of the text has no
    // second byte to read.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string EscapedForTerminal(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            escaped += text[i++];
            continue;
        }
        const std::size_t length = byte < 0x80 ? 0 : Utf8Length(text.substr(i));
        // C1 controls (U+0080 to U+009F) are taken by terminals as escapes too.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || c1) {
            // A C1 control is well-formed, so both of its bytes are escaped: C2 9B becomes
            // \xC2\x9B. A malformed byte is escaped alone, and the scan resumes at the very next
            // byte.
            const std::size_t bytes = c1 ? 2 : 1;
            for (std::size_t k = 0; k < bytes; ++k) AppendEscaped(escaped, static_cast<unsigned char>(text[i + k]));
            i += bytes;
            continue;
        }
        escaped.append(text.substr(i, length));
        i += length;
    }
    return escaped;
}

std::string PrintablePath(std::string_view path) {
    std::string printable;
    printable.reserve(path.size());
#ifdef _WIN32
    const std::size_t kept = path.substr(0, 2) == "\\\\" ? 2 : 0;
#else
    const std::size_t kept = 0;
#endif
    printable.append(path.substr(0, kept));
    for (std::size_t i = kept; i < path.size(); ++i) {
        const bool repeated =
            path[i] == platform::kSeparator && !printable.empty() && printable.back() == platform::kSeparator;
        if (!repeated) printable.push_back(path[i]);
    }
    // Escaping comes last because it adds backslashes, which the loop above would take for
    // separators where the separator is a backslash.
    return EscapedForTerminal(printable);
}

}  // namespace qar::cli
