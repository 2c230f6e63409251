// The engine's file operations and hook calls. All of them obey the stop
// flag: once a stop is requested, opening, reading and writing fail at once
// without a warning and the hooks return without reaching the user interface.
#pragma once

#include <cstdint>
#include <span>

#include "engine/conversion_context.h"

namespace qar {

// Opens a game file into InputHandle (and InputPath, InputLength). On failure,
// for anything but a regular file (a pipe, a device, a folder), or for a
// path of 260 characters or more, shows "ファイルが見つかりません." with the
// path as caption and returns -1.
int OpenInput(ConversionContext& context, const char* path);
void CloseInput(ConversionContext& context);

// Size of the open input file as found when it was opened, or -1.
std::int64_t InputSize(ConversionContext& context);

// Reads up to destination.size() bytes at the current position, in pieces
// that watch the stop flag. Returns the number of bytes read; a short count
// means the end of the file, an error or a stop.
std::size_t ReadInput(ConversionContext& context, std::span<std::uint8_t> destination);
bool SeekInput(ConversionContext& context, std::uint64_t offset);

// Reads the whole open input file into the RawBuffer and returns the bytes
// read. A file larger than the RawBuffer, or one that cannot be read at all,
// gets "ファイルが読めません." with its path and an empty result with
// `ok` false. A short read yields only the bytes that arrived.
struct WholeFile {
    std::span<std::uint8_t> bytes;
    bool ok = false;
};
WholeFile ReadWholeInput(ConversionContext& context);

// Creates an output file into OutputHandle. -1 when it cannot be created
// (or a stop was requested); the writer shows its own warning.
int CreateOutput(ConversionContext& context, const char* path);
// Writes in pieces that watch the stop flag; false on an error or a stop.
bool WriteOutput(ConversionContext& context, std::span<const std::uint8_t> bytes);
void CloseOutput(ConversionContext& context);
// Closes the output file that the writers filled; a file that was not written
// whole (an error or a stop) gets "ファイルが書けません." with its path, -1.
// The part already written stays on disk. A whole file is reported to the
// OutputWritten hook with its size.
int FinishOutput(ConversionContext& context, const char* path, bool written);

void ReportProgress(ConversionContext& context, std::uint16_t index, std::uint16_t total);
void RefreshPreview(ConversionContext& context);
void ShowWarning(ConversionContext& context, const char* text, const char* caption);

// Formats a game path from a format whose "%s" stands for GameRoot and whose
// folders are separated by '\', turning each '\' after GameRoot into the
// platform's separator. Writes at most out.size() - 1 characters; returns
// false when the whole path does not fit in kPathCapacity - 1 characters.
bool FormatGamePath(const ConversionContext& context, std::span<char> out, const char* format, ...);

// Output files are named in a 256-byte area: at most 255 characters.
inline constexpr std::size_t kOutputPathCapacity = 256;

// OutputFolder + stem + extension into `out` (which may be larger, so that a
// warning can show the whole name); false when the path passes 255 characters
// or does not fit `out`.
bool FormatOutputPath(const ConversionContext& context, std::span<char> out, const char* stem, const char* extension);

}  // namespace qar
