// One worker whose whole files are written and named on a second thread
// while it converts on: the system's work of filling and naming a finished
// file does not wait for the next picture, nor the picture for it.
//
// The result is the one worker's without the thread. The thread writes and
// names the files one after another, in the order they were finished, each
// only once every hook call the worker made before it has reached the front
// end; and every hook call made after a file reaches the front end only once
// that file has its name (the calls are held and made on the worker's own
// thread, as it goes on). A file the thread cannot write or name is told
// there as the worker would have told it: a full disk stops the run at that
// file, and what the worker did after it is dropped with its files. A
// warning or a note is told only once every file before it is settled, so
// that a stop that follows it never silences what came before; the worker
// also settles before a file it writes itself (a stream) and before a name
// that a file still waiting will take, so that the system sees the files'
// writes and names in the order of the run.
#pragma once

#include <memory>

#include "engine/conversion_context.h"

namespace qar {

class WriteBehind {
public:
    // Takes over the writing and naming of `context`'s whole files, and its
    // hooks, for as long as it lives, where the run writes files, names them
    // only when whole, and gives its files to no hook of its own (the Windows
    // tool, tests that make the files), when `wanted`; otherwise, or when
    // the system gives no thread, it leaves `context` as it is.
    WriteBehind(ConversionContext& context, bool wanted);
    // Settles, then gives `context` its hooks back.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Returns once every file handed over is written and named (or failed)
    // and every hook call held is made.
    void Settle();
    // Makes a runner's call of a job's beginning or end, `call(user, job)`,
    // in order with the hook calls: held behind the files still waiting. A
    // beginning is not told after a stop, an end only after its beginning.
    void TellJob(void (*call)(void* user, std::size_t job), void* user, std::size_t job, bool begins);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The thread costs work of its own (the bytes are copied once more, and
// another processor's cache takes them): it pays only where a processor is
// free for it beside the worker, which on two processors the system and any
// other program seldom leave. A run of one worker has it from this many
// usable processors on.
inline constexpr unsigned kWriteBehindFrom = 3;

// How many files, and how many of their bytes, may wait for the thread at
// once: enough to keep it busy between two pictures, few enough that the
// memory they hold stays small.
inline constexpr std::size_t kFilesBehind = 256;
inline constexpr std::size_t kBytesBehind = std::size_t{48} << 20;
// Where the file system has no files without a name, each waiting file has
// a hidden name that a killed run leaves behind: fewer of those wait.
inline constexpr std::size_t kHiddenBehind = 8;

}  // namespace qar
