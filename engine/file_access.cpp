#include "engine/file_access.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/hooks.h"
#include "engine/messages.h"
#include "engine/volume.h"

namespace qar {
namespace {

// Large reads and writes go in pieces of this size, so that a stop requested
// in the middle of a file takes effect within one piece.
constexpr std::size_t kPieceSize = std::size_t{256} * 1024;

// The one warning of a full disk, then the stop that ends the run: every later
// step fails at once and quietly, as after Cancel.
void StopForFullDisk(ConversionContext& context, const char* path) {
    // The warning must come before the stop flag is set, because ShowWarning says nothing once a
    // stop is requested.
    ShowWarning(context, messages::kDiskFull, path);
    context.Output.DiskFull = true;
    context.Control.StopRequested.store(true, std::memory_order_relaxed);
}

// The one warning of a run that reached its output limits, then the stop.
void StopForRunLimit(ConversionContext& context) {
    ShowWarning(context, WarningOf(Fault::RunOutputLimit), context.Input.InputPath);
    context.Control.StopRequested.store(true, std::memory_order_relaxed);
}

// The one warning of a game file that reached its output limits: a file
// asked for after that (the atlas and the map of a sheet of 4,096 frames)
// fails without a second one.
void TellInputLimit(ConversionContext& context) {
    if (context.Output.InputLimitTold) return;
    context.Output.InputLimitTold = true;
    ShowWarning(context, WarningOf(Fault::OutputLimit), context.Input.InputPath);
}

// The two totals must be strictly below their limits, so even a request for 0 bytes is refused
// once either is reached. The second test also keeps the subtraction from wrapping, and
// subtracting avoids the overflow that adding `bytes` to the total could cause.
bool RunHasRoomFor(const ConversionContext& context, std::uint64_t bytes) {
    return context.Output.OutputFilesOfRun < kMaxOutputFilesPerRun &&
           context.Output.OutputBytesOfRun < kMaxOutputBytesPerRun &&
           bytes <= kMaxOutputBytesPerRun - context.Output.OutputBytesOfRun;
}

// A file written straight under its name, which a failed write may leave
// cut short. A link under the name is replaced rather than written through,
// so that nothing outside the output folder changes.
platform::FileHandle CreateUnderItsName(const char* path) {
    if (platform::CheckOutputName(path) == platform::NameCheck::Link) platform::RemoveFile(path);
    return platform::CreateForWriting(path);
}

// Reports the running total of the file, not the size of the piece: a new file given 600 KiB in
// one write reports 256, 512 and then 600 KiB.
void TellPieceWritten(const ConversionContext& context) {
    if (context.hooks.OutputPieceWritten != nullptr) {
        context.hooks.OutputPieceWritten(context.hooks.user, context.Output.OutputBytesOfFile);
    }
}

// Returns once the files handed to the writer behind are written and named
// and what came after them is told; false when that stopped the run (a full
// disk it met), which then says no more.
bool SettleBehind(ConversionContext& context) {
    const OutputBehind* behind = context.Output.Behind;
    if (behind != nullptr) behind->Settle(behind->user);
    return !StopRequested(context);
}

// Writes `bytes` to the open output file in pieces that watch the stop
// flag, counting each as the system took it when `count`.
Fault WritePieces(ConversionContext& context, std::span<const std::uint8_t> bytes, bool count) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (StopRequested(context)) return Fault::Stopped;
        if (context.Output.OutputHandle == platform::kNoFile) return Fault::WriteFailed;
        const std::size_t piece = std::min(kPieceSize, bytes.size() - done);
        if (!platform::WriteAll(context.Output.OutputHandle, bytes.data() + done, piece)) {
            context.Output.OutputFault = platform::LastFailureWasDiskFull() ? Fault::DiskFull : Fault::WriteFailed;
            return context.Output.OutputFault;
        }
        done += piece;
        if (!count) continue;
        // Counted as the system took them: what the report of a whole file
        // tells is what is on disk, not what the writer meant to write.
        context.Output.OutputBytesOfFile += piece;
        context.Output.OutputBytesOfInput += piece;
        context.Output.OutputBytesOfRun += piece;
        TellPieceWritten(context);
    }
    return StopRequested(context) ? Fault::Stopped : Fault::None;
}

