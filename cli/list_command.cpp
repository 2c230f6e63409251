// qarconv list: the jobs of convert run against the listing sink, which prints
// one JSON object per file that convert would write (JSON Lines) and writes
// nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/listed_file.h"

namespace qar::cli {
namespace {

// Copies byte by byte and escapes only quotes, backslashes and control bytes. Bytes from 0x80 up
// pass unchanged, so the line is valid JSON only when the text is already UTF-8.
void AppendJsonString(std::string& line, std::string_view text) {
    constexpr unsigned kFirstPrintable = 0x20;
    line += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (static_cast<unsigned char>(c) < kFirstPrintable) {
            // Room for the backslash, the "u", four digits and the closing zero: 7 bytes.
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
    // A size of 1 means that only the opening brace is there, so the first field gets no comma.
    // The name goes in unescaped and must hold nothing that JSON escapes.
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

// Starts from the lone brace that AppendField's comma test counts on; a line begun otherwise would
// get its commas wrong.
std::string BeginLine(JobCommand command, const char* source, const char* path) {
    std::string line = "{";
    AppendField(line, "job", JobName(command));
    AppendField(line, "source", SourceOf(source));
    AppendField(line, "file", FileNameOf(path));
    return line;
}

// The fields that every line ends with: the file below the output folder and
// its size.
void AppendPlace(std::string& line, const std::string& base, const char* path, std::uint64_t bytes) {
    AppendField(line, "path", RelativeOutputPath(base, path));
    AppendField(line, "bytes", bytes);
}

void EndLine(std::string& line) {
    line += "}\n";
    std::fputs(line.c_str(), stdout);
}

// `user` is the address of the base string that RunListCommand put into the Listing; the other two
// callbacks get the same.
void OnPicture(void* user, const ListedPicture& picture) {
    std::string line = BeginLine(picture.command, picture.source, picture.path);
    AppendField(line, "width", static_cast<std::uint64_t>(picture.width));
    AppendField(line, "height", static_cast<std::uint64_t>(picture.height));
    AppendField(line, "bits", static_cast<std::uint64_t>(picture.bitsPerPixel));
    // Added by hand because AppendField knows only strings and numbers. The comma can be fixed, as
    // BeginLine has already added fields.
    line += picture.translucent ? ",\"translucent\":true" : ",\"translucent\":false";
    AppendPlace(line, *static_cast<const std::string*>(user), picture.path, picture.bytes);
    EndLine(line);
}

void OnSound(void* user, const ListedSound& sound) {
    std::string line = BeginLine(sound.command, sound.source, sound.path);
    AppendField(line, "channels", static_cast<std::uint64_t>(sound.channels));
    AppendField(line, "rate", sound.sampleRate);
    AppendField(line, "samples", sound.sampleFrames);
    // Both keys are present either way, null without a loop, so that a loop starting at sample 0
    // stays distinct from none.
    if (sound.loop) {
        AppendField(line, "loop_start", static_cast<std::uint64_t>(sound.loopStart));
        AppendField(line, "loop_end", static_cast<std::uint64_t>(sound.loopEnd));
    } else {
        line += ",\"loop_start\":null,\"loop_end\":null";
    }
    AppendField(line, "encoding", sound.encoding);
    AppendPlace(line, *static_cast<const std::string*>(user), sound.path, sound.bytes);
    EndLine(line);
}

void OnFile(void* user, const ListedFile& file) {
    std::string line = BeginLine(file.command, file.source, file.path);
    AppendPlace(line, *static_cast<const std::string*>(user), file.path, file.bytes);
    EndLine(line);
}

}  // namespace

// The callbacks hold only a pointer to `base`, so it must outlive the run; as a local of this
// function it does.
int RunListCommand(const Invocation& invocation) {
    std::string base = OutputBaseOf(invocation);
    const Listing listing{OnPicture, OnSound, &base, OnFile};
    return FinishStandardOutput(RunConvertCommand(invocation, &listing));
}

}  // namespace qar::cli
