// The pictures' way out of the engine: BMP with its preview, PNG, or a line
// of the listing. The sinks of output/sinks.h call these.
#pragma once

#include <cstdint>

#include "engine/conversion_context.h"
#include "engine/media.h"
#include "engine/output_sink.h"

namespace qar {

// Bytes the layout takes for width x height, or -1 for a bad layout.
std::int64_t PictureBytes(int width, int height, PixelLayout layout);

// Each refuses, with "ファイルが書けません." and Fault::WriteFailed, a picture
// whose pixels or palette are shorter than its size and layout take. With
// Indexed16 the nibbles of the pixels are swapped in place.
//
// BMP: the indexed form with its palette when every entry the layout can use
// is opaque, otherwise the picture flattened onto BackgroundColour; fills
// PreviewPixels (when the front end shows them), raises RefreshPreview and
// writes the file.
Fault EmitBmp(ConversionContext& context, Picture& picture);
// PNG: the picture as it is (WritePng), after the preview and RefreshPreview
// that EmitBmp gives it.
Fault EmitPng(ConversionContext& context, Picture& picture);
// The listing: tells context.Settings.ListingSink of the file that `format` would
// give, after the refusals writing it would make, and writes nothing.
Fault ListPicture(ConversionContext& context, Picture& picture, PictureFormat format);
// The file of `format` (EmitBmp or EmitPng), then, once it is on disk, its
// record with the size written to context.Settings.ListingSink: the sink of a run that
// writes files and keeps a catalogue of them.
Fault EmitAndTell(ConversionContext& context, Picture& picture, PictureFormat format);

}  // namespace qar
