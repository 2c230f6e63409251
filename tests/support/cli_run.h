// The command-line converter run as a user runs it, and the folders it
// leaves read back, for the tests that drive it from outside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qar::test {

// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// The path single-quoted for the shell.
std::string Quoted(const std::filesystem::path& path);

// Every regular file below a folder, by its path relative to it with '/'.
using Tree = std::map<std::string, std::vector<std::uint8_t>>;
Tree TreeBelow(const std::filesystem::path& folder);
// The same paths, sorted, without the bytes.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

#ifndef _WIN32
struct CliOutcome {
    int status = -1;  // the exit status; -1 when ended by a signal
    std::string out;
    std::string err;
};

struct CliOptions {
    std::filesystem::path folder = std::filesystem::temp_directory_path();  // where it runs
    // The only locale variables it sees: messages in English unless a test
    // says otherwise ("LC_ALL=ja_JP.UTF-8 LANG=C").
    std::string locale = "LANG=C.UTF-8";
    // When not 0, a run that lasts longer is ended (status 124): a hang
    // becomes a failure.
    int timeoutSeconds = 0;
};

// The command line that starts qarconv with `options`' locale and timeout,
// ready for arguments: for shell lines that start it in ways RunCli does not
// (in the background, on a terminal, from a script).
std::string CliCommand(const CliOptions& options = {});

// The converter's own path, for scripts that start it themselves.
std::string CliPath();

// Runs qarconv with `arguments` (already quoted for the shell), reading
// nothing: a converter that waited on its input would end at once rather
// than hang the suite.
CliOutcome RunCli(const std::string& arguments, const CliOptions& options = {});

// Runs a whole shell command line the same way.
CliOutcome RunShell(const std::string& script);

// Shell lines (POSIX sh) that define `held`: it stops the background run
// whose process is $run and returns true once every thread of it has
// stopped, so that nothing of the run moves until it is sent SIGCONT; false
// when the run has ended (a run may end before the signal a test sends it
// can reach it) or its threads did not stop within about 20 seconds.
std::string HeldFunction();
// What a script prints when its run ended before the signal meant for it:
// the attempt shows nothing of how a signal is met and is made again.
inline constexpr const char* kOutran = "the run ended before its signal";
// Shell lines for a script whose run ended before its signal: the run let
// go and waited for, the mark printed, the script ended with status 0.
std::string OutranLines();
#endif

}  // namespace qar::test