// Holds `bytes` of the open output file for the writer behind; false when
// the file grows past what is held (or the memory is refused), so that it is
// written as it comes from here on.
bool Hold(ConversionContext& context, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t>& held = context.Output.HeldBytes;
    if (bytes.size() > kHeldFileBytes - held.size()) return false;
    try {
        held.insert(held.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    context.Output.OutputBytesOfFile += bytes.size();
    context.Output.OutputBytesOfInput += bytes.size();
    context.Output.OutputBytesOfRun += bytes.size();
    TellPieceWritten(context);
    return true;
}

// A held file that is written as it comes after all: once the files handed
// before it are settled, what it held goes to the system first.
Fault StopHolding(ConversionContext& context) {
    context.Output.Held = false;
    if (!SettleBehind(context)) return Fault::Stopped;
    const Fault fault = WritePieces(context, context.Output.HeldBytes, false);
    context.Output.HeldBytes.clear();
    return fault;
}

Fault Create(ConversionContext& context, const char* path, bool whole) {
    if (StopRequested(context)) return Fault::Stopped;
    const OutputBehind* behind = context.Output.Behind;
    const bool held =
        whole && behind != nullptr && !context.Settings.KeepFailedOutput && context.hooks.CreateOutputFile == nullptr;
    // A file written as it comes follows those handed to the writer.
    if (behind != nullptr && !held && !SettleBehind(context)) return Fault::Stopped;
    context.Output.OutputFault = Fault::None;
    if (context.Output.OutputFilesOfInput >= kMaxOutputFilesPerInput ||
        context.Output.OutputBytesOfInput >= kMaxOutputBytesPerInput) {
        TellInputLimit(context);
        return Fault::OutputLimit;
    }
    if (!RunHasRoomFor(context, 0)) {
        StopForRunLimit(context);
        return Fault::RunOutputLimit;
    }
    if (context.hooks.CreateOutputFile != nullptr) {
        context.Output.OutputUnnamed = context.hooks.CreateOutputFile(context.hooks.user, path);
        context.Output.OutputHandle = context.Output.OutputUnnamed.handle;
        // A file the hook made under its final name already is a named file,
        // kept or removed after a failed write as KeepFailedOutput says.
        if (context.Settings.KeepFailedOutput && context.Output.OutputUnnamed.hiddenName == path)
            context.Output.OutputUnnamed = {};
    } else if (context.Settings.KeepFailedOutput) {
        context.Output.OutputHandle = CreateUnderItsName(path);
    } else {
        // A name that may not be replaced is refused when the file is named.
        context.Output.OutputUnnamed = platform::CreateUnnamed(path);
        // The files still waiting for the writer hold descriptors, and a
        // file system may count files it has not named: once they are
        // settled the system is asked again, as it would be without them.
        if (held && context.Output.OutputUnnamed.handle == platform::kNoFile) {
            if (!SettleBehind(context)) return Fault::Stopped;
            context.Output.OutputUnnamed = platform::CreateUnnamed(path);
        }
        context.Output.OutputHandle = context.Output.OutputUnnamed.handle;
    }
    if (context.Output.OutputHandle == platform::kNoFile) {
        if (platform::LastFailureWasOutOfDescriptors()) context.Control.ResourceRefused = true;
        if (platform::LastFailureWasDiskFull()) {
            StopForFullDisk(context, path);
            return Fault::DiskFull;
        }
        ShowWarning(context, messages::kFileUnwritable, path);
        return Fault::WriteFailed;
    }
    ++context.Output.OutputFilesOfInput;
    ++context.Output.OutputFilesOfRun;
    context.Output.OutputBytesOfFile = 0;
    context.Output.Held = held;
    context.Output.HeldBytes.clear();
    return Fault::None;
}

}  // namespace

int OpenInput(ConversionContext& context, const char* path) {
    if (StopRequested(context)) return -1;
    context.Output.OutputFilesOfInput = 0;
    context.Output.OutputBytesOfInput = 0;
    context.Output.InputLimitTold = false;
    char shown[kPathCapacity * 2];
    const Fault fault = OpenVolumeFile(context, path, shown);
    if (fault != Fault::None) {
        if (platform::LastFailureWasOutOfDescriptors()) context.Control.ResourceRefused = true;
        ShowWarning(context, WarningOf(fault), shown);
        return -1;
    }
    // An opened path is shorter than kPathCapacity, and so is its shown name.
    const std::size_t length = std::min(std::strlen(shown), sizeof context.Input.InputPath - 1);
    std::memcpy(context.Input.InputPath, shown, length);
    context.Input.InputPath[length] = '\0';
    if (context.hooks.InputOpened != nullptr) context.hooks.InputOpened(context.hooks.user, shown);
    return 0;
}

// InputPath is left as it was, so a warning shown after closing still carries the name of the last
// input.
void CloseInput(ConversionContext& context) {
    platform::Close(context.Input.InputHandle);
    context.Input.InputHandle = platform::kNoFile;
    context.Input.InputLength = -1;
    context.Input.InputExtent = {};
}

OrFault<std::uint64_t> InputSize(ConversionContext& context) {
    if (StopRequested(context)) return {0, Fault::Stopped};
    if (context.Input.InputHandle == platform::kNoFile || context.Input.InputLength < 0) return {0, Fault::Unreadable};
    return {static_cast<std::uint64_t>(context.Input.InputLength)};
}

OrFault<std::size_t> ReadInput(ConversionContext& context, std::span<std::uint8_t> destination) {
    std::size_t done = 0;
    while (done < destination.size()) {
        if (StopRequested(context)) return {done, Fault::Stopped};
        if (context.Input.InputHandle == platform::kNoFile) return {done, Fault::Unreadable};
        const std::size_t piece = std::min(kPieceSize, destination.size() - done);
        const OrFault<std::size_t> got = ReadVolumeFile(context, destination.data() + done, piece);
        if (!got.ok()) return {done, got.fault};
        if (got.value == 0) break;
        done += got.value;
    }
    return {done};
}

Fault SeekInput(ConversionContext& context, std::uint64_t offset) {
    if (StopRequested(context)) return Fault::Stopped;
    if (context.Input.InputHandle == platform::kNoFile) return Fault::Unreadable;
    return SeekVolumeFile(context, offset);
}

OrFault<std::span<std::uint8_t>> ReadWholeInput(ConversionContext& context) {
    const OrFault<std::uint64_t> size = InputSize(context);
    if (size.fault == Fault::Stopped) return {{}, Fault::Stopped};
    if (!size.ok() || size.value > context.Buffers.RawBuffer.size()) {
        ShowWarning(context, messages::kFileUnreadable, context.Input.InputPath);
        return {{}, Fault::Unreadable};
    }
    const std::span<std::uint8_t> whole = context.Buffers.RawBuffer.first(static_cast<std::size_t>(size.value));
    const OrFault<std::size_t> got = ReadInput(context, whole);
    if (got.fault == Fault::Stopped) return {{}, Fault::Stopped};
    if (!got.ok() || got.value != whole.size()) {
        ShowWarning(context, messages::kFileUnreadable, context.Input.InputPath);
        return {{}, Fault::Unreadable};
    }
    return {whole};
}

Fault CreateOutput(ConversionContext& context, const char* path) {
    return Create(context, path, false);
}

Fault CreateWholeOutput(ConversionContext& context, const char* path) {
    return Create(context, path, true);
}

void SettleOutput(ConversionContext& context) {
    SettleBehind(context);
}

void BeginOutputRun(ConversionContext& context) {
    context.Output.OutputFilesOfRun = 0;
    context.Output.OutputBytesOfRun = 0;
}

Fault ListOutput(ConversionContext& context, std::uint64_t bytes) {
    if (StopRequested(context)) return Fault::Stopped;
    const bool withinLimits = context.Output.OutputFilesOfInput < kMaxOutputFilesPerInput &&
                              context.Output.OutputBytesOfInput < kMaxOutputBytesPerInput &&
                              bytes <= kMaxOutputBytesPerInput - context.Output.OutputBytesOfInput;
    if (!withinLimits) {
        TellInputLimit(context);
        return Fault::OutputLimit;
    }
    if (!RunHasRoomFor(context, bytes)) {
        StopForRunLimit(context);
        return Fault::RunOutputLimit;
    }
    ++context.Output.OutputFilesOfInput;
    ++context.Output.OutputFilesOfRun;
    context.Output.OutputBytesOfInput += bytes;
    context.Output.OutputBytesOfRun += bytes;
    return Fault::None;
}

Fault WriteOutput(ConversionContext& context, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxOutputBytesPerInput - context.Output.OutputBytesOfInput) {
        context.Output.OutputFault = Fault::OutputLimit;
        return Fault::OutputLimit;
    }
    if (bytes.size() > kMaxOutputBytesPerRun - context.Output.OutputBytesOfRun) {
        context.Output.OutputFault = Fault::RunOutputLimit;
        return Fault::RunOutputLimit;
    }
    if (context.Output.Held) {
        if (StopRequested(context)) return Fault::Stopped;
        if (Hold(context, bytes)) return StopRequested(context) ? Fault::Stopped : Fault::None;
        const Fault fault = StopHolding(context);
        if (fault != Fault::None) return fault;
    }
    return WritePieces(context, bytes, true);
}

