/*
 * Runs shell command lines, the converter's among them, and hands back the exit status and both
 * output streams as text. RunCli puts a folder change and CliCommand's environment and timeout
 * before the arguments and passes the line to RunShell, which sends the streams to files in a
 * temporary folder and reads them before that folder is removed. TreeBelow and FilesBelow read a
 * result folder back under relative paths. HeldFunction and OutranLines only return script text,
 * which expects the background process in $run.
 */
#include "tests/support/cli_run.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>

#include <cstdlib>
#endif

#include "tests/support/test_context.h"

namespace qar::test {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Tree TreeBelow(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            tree[fs::relative(entry.path(), folder).generic_string()] = ReadFileBytes(entry.path());
        }
    }
    return tree;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

#ifndef _WIN32
CliOutcome RunShell(const std::string& script) {
    TempDir logs;
    const fs::path out = logs.path() / "out";
    const fs::path err = logs.path() / "err";
    // The newline before the closing bracket keeps a comment at the end of the script from
    // swallowing it.
    const std::string command = "( " + script + "\n) </dev/null >" + Quoted(out) + " 2>" + Quoted(err);
    const int raw = std::system(command.c_str());
    CliOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadText(out);
    outcome.err = ReadText(err);
    return outcome;
}

std::string CliPath() {
    return QAR_CLI_PATH;
}

std::string CliCommand(const CliOptions& options) {
    const std::string timeout =
        options.timeoutSeconds > 0 ? "timeout " + std::to_string(options.timeoutSeconds) + " " : std::string();
    return "env -u LC_ALL -u LC_MESSAGES -u LANG " + options.locale + " " + timeout + Quoted(QAR_CLI_PATH);
}

std::string HeldFunction() {
    // A stop reaches each thread in its own time: every task is looked at
    // (a thread that has just ended is no longer among them).
    return R"sh(held() {
  kill -STOP "$run" 2>/dev/null || return 1
  tries=0
  while [ "$tries" -lt 4000 ]; do
    read -r line 2>/dev/null </proc/"$run"/stat || return 1
    state=${line##*) }
    case $state in Z* | X*) return 1 ;; esac
    all=1
    for task in /proc/"$run"/task/*/stat; do
      read -r line 2>/dev/null <"$task" || continue
      state=${line##*) }
      case $state in T*) ;; *) all=0 ;; esac
    done
    [ "$all" = 1 ] && return 0
    tries=$((tries + 1))
    sleep 0.005
  done
  return 1
}
)sh";
}

std::string OutranLines() {
    return std::string("{ kill -CONT $run 2>/dev/null; wait $run; echo '") + kOutran + "'; exit 0; }";
}

CliOutcome RunCli(const std::string& arguments, const CliOptions& options) {
    return RunShell("cd " + Quoted(options.folder) + " && " + CliCommand(options) + " " + arguments);
}
#endif

}  // namespace qar::test
