// File access, memory and text services of the host system: the only platform
// code of the engine. One implementation per platform (file_posix.cpp,
// file_win32.cpp) stands behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qar::platform {

// A POSIX descriptor or a Win32 HANDLE, widened to one integer type.
// kNoFile equals INVALID_HANDLE_VALUE on Win32 and is never a valid descriptor.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// An open game file and its size, both from the one open-and-inspect step.
struct OpenedFile {
    FileHandle handle = kNoFile;
    std::int64_t size = -1;
};

// Opens an existing regular file for reading; other readers are allowed. The
// open never waits (a named pipe without a writer would block it for ever),
// and anything that is not a regular file (pipe, device, socket, folder) is
// refused: handle kNoFile. On POSIX a path not found as written is looked up
// again case-insensitively, component by component, since copies of a disc
// often come in lower case.
OpenedFile OpenForReading(const char* path);

// Creates a file for writing, replacing one of the same name; other processes
// may write to it while it is open.
FileHandle CreateForWriting(const char* path);

// For writers that fill a file under a private name and put it in place later.
// ProbeForWriting opens `path` for writing without changing it, creating it
// empty when it is missing: it fails exactly where CreateForWriting would.
// Special: `path` is something other than a plain file (a link, a device, a
// file of several names), which a rename would replace rather than write.
enum class Probe { Created, Existed, Special, Refused };
Probe ProbeForWriting(const char* path);
// Creates a file that must not exist yet; kNoFile when it does or cannot be made.
FileHandle CreateNewForWriting(const char* path);
// Renames `from` to `to`, replacing a file `to` atomically; false on an error.
bool RenameOver(const char* from, const char* to);

// ---- Output files that appear only whole -------------------------------------
// A writer that must never leave a half-made file under a final name, nor an
// empty placeholder, whatever ends the process (a full disk, a signal, a
// kill), goes through these steps:
//   1. CreateUnnamed(path) gives a file to fill for `path`, in its folder.
//   2. Either NameUnnamed(file, path) once the file is whole, or
//      DiscardUnnamed(file) when it is not; both close the handle, and after
//      either nothing of the unnamed file remains but, for the first, `path`.
//      NameUnnamed never puts the file over a name CheckOutputName refuses;
//      it asks only when the name turns out to be taken, so that a free name
//      costs no look of its own. CheckOutputName(path), which creates and
//      changes nothing (not even what the last failure was), tells
//      beforehand whether `path` can take a file.
// On Linux the file has no name at all until step 3 (O_TMPFILE), so a killed
// process leaves nothing behind. Where the system or the file system has no
// such files, it is filled under a hidden name of this process alone (from
// the process id and a random part: ".qc<id>-<random>-<count>.tmp" on POSIX,
// the shorter ".q<six hexadecimal digits>" within Windows' path limit), which
// step 3 removes or renames.
// Naming costs one directory operation when `path` is free (a link); only a
// name that is taken costs a link under a fresh hidden name and a rename over
// it, so the last one named wins, as with one writer twice, and a link under
// `path` (a symbolic link, a file of several names) is replaced, never written
// through.
// A runner of several workers checks and creates in the worker, keeps the
// UnnamedFile (the file lives as long as its handle) until the unit is
// released in order, then names or discards. Where descriptors run short,
// ParkUnnamed gives the file a hidden name and closes its handle; naming it
// later is then a rename.
enum class NameCheck {
    Free,     // nothing under the name
    Taken,    // a plain file of one name, which may be replaced
    Link,     // a symbolic link or a file of several names: it will be replaced
    Refused,  // a folder, a file that may not be written, a name the system refuses
};
NameCheck CheckOutputName(const char* path);

struct UnnamedFile {
    FileHandle handle = kNoFile;
    // Empty while the file has no name; else the hidden name it is filled under.
    std::string hiddenName;
};
// handle kNoFile when no file can be made in the folder of `path`
// (LastFailureWasDiskFull tells a full disk).
UnnamedFile CreateUnnamed(const char* path);
// False when `path` could not be given (the file is then discarded, and
// LastFailureWasDiskFull tells a full disk).
bool NameUnnamed(UnnamedFile& file, const char* path);
void DiscardUnnamed(UnnamedFile& file);
// Discards the file when `path` is a name that CheckOutputName refuses, as
// NameUnnamed would once the file is whole; true then, with the failure
// left as a refused name (LastFailureWasDiskFull is false). A runner that
// keeps files for later asks this when each is whole, so that the work goes
// on as it would where the file is named at once.
bool DiscardIfRefused(UnnamedFile& file, const char* path);
// Removes from `folder` (with its separator, or "" for the current one)
// the regular files under hidden names that a run killed before it could
// name or discard them left behind: names of the pattern this process
// makes, whose process no longer exists. Another live run's files stay.
// Where the hidden names tell no process (Windows) nothing is removed.
// The count removed.
std::size_t RemoveLeftHiddenFiles(const char* folder);
// Gives the file a hidden name in the folder of `path` and closes its handle;
// false (nothing changed) when it cannot.
bool ParkUnnamed(UnnamedFile& file, const char* path);

