// ImageMagick as the judge of the BMP files we write: its own reading of a
// file's size and pixels. Only on POSIX; the Windows build of the suite skips
// the tests that need it.
#pragma once

#ifndef _WIN32

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qar::test {

// Output of `command` as bytes, or nothing with `ok` false when it fails.
inline std::vector<std::uint8_t> RunForOutput(const std::string& command, bool& ok) {
    std::vector<std::uint8_t> output;
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (pipe == nullptr) return output;
    std::uint8_t piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) {
        output.insert(output.end(), piece, piece + got);
    }
    ok = pclose(pipe) == 0;
    return output;
}

// The picture as ImageMagick reads it: red, green, blue per pixel, top row first.
inline std::vector<std::uint8_t> MagickRgb(const std::filesystem::path& bmp, bool& ok) {
    return RunForOutput("/usr/bin/convert '" + bmp.string() + "' -depth 8 rgb:- 2>/dev/null", ok);
}

// "width height" as ImageMagick reads them.
inline std::string MagickSize(const std::filesystem::path& bmp) {
    bool ok = false;
    const std::vector<std::uint8_t> text =
        RunForOutput("/usr/bin/identify -format '%w %h' '" + bmp.string() + "' 2>/dev/null", ok);
    return ok ? std::string(text.begin(), text.end()) : std::string("(unreadable)");
}

}  // namespace qar::test

#endif
