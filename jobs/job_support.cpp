#include "jobs/job_support.h"

#include "engine/file_access.h"
#include "output/picture_out.h"

namespace qar {

Scratch ScratchOf(ConversionContext& context) {
    return Scratch{context.Buffers.RawBuffer, context.Buffers.DecodeBuffer, context.Buffers.PaletteBank,
                   context.Image.WorkPalette};
}

PictureSink EmitUnder(ConversionContext& context, const char* prefix) {
    return [&context, prefix](Picture& picture) {
        picture.prefix = prefix;
        context.Image.ImageWidth = picture.width;
        context.Image.ImageHeight = picture.height;
        return PutPicture(context, picture) == Fault::None ? Fault::None : Fault::WriteFailed;
    };
}

std::optional<std::span<std::uint8_t>> ReadPictureInput(ConversionContext& context) {
    const std::int64_t size = InputSize(context);
    const WholeFile file = ReadWholeInput(context);
    if (!file.ok) return std::nullopt;
    if (static_cast<std::int64_t>(file.bytes.size()) != size) {
        ReportFault(context, Fault::Unreadable);
        return std::nullopt;
    }
    return file.bytes;
}

int FinishDecode(ConversionContext& context, const Scratch& scratch, Fault fault) {
    context.Control.UsedEarlierContent |= scratch.usedEarlierContent;
    return ReportFault(context, fault);
}

int DecodeInput(ConversionContext& context, const char* prefix, PictureCodec codec) {
    const auto file = ReadPictureInput(context);
    if (!file) return -1;
    Scratch scratch = ScratchOf(context);
    const Fault fault = codec(scratch, *file, EmitUnder(context, prefix));
    return FinishDecode(context, scratch, fault);
}

}  // namespace qar
