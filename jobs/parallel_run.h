// Running a list of jobs on several workers with exactly the result of one
// context running them one after another: the same files byte for byte, the
// same hook calls in the same order, the same stop.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "engine/conversion_context.h"

namespace qar {

struct UnitJob;

// One job of a run: its ConvertCommand and the folder its files go to, with
// its separator at the end. Its units are those of UnitJobOf(command) unless
// `units` names others (a test's job).
struct RunJob {
    JobCommand command = JobCommand::FirstFighter;
    std::string outputFolder;
    const UnitJob* units = nullptr;
};

// Told of the run's course on the thread that called RunJobsOnWorkers, in
// job order, interleaved with the hook calls of the jobs' own work.
struct RunObserver {
    void (*JobBegins)(void* user, std::size_t job) = nullptr;
    void (*JobEnds)(void* user, std::size_t job) = nullptr;
    // Optional: `done` of the `known` units of work are over (runs with
    // several workers).
    void (*UnitsDone)(void* user, std::size_t done, std::size_t known) = nullptr;
    void* user = nullptr;
};

// The memory each worker holds: its own fixed buffers, obtained like
// the context's (zero pages that become resident only as they are touched).
inline constexpr std::size_t kWorkerBufferBytes =
    kRawBufferSize + kDecodeBufferSize + kPaletteBankSize + kPreviewPixelsSize;
// The address space a worker's thread takes besides: its stack (8 MiB by
// default) and the arena the allocator makes for a new thread (on 64-bit
// glibc 64 MiB, reserved as twice that and then trimmed). Left out, a limited
// address space gave each worker its buffers and then had no room for their
// threads.
inline constexpr std::size_t kWorkerThreadBytes = std::size_t{136} << 20;

// How many workers the process's own limits leave room for: their buffers
// within its address space, and kDescriptorsPerWorker descriptors each within
// the files it may still open. At least 1.
inline constexpr std::size_t kDescriptorsPerWorker = 4;
unsigned WorkersTheSystemAllows();

// The workers a run gets when the front end asks for none (`asked` 0);
// otherwise `asked`. Writing BMP files is mostly the kernel's work of making
// and filling them, which gains nothing past kBmpFileWorkers threads, while
// each further worker holds buffers of its own. PNG output (mostly deflate)
// and a listing (decoding only) gain from every processor but the one the
// releasing thread keeps busy (from kReleasingThreadFrom processors on), up to
// kDecodingWorkers: on the sample disc twelve are as fast as fourteen, and
// keep a PNG run within 100 MiB where fourteen passed it. Never more than
// WorkersTheSystemAllows.
inline constexpr unsigned kBmpFileWorkers = 8;
inline constexpr unsigned kDecodingWorkers = 12;
inline constexpr unsigned kReleasingThreadFrom = 5;
unsigned WorkersForRun(unsigned asked, PictureFormat format, bool writesFiles);

// Runs `jobs` in order. `context` has its buffers, the palette bank of the
// open game folder (OpenGameFolder), the background colour and the front
// end's hooks; every hook call reaches those hooks on this thread.
//
// Every job is a row of units (job_units.h). With one worker the units run on
// `context` itself, one after another, while a second thread writes and names
// its finished files in order (write_behind.h). With more, workers of their own
// convert them side by side, each on its own context. Every unit writes its files under private
// names in their folder and records its hook calls; units are then released
// in order: their hook calls are made on `context`, their files renamed into
// place, so that where two files share a name the one written last in order
// wins. Units after a stop, or after the end of their job (a missing Gallery
// file, a voice entry whose WAV was not written), are dropped with their
// files. A unit that used bytes earlier files left in its buffers
// (UsedEarlierContent) cannot be judged apart from what came before it: the
// run goes on from there on `context` alone, after converting the units before
// it again on `context` with its hooks silent, which leaves `context` and the
// output folders as a single context would have left them.
//
// A stop requested on `context` while the run goes (an interrupt) ends it
// like a stop of a unit: what was released stays, nothing else is left.
// Fewer workers than asked, when the system refuses what more would need (a
// thread, their buffers, descriptors: WorkersTheSystemAllows), are told
// once with "作業スレッドを減らしました." and the run goes on with those it
// has, down to one. A unit whose work the system refused something that
// later work might get (room on the disk, a descriptor), or that would pass
// the run's output limits, is converted again in one-worker order, from
// where the run goes on alone as above.
//
// Returns false when a stop ended the run (StopRequested is then set on
// `context` too); later jobs are not begun.
bool RunJobsOnWorkers(ConversionContext& context, std::span<const RunJob> jobs, unsigned workers,
                      const RunObserver& observer);

}  // namespace qar
