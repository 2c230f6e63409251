// qarconv list: the jobs of convert run against the listing sink, which prints
// one JSON object per file that convert would write (JSON Lines) and writes
// nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "platform/file.h"

namespace qar::cli {
namespace {

void AppendJsonString(std::string& line, std::string_view text) {
    constexpr unsigned kFirstPrintable = 0x20;
    line += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (static_cast<unsigned char>(c) < kFirstPrintable) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            line += escaped;
        } else {
            line += c;
        }
    }
    line += '"';
}

void AppendField(std::string& line, const char* name, std::string_view text) {
    line += line.size() == 1 ? "\"" : ",\"";
    line += name;
    line += "\":";
    AppendJsonString(line, text);
}

void AppendField(std::string& line, const char* name, std::uint64_t number) {
    line += line.size() == 1 ? "\"" : ",\"";
    line += name;
    line += "\":";
    line += std::to_string(number);
}

bool IsSeparator(char c) {
    return c == '/' || c == platform::kSeparator;
}

// The game file below the game root with one '/' between its folders. The
// engine builds game paths as the root and "\\DATA\\...", the separators
// made the platform's.
std::string SourceOf(const char* belowRoot) {
    std::string_view path = belowRoot;
    while (!path.empty() && IsSeparator(path.front())) path.remove_prefix(1);
    std::string source;
    for (const char c : path) {
        if (IsSeparator(c)) {
            if (source.empty() || source.back() != '/') source += '/';
        } else {
            source += c;
        }
    }
    return source;
}

// The name of the output file, without its folder.
std::string_view FileNameOf(const char* path) {
    const std::string_view whole = path;
    std::size_t start = whole.size();
    while (start > 0 && !IsSeparator(whole[start - 1])) --start;
    return whole.substr(start);
}

std::string BeginLine(JobCommand command, const char* source, const char* path) {
    std::string line = "{";
    AppendField(line, "job", JobName(command));
    AppendField(line, "source", SourceOf(source));
    AppendField(line, "file", FileNameOf(path));
    return line;
}

void EndLine(std::string& line) {
    line += "}\n";
    std::fputs(line.c_str(), stdout);
}

void OnPicture(void*, const ListedPicture& picture) {
    std::string line = BeginLine(picture.command, picture.source, picture.path);
    AppendField(line, "width", static_cast<std::uint64_t>(picture.width));
    AppendField(line, "height", static_cast<std::uint64_t>(picture.height));
    AppendField(line, "bits", static_cast<std::uint64_t>(picture.bitsPerPixel));
    line += picture.translucent ? ",\"translucent\":true" : ",\"translucent\":false";
    EndLine(line);
}

void OnSound(void*, const ListedSound& sound) {
    std::string line = BeginLine(sound.command, sound.source, sound.path);
    AppendField(line, "channels", static_cast<std::uint64_t>(sound.channels));
    AppendField(line, "rate", sound.sampleRate);
    AppendField(line, "samples", sound.sampleFrames);
    if (sound.loop) {
        AppendField(line, "loop_start", static_cast<std::uint64_t>(sound.loopStart));
        AppendField(line, "loop_end", static_cast<std::uint64_t>(sound.loopEnd));
    } else {
        line += ",\"loop_start\":null,\"loop_end\":null";
    }
    AppendField(line, "encoding", sound.encoding);
    EndLine(line);
}

void OnFile(void*, const ListedFile& file) {
    std::string line = BeginLine(file.command, file.source, file.path);
    AppendField(line, "bytes", file.bytes);
    EndLine(line);
}

}  // namespace

int RunListCommand(const Invocation& invocation) {
    const Listing listing{OnPicture, OnSound, nullptr, OnFile};
    return FinishStandardOutput(RunConvertCommand(invocation, &listing));
}

}  // namespace qar::cli
