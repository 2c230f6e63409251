// The ground of the engine: the one shared state of a conversion, in plain
// records by concern (each says who writes it and who reads it), and the
// hooks through which it reaches a user interface. The jobs and the output
// layer take the context by reference; the codecs never see it (engine/media.h).
// The entry point (WinMain, the command line's main, a worker, a test) owns it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/buffers.h"
#include "engine/disc_image.h"
#include "engine/fault.h"
#include "engine/job_command.h"
#include "engine/listing.h"
#include "engine/media.h"
#include "platform/file.h"

namespace qar {

// The run's destination (output/destination.h), which the ground only holds.
struct OutputDestination;
// A runner's writer of whole files (file_access.h), which the ground only holds.
struct OutputBehind;

inline constexpr int kPreviewWidth = 640;
inline constexpr int kPreviewHeight = 448;

// Every path is built in a buffer of this size: at most 259 characters.
inline constexpr std::size_t kPathCapacity = 260;

// Synchronous by contract: each returns only when the user interface has done
// what it asks. `text` is one of the fixed Shift-JIS messages of messages.h,
// `caption` the full path of the file concerned.
struct Hooks {
    void (*ReportProgress)(void* user, std::uint16_t index, std::uint16_t total) = nullptr;
    void (*RefreshPreview)(void* user) = nullptr;
    void (*ShowWarning)(void* user, const char* text, const char* caption) = nullptr;
    // Optional trace of every game file that OpenInput opened: the command
    // line shows the current file with it, tests record the order of files.
    void (*InputOpened)(void* user, const char* path) = nullptr;
    // Optional report of every output file written whole, with its size on
    // disk: the command line's closing summary counts them.
    void (*OutputWritten)(void* user, const char* path, std::uint64_t bytes) = nullptr;
    // Optional: makes the file that will be `path` in place of the ground's
    // own file without a name, for a runner that names files only later (and
    // for tests). What it gives is treated as a file without a name: one not
    // written whole is discarded.
    platform::UnnamedFile (*CreateOutputFile)(void* user, const char* path) = nullptr;
    // Optional, with CreateOutputFile: takes over a file written whole in
    // place of naming it now (true), leaving `file` without a handle; false
    // when it cannot, which fails the file like a name that cannot be given.
    bool (*KeepOutputFile)(void* user, platform::UnnamedFile& file, const char* path) = nullptr;
    // Optional: called after each piece of an output file reached the
    // system, with the file's bytes so far. The Windows tool's test build
    // holds its worker here, so that a Cancel surely lands inside a write.
    void (*OutputPieceWritten)(void* user, std::uint64_t bytesOfFile) = nullptr;
    // Optional report of a picture or stream that makes no file and no
    // warning: an empty picture that PNG cannot hold, a row of the voice
    // archive that holds no ADX stream. The closing summary counts them.
    void (*OutputSkipped)(void* user) = nullptr;
    // Optional: tells what the engine converted quietly all the same (a
    // sheet of unknown size, frames skipped, a short palette file), `text`
    // one of the notes of messages.h. Unlike a warning it changes neither the
    // files nor the outcome of a run; a front end may leave it unset.
    void (*ShowNote)(void* user, const char* text, const char* caption) = nullptr;
    void* user = nullptr;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The volume the game is read through: the folder tree, where every game path
// is a file of the host system, or a disc image, where every game path names
// an extent of the image. Set when the game is opened and only read afterwards.
enum class VolumeKind : std::uint8_t { Folder, DiscImage };
struct GameVolume {
    VolumeKind Kind = VolumeKind::Folder;
    char ImagePath[kPathCapacity] = {};
    std::uint64_t ImageSize = 0;
    disc::Entry Root;
};

// The open game file within InputHandle: all of it in a folder tree; in a disc
// image, the image's own handle limited to the file's extent, whose size the
// directory record gave. Reads and seeks keep inside it.
struct InputWindow {
    bool Bounded = false;
    std::uint64_t Start = 0;
    std::uint64_t Size = 0;
    std::uint64_t Position = 0;
};

// The memory the run's destination stages its files in (blocks and the PNG
// encoder's deflate stream), made at its first file and given back by
// ReleaseBuffers through `release`.
struct HeldStaging {
    void* state = nullptr;
    void (*release)(void* state) = nullptr;
};

// The settings of a run: written by the front end (and OpenGameFolder)
// before the first job, read by everything, and copied whole into each
// worker's context.
struct RunSettings {
    // The game: its root (a folder with its separator, or "image:") and the
    // volume it is read through.
    char GameRoot[kPathCapacity] = {};
    GameVolume Volume;
    // Where every record's file goes, chosen once for the run
    // (output/destination.h): files when none was chosen. PictureFileFormat is
    // the form of its pictures; Listener, the receiver of a listing's records.
    PictureFormat PictureFileFormat = PictureFormat::Bmp;
    PngCompression Compression = PngCompression::Fast;  // of PNG files
    const OutputDestination* Destination = nullptr;
    const Listing* Listener = nullptr;
    // Whether the front end shows PreviewPixels. A front end without a
    // window clears it, and pictures then neither clear nor draw the preview
    // (RefreshPreview is still called after each).
    bool ShowsPreview = true;
    // The Windows tool leaves what a failed write had put into a file on
    // disk; every other front end has the file removed, so
    // that no cut-short file passes for a whole one. A full disk removes the
    // file either way.
    bool KeepFailedOutput = false;
    // Whether each fighter sheet also becomes one sprite atlas and its map
    // (output/sprite_atlas.h), beside the frames, whichever picture format they take.
    bool Sheets = false;
    // Whether PNG output keeps index 0 of a sprite's palettes opaque
    // (Picture::spriteBackground); when false it is made transparent.
    bool OpaqueSprites = false;
    // Whether each job writes into a folder of its own below the output
    // folder (the command line's --layout tree): the sounds job then keeps
    // the game's folders below its own.
    bool TreeLayout = false;
    // How a looped stream is written: 0 passes keeps it as it is, with its
    // loop in the WAV's sample chunk; N passes renders the intro, the loop N
    // times and a fade of FadeMilliseconds over the loop's continuation.
    std::uint32_t LoopPasses = 0;
    std::uint32_t FadeMilliseconds = 0;
};

// The job in hand: written by whoever runs a job or a unit (a front end, the
// runner of several workers), read by the jobs and the writers.
struct JobInHand {
    char OutputFolder[kPathCapacity] = {};
    JobCommand ConvertCommand = JobCommand::FirstFighter;
};

// The open game file: written by OpenInput and CloseInput, read through
// file_access.h.
struct OpenInputFile {
    platform::FileHandle InputHandle = platform::kNoFile;
    // Path of the open game file, for the caption of a warning about it.
    char InputPath[kPathCapacity] = {};
    // Its size, as found when it was opened; -1 when none is open.
    std::int64_t InputLength = -1;
    InputWindow InputExtent;
    // The disc image's directory sectors this context has read: made by the
    // first file it opens in an image, given back when an image is mounted.
    // Each worker has its own, so that no lookup waits on another thread's.
    std::unique_ptr<disc::SectorCache> DirectorySectors;
};

// The output file being written and what has been written: kept by the
// file operations of file_access.h alone.
struct OpenOutputFile {
    platform::FileHandle OutputHandle = platform::kNoFile;
    // The output file being filled without a name (its handle is
    // OutputHandle), named by FinishOutput once whole; none when the file
    // was created under its name (KeepFailedOutput).
    platform::UnnamedFile OutputUnnamed;
    // What the open game file has made written so far, against the output
    // limits of one input (file_access.h); zeroed whenever a game file opens.
    std::uint32_t OutputFilesOfInput = 0;
    std::uint64_t OutputBytesOfInput = 0;
    // Whether the open game file's limits were told: once a game file.
    bool InputLimitTold = false;
    // What the whole run has written so far, against the output limits of a
    // run (file_access.h). A front end that runs several times on one
    // context starts each run with BeginOutputRun.
    std::uint32_t OutputFilesOfRun = 0;
    std::uint64_t OutputBytesOfRun = 0;
    // Bytes written into the open output file.
    std::uint64_t OutputBytesOfFile = 0;
    // Why the output file being written failed, for FinishOutput to tell.
    Fault OutputFault = Fault::None;
    // Set when a write found the disk full; the stop flag is set with it, so
    // the run ends, and the front end knows why.
    bool DiskFull = false;
    // Set by a runner that has whole files written and named on a thread of
    // its own (file_access.h); null when every file is written as it comes.
    const OutputBehind* Behind = nullptr;
    // Whether the open output file's bytes are held in HeldBytes for Behind
    // instead of being written now.
    bool Held = false;
    std::vector<std::uint8_t> HeldBytes;
};

// The fixed buffers, obtained by ObtainBuffers and given back by
// ReleaseBuffers; the jobs lend them to the codecs as scratch (ScratchOf).
struct ContextBuffers {
    std::span<std::uint8_t> RawBuffer;
    std::span<std::uint8_t> DecodeBuffer;
    std::span<std::uint8_t> PaletteBank;
    std::span<std::uint8_t> PreviewPixels;
};

// The picture in hand as the preview knows it: written by the jobs as each
// picture goes to the run's destination (WorkPalette by the codecs, through
// the scratch).
struct CurrentImage {
    int ImageWidth = kPreviewWidth;
    int ImageHeight = kPreviewHeight;
    std::array<std::uint8_t, kWorkPaletteSize> WorkPalette{};
};

// How the run goes: written by the decoders, the file operations and Cancel,
// read by the runners and every file operation.
struct RunControl {
    // Set by Cancel. From then on every file operation fails at once without
    // a warning, the hooks return without reaching the user interface, and
    // the job runs out to its end.
    std::atomic<bool> StopRequested{false};
    // Set by a decoder that used bytes an earlier file left in a fixed buffer
    // (an LZ token that keeps what the output area held, a palette group in
    // the voice scratch area): what it wrote then depends on which files this
    // context converted before. Never cleared by the engine.
    bool UsedEarlierContent = false;
    // Set when the system refused a descriptor to a file operation (too many
    // open files): what failed then may succeed once fewer files are open,
    // so a runner converts that work again alone. Never cleared by the engine.
    bool ResourceRefused = false;
};

struct ConversionContext {
    RunSettings Settings;
    JobInHand Job;
    OpenInputFile Input;
    OpenOutputFile Output;
    ContextBuffers Buffers;
    CurrentImage Image;
    RunControl Control;

    // 0x00RRGGBB. Written by the user-interface thread while a job may run;
    // image output reads it once per picture (BackgroundColourOf).
    std::atomic<std::uint32_t> BackgroundColour{0xFFFFFF};

    // Set by the front end; called by the engine on the thread that runs it.
    Hooks hooks;

    // The destination's staging memory, given back by ReleaseBuffers.
    HeldStaging Staging;
};

Rgb BackgroundColourOf(const ConversionContext& context);
void SetBackgroundColour(ConversionContext& context, Rgb colour);

// Obtains the four buffers, zero-filled: Fault::None, or Fault::OutOfMemory
// with nothing held.
Fault ObtainBuffers(ConversionContext& context);
void ReleaseBuffers(ConversionContext& context);

// Copies `path` into `folder` and cuts it right behind its last separator
// (or ':' on Windows), which stays; a path holding none gives "".
void CutToFolder(char (&folder)[kPathCapacity], const char* path);

// OutputFolder from the path of the running executable.
void DeriveOutputFolder(ConversionContext& context, const char* executablePath);

bool StopRequested(const ConversionContext& context);

}  // namespace qar
