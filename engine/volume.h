// Game files as the engine reads them, through the context's volume: files of
// the folder tree, or extents of a disc image read in place. Only file_access
// and game_folder use these; jobs and decoders see OpenInput and ReadInput.
#pragma once

#include <cstdint>
#include <span>

#include "engine/conversion_context.h"
#include "engine/disc_image.h"

namespace qar {

// An open file of the host system as a disc::ByteSource of `size` bytes;
// `file` must outlive it. Each read seeks first, so reads may come in any
// order.
disc::ByteSource FileSource(const platform::FileHandle& file, std::uint64_t size);
disc::ByteSource FileSource(platform::FileHandle&& file, std::uint64_t size) = delete;

// Makes the image at `path`, open as `image`, the context's volume and its
// root the GameRoot ("path:"). The handle is closed here: every file opened
// later opens the image anew, so that closing one file (as Cancel does)
// leaves the volume whole.
Fault MountDiscImage(ConversionContext& context, const char* path, const platform::OpenedFile& image);

// Opens the game file at `path` (GameRoot followed by the path inside the
// game) into InputHandle, InputLength and InputExtent. `shown` receives the name warnings
// give it: `path` itself in the folder tree; in a disc image, the image's
// path, ':' and the path inside the image. A path of kPathCapacity
// characters or more is NotFound. A path below GameRoot that would leave the
// game (a ".." component, or a drive or device name such as "C:") is
// Unreadable and opens nothing.
Fault OpenVolumeFile(ConversionContext& context, const char* path, std::span<char> shown);

// Reads at most `length` bytes of the open file at its position: the count
// read, 0 at its end; Fault::Unreadable on an error.
OrFault<std::size_t> ReadVolumeFile(ConversionContext& context, std::uint8_t* destination, std::size_t length);
// Moves the position (past the end, reads give 0): Fault::None, or
// Fault::Unreadable.
Fault SeekVolumeFile(ConversionContext& context, std::uint64_t offset);

// Asks the system to read `length` bytes from `offset` of the game file at
// `path` (to its end for a length of 0) into its cache, for a file that work
// after the present will open: the file's extent in a disc image, or the
// file of the folder tree. The open input and its state stay as they are;
// nothing is told, and a path that would not open is passed over.
void AdviseVolumeFile(ConversionContext& context, const char* path, std::uint64_t offset, std::uint64_t length);
}  // namespace qar
