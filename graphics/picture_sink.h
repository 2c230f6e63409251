// How the cores of the picture decoders hand over what they decoded. A core
// takes the input's bytes and the context's work buffers, reads and writes no
// file and shows nothing: each finished picture goes to a sink, and a fault
// comes back as its reason, which the thin operation around the core turns
// into its warning (ReportFault). Fuzz targets and tests feed the cores bytes
// straight from memory.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/conversion_context.h"
#include "engine/fault.h"
#include "engine/pixel_layout.h"
#include "output/emit_picture.h"

namespace qar {

// A finished picture: `pixels` in `layout`, ImageWidth x ImageHeight of the
// context, with WorkPalette set for the indexed layouts; `index` numbers it
// within its file (-1 for a file of one picture). The sink may change the
// pixels (EmitPicture swaps nibbles in place). Fault::None goes on; any other
// fault ends the file with it.
using PictureSink = std::function<Fault(std::span<std::uint8_t> pixels, int index, PixelLayout layout)>;

// The sink of the jobs: EmitPicture under `prefix`, which must outlive the
// sink. A failed write ends the file; its writer has warned.
inline PictureSink EmitUnder(ConversionContext& context, const char* prefix) {
    return [&context, prefix](std::span<std::uint8_t> pixels, int index, PixelLayout layout) {
        return EmitPicture(context, pixels, prefix, index, layout) < 0 ? Fault::WriteFailed : Fault::None;
    };
}

}  // namespace qar