void CloseOutput(ConversionContext& context) {
    context.Output.Held = false;
    context.Output.HeldBytes.clear();
    if (context.Output.OutputUnnamed.handle != platform::kNoFile) {
        platform::DiscardUnnamed(context.Output.OutputUnnamed);
    } else {
        platform::Close(context.Output.OutputHandle);
    }
    context.Output.OutputHandle = platform::kNoFile;
}

Fault FinishOutput(ConversionContext& context, const char* path, bool written) {
    const bool unnamed = context.Output.OutputUnnamed.handle != platform::kNoFile;
    if (unnamed && written) {
        const OutputBehind* behind = context.Output.Behind;
        if (context.Output.Held) {
            written = behind->Take(behind->user, context.Output.OutputUnnamed, path, context.Output.HeldBytes);
        } else if (context.hooks.KeepOutputFile != nullptr) {
            written = context.hooks.KeepOutputFile(context.hooks.user, context.Output.OutputUnnamed, path);
        } else {
            written = platform::NameUnnamed(context.Output.OutputUnnamed, path);
        }
        // Named (and closed), or held by its keeper: the handle is not ours to close.
        if (context.Output.OutputUnnamed.handle == platform::kNoFile) context.Output.OutputHandle = platform::kNoFile;
        if (!written)
            context.Output.OutputFault = platform::LastFailureWasDiskFull() ? Fault::DiskFull : Fault::WriteFailed;
    }
    CloseOutput(context);
    if (written) {
        if (!StopRequested(context) && context.hooks.OutputWritten != nullptr) {
            context.hooks.OutputWritten(context.hooks.user, path, context.Output.OutputBytesOfFile);
        }
        return Fault::None;
    }
    if (StopRequested(context)) return Fault::Stopped;
    if (!unnamed && (context.Output.OutputFault == Fault::DiskFull || !context.Settings.KeepFailedOutput))
        platform::RemoveFile(path);
    switch (context.Output.OutputFault) {
        case Fault::DiskFull: StopForFullDisk(context, path); break;
        case Fault::OutputLimit: TellInputLimit(context); break;
        case Fault::RunOutputLimit: StopForRunLimit(context); break;
        default: ShowWarning(context, messages::kFileUnwritable, path); break;
    }
    return context.Output.OutputFault != Fault::None ? context.Output.OutputFault : Fault::WriteFailed;
}

