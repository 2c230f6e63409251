// What every job does between a game file, a codec and the run's sink: the
// file's bytes in, the context's buffers as the codec's scratch, each finished
// record out to the sink, and the codec's fault turned into its warning.
#pragma once

#include <optional>
#include <span>

#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// The context's buffers for a codec.
Scratch ScratchOf(ConversionContext& context);

// Every picture a codec hands over, named `prefix` (which must outlive the
// codec's sink), to the run's destination. The picture's size is kept in ImageWidth and
// ImageHeight, as the preview knows it. A failed write ends the file; its
// writer has warned.
PictureSink EmitUnder(ConversionContext& context, const char* prefix);

// The whole open input file at the start of the RawBuffer, or no value once a
// warning has been shown: a file larger than the RawBuffer or unreadable
// (ReadWholeInput's warning), or one whose read arrived short (a picture
// decoded from part of a file would hold made-up pixels).
std::optional<std::span<std::uint8_t>> ReadPictureInput(ConversionContext& context);

// A codec over a whole file's bytes.
using PictureCodec = Fault (*)(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink);

// Reads the open input file whole and decodes it with `codec`, its pictures
// named `prefix`. 0, or -1 after the codec's fault was told (ReportFault).
int DecodeInput(ConversionContext& context, const char* prefix, PictureCodec codec);

// The codec's fault, after a decoder ran on `scratch`: carries what it used
// into the context, then tells the fault (ReportFault): 0, or -1.
int FinishDecode(ConversionContext& context, const Scratch& scratch, Fault fault);

}  // namespace qar
