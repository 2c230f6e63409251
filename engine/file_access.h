// The engine's file operations. All of them obey the stop flag: once a stop
// is requested, opening, reading and writing fail at once without a warning.
// Their warnings go through the hook calls of hooks.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/conversion_context.h"

namespace qar {

// Opens a game file of the context's volume into InputHandle (and InputPath,
// InputLength; InputPath names a file inside a disc image as
// "image:path/inside"). On failure, for anything but a regular file (a pipe,
// a device, a folder), or for a path of 260 characters or more, shows
// "ファイルが見つかりません." (or the image's fault, such as a damaged
// directory record) with the path as caption and returns -1.
int OpenInput(ConversionContext& context, const char* path);
void CloseInput(ConversionContext& context);

// Size of the open input file as found when it was opened; Fault::Stopped
// after a stop, Fault::Unreadable with none open. In a disc image it is the
// directory record's size, and reads and seeks keep inside the file's extent.
OrFault<std::uint64_t> InputSize(ConversionContext& context);

// Reads up to destination.size() bytes at the current position, in pieces
// that watch the stop flag: the count read, fewer only at the end of the
// file; Fault::Stopped after a stop, Fault::Unreadable for a read that
// failed (both silent).
OrFault<std::size_t> ReadInput(ConversionContext& context, std::span<std::uint8_t> destination);
// Fault::None, Fault::Stopped or Fault::Unreadable, silently.
Fault SeekInput(ConversionContext& context, std::uint64_t offset);

// Reads the whole open input file into the RawBuffer: its bytes, or after a
// stop Fault::Stopped silently, or Fault::Unreadable after
// "ファイルが読めません." with its path for a file larger than the RawBuffer,
// one that cannot be read, or one whose read arrived short (a picture
// decoded from part of a file would hold made-up pixels).
OrFault<std::span<std::uint8_t>> ReadWholeInput(ConversionContext& context);

// One game file never makes more than this many output files or bytes. The
// largest file of a real disc gives a few hundred pictures (the BMP names were
// made for at most 4,096 a file) and far less than a gigabyte, while a
// hostile table could ask for millions of files or tens of gigabytes. At
// either limit the game file stops with "ファイルが読めません." and its path,
// once, and the job goes on with the next file.
inline constexpr std::uint32_t kMaxOutputFilesPerInput = 4096;
inline constexpr std::uint64_t kMaxOutputBytesPerInput = std::uint64_t{1} << 30;
// A whole run never writes more than this: a real disc writes about 6,300
// files and 160 MB, while a disc of hostile files, each within the limits
// above, could ask for a hundred gigabytes. At either limit the game file
// being converted gets the same warning, once, and the run stops there (the
// file that passed the limit is removed).
inline constexpr std::uint32_t kMaxOutputFilesPerRun = 65536;
inline constexpr std::uint64_t kMaxOutputBytesPerRun = std::uint64_t{16} << 30;
// Starts counting a new run against the limits of a run.
void BeginOutputRun(ConversionContext& context);

// Creates an output file into OutputHandle; Fault::None, or the fault after
// its warning: the
// output limits of the game file, a full disk (which stops the run, see
// FinishOutput), or "ファイルが書けません." with the path. A stop fails
// without a warning. The file has no name until FinishOutput gives it `path`
// (platform::CreateUnnamed), so that neither an empty file nor a cut-short one
// ever shows under `path`, whatever ends the process; the check that `path`
// can take it creates nothing. The Windows tool (KeepFailedOutput) writes
// under the name itself, so that a failed write leaves its part on disk.
// Either way a link under `path` is
// replaced, never written through.
Fault CreateOutput(ConversionContext& context, const char* path);

// A runner that has whole files written and named on a thread of its own
// (OpenOutputFile::Behind). Take gets a file written whole, its bytes held
// in `bytes` instead of written, to write and name `path` later, in the
// order taken, while the run goes on; it may leave another vector in
// `bytes`. It gives false, with errno set, for a name that cannot take the
// file (which is then failed as a name that cannot be given). Settle returns
// once every file taken is written and named, or failed, and what the run
// told after it has been told.
struct OutputBehind {
    bool (*Take)(void* user, platform::UnnamedFile& file, const char* path, std::vector<std::uint8_t>& bytes);
    void (*Settle)(void* user);
    void* user = nullptr;
};
// A file of one held piece at most: larger files are written as they come.
inline constexpr std::size_t kHeldFileBytes = std::size_t{4} << 20;
// As CreateOutput, for a file whose bytes all come before FinishOutput (not
// a stream whose pieces another thread may write). With a writer behind,
// its bytes are held and FinishOutput hands it over whole; every other file
// is begun only once those handed before it are settled, so that the system
// sees the writes and names of the files in the order of the run, and a
// full disk falls on the file it would fall on without the writer.
Fault CreateWholeOutput(ConversionContext& context, const char* path);
// Returns once the files handed to a writer behind are written and named
// and what came after them is told: for work that changes the output
// folders other than by writing files (making a folder), which must not
// happen ahead of a full disk that stops the run before it.
void SettleOutput(ConversionContext& context);
// Writes in pieces that watch the stop flag and the output limits;
// Fault::None, or silently the fault of an error, a limit (also kept in
// OutputFault for FinishOutput to tell) or a stop.
Fault WriteOutput(ConversionContext& context, std::span<const std::uint8_t> bytes);
// Closing a file that FinishOutput has not named discards it.
void CloseOutput(ConversionContext& context);
// Closes the output file that the writers filled and names it; Fault::None
// when it was written whole and named, reported to the OutputWritten hook with
// the bytes that reached the file. Otherwise the fault, and:
//   - after a stop (Cancel, a signal) nothing is told; a file without a name
//     is gone, and the Windows tool's part already written stays on disk;
//   - a name that cannot be given is told like a write that failed;
//   - else the file is removed (unless KeepFailedOutput asks to keep what a
//     failed write left, though never after a full disk), so that no empty
//     or cut-short file stays, and a full disk gets "ディスクがいっぱいです." with the path and stops the
//     run (StopRequested and DiskFull), an output limit the warning of
//     CreateOutput, any other failure "ファイルが書けません." with the path.
Fault FinishOutput(ConversionContext& context, const char* path, bool written);
// Drops the output file being written without a word, for one whose input
// ended inside it: an unnamed file is discarded, and one written under its
// name is removed (unless KeepFailedOutput keeps it, or after a stop, as
// FinishOutput would).
void AbandonOutput(ConversionContext& context, const char* path);

// `fault` again, after its warning (WarningOf) with the input's path.
Fault ReportFault(ConversionContext& context, Fault fault);

// Starts reading `length` bytes from `offset` of the game file at `path` (to
// its end for 0) into the system's cache, for work that will open it soon
// (AdviseVolumeFile): nothing is opened for long, told or changed.
void ReadAhead(ConversionContext& context, const char* path, std::uint64_t offset = 0, std::uint64_t length = 0);

// Formats a game path from a format whose "%s" stands for GameRoot and whose
// folders are separated by '\', turning each '\' after GameRoot into the
// platform's separator. Writes at most out.size() - 1 characters: Fault::None,
// or silently Fault::NotFound when the whole path does not fit in
// kPathCapacity - 1 characters (no game file has such a path).
Fault FormatGamePath(const ConversionContext& context, std::span<char> out, const char* format, ...);

// For a destination that writes nothing: the accounting of CreateOutput,
// WriteOutput and FinishOutput for a file of `bytes`, so that a listing
// refuses what writing would refuse, with the same warning. Fault::None, or
// the fault after the warning (silently after a stop).
Fault ListOutput(ConversionContext& context, std::uint64_t bytes);

// The open game file's path below GameRoot (InputPath without the root), for
// a listing of what comes from where.
const char* InputBelowRoot(const ConversionContext& context);

// Output files are named in a 256-byte area: at most 255 characters.
inline constexpr std::size_t kOutputPathCapacity = 256;
// The longest name that the files of a real disc get, "QAR98100_Z99.WAV": an
// output folder whose path leaves no room for it is refused before any job.
inline constexpr std::size_t kLongestOutputName = 16;

// OutputFolder + stem + extension into `out` (which may be larger, so that a
// warning can show the whole name): Fault::None, or silently
// Fault::WriteFailed when the path passes 255 characters or does not fit
// `out` (the caller warns).
Fault FormatOutputPath(const ConversionContext& context, std::span<char> out, const char* stem, const char* extension);

}  // namespace qar
