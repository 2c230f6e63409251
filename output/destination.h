// Where a run's files go: one destination, chosen once before the first job.
// Files writes each file; listing counts each file's bytes and tells the
// run's Listener of it, writing nothing; told files writes each file, then
// tells the Listener of it with its size on disk (a catalogue); dry counts
// and tells nothing (for a context that must hold in its buffers what a run
// of those files would have left there). The encoders know none of this:
// the callers below plan each file once (its name, and its size where the
// plan knows it) and the destination creates, writes and finishes it, or
// counts it, through the ground's file operations, in staging memory it owns.
#pragma once

#include <cstdint>

#include "engine/byte_out.h"
#include "engine/conversion_context.h"
#include "engine/listing.h"
#include "output/bmp_encoder.h"
#include "output/png_encoder.h"

namespace qar {

// One file as a destination takes it. `path` is its planned name;
// `knownBytes` its size when `sizeKnown` (BMP files, maps, WAV files), so
// that a destination that only counts need not encode it. Prepare (optional)
// readies the record once before it is encoded, and only when it is; Encode
// puts its bytes; Tell gives the Listener its record with `bytes`. `record`
// is the caller's, handed to each.
struct PlannedFile {
    const char* path = nullptr;
    bool sizeKnown = false;
    std::uint64_t knownBytes = 0;
    void (*Prepare)(ConversionContext& context, void* record) = nullptr;
    Fault (*Encode)(ConversionContext& context, void* record, const ByteOut& out) = nullptr;
    void (*Tell)(ConversionContext& context, void* record, const char* path, std::uint64_t bytes) = nullptr;
    void* record = nullptr;
};

// A file that comes in pieces (a sound): Encode puts its head, the pieces
// follow. `written` holds while every piece so far reached the file.
struct StreamFile {
    PlannedFile file;
    bool written = true;
};

// Each function gives back Fault::None, or Fault::WriteFailed after its
// warning (a full disk and the output limits tell theirs; a stop is silent).
struct OutputDestination {
    Fault (*PutFile)(ConversionContext& context, const PlannedFile& file) = nullptr;
    Fault (*BeginStream)(ConversionContext& context, StreamFile& stream) = nullptr;
    // Null for a destination that wants no pieces: none need be decoded for it.
    Fault (*StreamPiece)(ConversionContext& context, StreamFile& stream, Bytes bytes) = nullptr;
    // Once after every BeginStream that succeeded; `complete` false when the
    // input ended inside the stream, whose file is then dropped without a word.
    Fault (*EndStream)(ConversionContext& context, StreamFile& stream, bool complete) = nullptr;
    // Whether it tells the run's Listener of each file, and whether it
    // writes files at all (a job makes their folders only for one that does).
    bool tells = false;
    bool writesFiles = false;
};

// The run's destination, and the form of its pictures. Each sets
// PictureFileFormat, Destination and Listener of the context's settings.
void ChooseFiles(ConversionContext& context, PictureFormat format);
void ChooseListing(ConversionContext& context, PictureFormat format, const Listing& listing);
void ChooseToldFiles(ConversionContext& context, PictureFormat format, const Listing& listing);
void ChooseDry(ConversionContext& context, PictureFormat format);

// The run's destination: files when none was chosen.
const OutputDestination& DestinationOf(const ConversionContext& context);

// The blocks the encoders stage a file in, owned by the context's
// destination state (made at the first file, given back by ReleaseBuffers);
// empty or null when the memory is refused. The PNG scratch makes its
// deflate stream at the first PNG.
std::span<std::uint8_t> BmpStagingOf(ConversionContext& context);
PngScratch* PngScratchOf(ConversionContext& context);

}  // namespace qar