// The processors this process may run on (at least 1).
unsigned UsableProcessors();

// How many more files this process may hold open at once, after raising its
// own soft limit as far as its hard limit allows (POSIX); a large number
// where the system sets no such limit.
std::size_t OpenFilesLeft();

// Makes room in the process's table of descriptors for `count` of them,
// within its limit, to be called before a second thread starts. A table that
// grows while threads share it waits for every processor of the system to
// pass a grace period first, some milliseconds, and every thread that opens
// a file meanwhile waits with it; a table grown while the process has one
// thread is grown at once. Nothing stays open. (Windows: nothing to do.)
void ReserveDescriptors(std::size_t count);

// How many more bytes of address space this process may take under its
// limit (POSIX: RLIMIT_AS less what it holds now); SIZE_MAX without a limit.
std::size_t AddressSpaceLeft();

// Reads at most `length` bytes at the current position. Returns the count
// read (0 at the end of the file) or -1 on an error.
std::int64_t ReadSome(FileHandle file, std::uint8_t* destination, std::size_t length);

// Writes all `length` bytes at the current position; false on any error.
bool WriteAll(FileHandle file, const std::uint8_t* source, std::size_t length);

// Whether the last failed CreateForWriting, WriteAll, CreateUnnamed or
// NameUnnamed of this thread failed for lack of space on the disk, of inodes,
// or under the file size limit of the process (which the command line turns
// from a signal into a failed write): a write that no later file can make.
bool LastFailureWasDiskFull();

// Whether the last failed open or create of this thread failed because the
// process (or the system) had no descriptor left: a refusal that may pass
// once fewer files are open.
bool LastFailureWasOutOfDescriptors();

// Deletes a file; false when it could not be deleted.
bool RemoveFile(const char* path);

// The open file's size as the file system reports it, or -1.
std::int64_t SizeOf(FileHandle file);

// Moves the position to an absolute offset; false on an error.
bool SeekTo(FileHandle file, std::uint64_t offset);

// Asks the system to start reading `length` bytes at `offset` into its cache,
// for reads that will come soon; returns at once, the advice given on a
// thread of its own, and `file` may be closed right away. Only a hint: it may
// do nothing (it does nothing on Windows, nor while many wait).
void AdviseWillNeed(FileHandle file, std::uint64_t offset, std::uint64_t length);

void Close(FileHandle file);

// Full path of the running executable, or empty when the system cannot tell.
std::string ExecutablePath();

// One name in a folder, as ListFolder gives it: a plain file (followed
// through a link) or a folder of its own. A link to a folder is neither, so
// that a walk of the tree never goes round a loop of links.
struct FolderEntry {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;  // of a file
};
// The plain files and folders in `path` (without "." and ".."), in the order
// the system gives them; false when the folder cannot be read.
bool ListFolder(const char* path, std::vector<FolderEntry>& entries);

// Every name in `path` (without "." and ".."), whatever it names: a file, a
// folder, a link, a pipe; false when the folder cannot be read.
bool ListNames(const char* path, std::vector<std::string>& names);

// Creates a folder and its missing parents; true when the folder exists after.
bool MakeDirectories(const char* path);

// What a folder about to receive files is, found without creating anything:
// an existing folder that can be written into, one that cannot, something
// that is not a folder, or a path whose nearest existing ancestor is a
// writable folder (so the folder can be made).
enum class FolderState { Writable, ReadOnly, NotAFolder, Creatable };
FolderState InspectOutputFolder(const char* path);

// The tool's texts are Shift-JIS (code page 932); front ends that print them
// convert them first. Bytes that do not convert come out as '?'.
std::string ShiftJisToUtf8(std::string_view text);

// Zero-filled memory for the fixed buffers; nullptr when it cannot be had.
// Movable memory is what Windows hands to its display functions; elsewhere
// it is the same as fixed. Fixed small-page memory is fixed memory kept in
// small pages where the system would give large ones: for a buffer of which
// a run may touch only a little (a read file's bytes), so that it holds only
// the pages touched.
enum class Memory { Fixed, Movable, FixedSmallPages };
void* AllocateZeroed(std::size_t size, Memory kind = Memory::Fixed);
// Memory of unspecified content, for temporary buffers that are written in
// full before they are read; nullptr when it cannot be had.
void* Allocate(std::size_t size);
// Gives back memory of either kind.
void Release(void* memory);

}  // namespace qar::platform