// Drops an output without a warning or a hook call. Only a named file is removed, and not after a
// stop or under KeepFailedOutput; for an unnamed one, removing `path` could delete an older file
// of that name.
void AbandonOutput(ConversionContext& context, const char* path) {
    const bool unnamed = context.Output.OutputUnnamed.handle != platform::kNoFile;
    CloseOutput(context);
    if (unnamed || StopRequested(context) || context.Settings.KeepFailedOutput) return;
    platform::RemoveFile(path);
}

Fault ReportFault(ConversionContext& context, Fault fault) {
    if (fault == Fault::None) return Fault::None;
    if (const char* text = WarningOf(fault)) ShowWarning(context, text, context.Input.InputPath);
    return fault;
}

void ReadAhead(ConversionContext& context, const char* path, std::uint64_t offset, std::uint64_t length) {
    if (!StopRequested(context)) AdviseVolumeFile(context, path, offset, length);
}

Fault FormatGamePath(const ConversionContext& context, std::span<char> out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(out.data(), out.size(), format, arguments);
    va_end(arguments);
    if (length < 0) {
        out[0] = '\0';
        return Fault::NotFound;
    }
    const std::size_t written = std::min(static_cast<std::size_t>(length), out.size() - 1);
    const std::size_t rootLength = std::min(std::strlen(context.Settings.GameRoot), written);
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(rootLength),
                 out.begin() + static_cast<std::ptrdiff_t>(written), '\\', platform::kSeparator);
    const bool fits = static_cast<std::size_t>(length) < kPathCapacity && static_cast<std::size_t>(length) < out.size();
    return fits ? Fault::None : Fault::NotFound;
}

// Returns a pointer into InputPath, so it changes with the next OpenInput. The comparison is byte
// for byte, case included; a path outside the root comes back whole.
const char* InputBelowRoot(const ConversionContext& context) {
    const std::size_t rootLength = std::strlen(context.Settings.GameRoot);
    const bool below = std::strncmp(context.Input.InputPath, context.Settings.GameRoot, rootLength) == 0;
    return below ? context.Input.InputPath + rootLength : context.Input.InputPath;
}

Fault FormatOutputPath(const ConversionContext& context, std::span<char> out, const char* stem, const char* extension) {
    const int length = std::snprintf(out.data(), out.size(), "%s%s%s", context.Job.OutputFolder, stem, extension);
    const bool fits = length >= 0 && static_cast<std::size_t>(length) < kOutputPathCapacity &&
                      static_cast<std::size_t>(length) < out.size();
    return fits ? Fault::None : Fault::WriteFailed;
}

}  // namespace qar
