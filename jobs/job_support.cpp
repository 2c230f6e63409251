/*
 * Takes an opened game file to its reported fault: the codec works in a Scratch made from the
 * context's buffers, hands pictures to the sink, and FinishDecode carries the outcome back.
 */
#include "jobs/job_support.h"

#include "engine/file_access.h"
#include "output/picture_out.h"

namespace qar {

Fault OpenGameFile(ConversionContext& context, const char* path) {
    if (OpenInput(context, path) == 0) return Fault::None;
    // Asked only after a failed open: a file that opened gives None even with a stop pending.
    return StopRequested(context) ? Fault::Stopped : Fault::NotFound;
}

Scratch ScratchOf(ConversionContext& context) {
    return Scratch{context.Buffers.RawBuffer, context.Buffers.DecodeBuffer, context.Buffers.PaletteBank,
                   context.Image.WorkPalette};
}

PictureSink EmitUnder(ConversionContext& context, const char* prefix) {
    return [&context, prefix](Picture& picture) {
        picture.prefix = prefix;
        context.Image.ImageWidth = picture.width;
        context.Image.ImageHeight = picture.height;
        // Any PutPicture fault reaches the codec as WriteFailed.
        return PutPicture(context, picture) == Fault::None ? Fault::None : Fault::WriteFailed;
    };
}

Fault FinishDecode(ConversionContext& context, const Scratch& scratch, Fault fault) {
    // OR keeps a flag set by an earlier file.
    context.Control.UsedEarlierContent |= scratch.usedEarlierContent;
    return ReportFault(context, fault);
}

Fault DecodeInput(ConversionContext& context, const char* prefix, PictureCodec codec) {
    const OrFault<std::span<std::uint8_t>> file = ReadWholeInput(context);
    // Skips FinishDecode, since ReadWholeInput has already warned.
    if (!file.ok()) return file.fault;
    Scratch scratch = ScratchOf(context);
    const Fault fault = codec(scratch, file.value, EmitUnder(context, prefix));
    return FinishDecode(context, scratch, fault);
}

}  // namespace qar
