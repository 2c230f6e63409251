// The sinks layer (output/ and audio/wav_writer): records in, files or
// listing lines out, through the ground's file operations; it includes the
// ground alone, never a codec or a job. A run chooses its sink once, before
// its first job: files of one picture format (sounds are always WAV files),
// those files each told to a listing (a catalogue), or a listing of the files
// that format would give.
#pragma once

#include "engine/conversion_context.h"
#include "engine/output_sink.h"

namespace qar {

const OutputSink& FileSink(PictureFormat format);
const OutputSink& ListingSinkOf(PictureFormat format);
// Decodes what the files of `format` would hold, down to every sound's
// samples, and writes and tells nothing: for a context that must hold in its
// buffers what a run of those files would have left there.
const OutputSink& DrySinkOf(PictureFormat format);
// The files of `format`, each told to the context's ListingSink once it is on disk.
const OutputSink& ToldFileSink(PictureFormat format);

// The run's sink: the files of `format`, or, with `listing`, that listing of
// them alone. Sets Pictures, ListingSink and Sink of the context's settings.
void SelectSink(ConversionContext& context, PictureFormat format, const Listing* listing = nullptr);
// The run's sink: the files of `format`, and `listing` told of each file
// written, with its size on disk, in the order written (a catalogue).
void SelectToldFileSink(ConversionContext& context, PictureFormat format, const Listing& listing);

// What the run's sink does with a file (BMP files when none was chosen).
SinkKind SinkKindOf(const ConversionContext& context);

}  // namespace qar
