// What every job does between a game file, a codec and the run's
// destination: the file's bytes in, the context's buffers as the codec's
// scratch, a sink that puts each finished record to the destination, and the
// codec's fault turned into its warning.
#pragma once

#include <span>

#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// OpenInput as a Fault: Fault::None; Fault::Stopped after a stop; else
// Fault::NotFound once OpenInput has warned of why it failed (the warning is
// not to be given again).
Fault OpenGameFile(ConversionContext& context, const char* path);

// The context's buffers for a codec.
Scratch ScratchOf(ConversionContext& context);

// The sink that puts every picture a codec hands over, named `prefix` (which
// must outlive the sink), to the run's destination. The picture's size is
// kept in ImageWidth and ImageHeight, as the preview knows it. A failed write ends the file; its
// writer has warned.
PictureSink EmitUnder(ConversionContext& context, const char* prefix);

// A codec over a whole file's bytes.
using PictureCodec = Fault (*)(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink);

// Reads the open input file whole and decodes it with `codec`, its pictures
// named `prefix` (ReadWholeInput's refusals first). Fault::None, or the
// fault after it was told (ReportFault).
Fault DecodeInput(ConversionContext& context, const char* prefix, PictureCodec codec);

// The codec's fault, after a decoder ran on `scratch`: carries what it used
// into the context, then tells the fault (ReportFault) and gives it back.
Fault FinishDecode(ConversionContext& context, const Scratch& scratch, Fault fault);

}  // namespace qar
