#include "output/sinks.h"

#include "audio/wav_writer.h"
#include "output/emit_picture.h"

namespace qar {
namespace {

Fault ListBmpPicture(ConversionContext& context, Picture& picture) {
    return ListPicture(context, picture, PictureFormat::Bmp);
}

Fault ListPngPicture(ConversionContext& context, Picture& picture) {
    return ListPicture(context, picture, PictureFormat::Png);
}

Fault EmitAndTellBmp(ConversionContext& context, Picture& picture) {
    return EmitAndTell(context, picture, PictureFormat::Bmp);
}

Fault EmitAndTellPng(ConversionContext& context, Picture& picture) {
    return EmitAndTell(context, picture, PictureFormat::Png);
}

constexpr OutputSink kBmpFiles{EmitBmp, WriteWav};
constexpr OutputSink kPngFiles{EmitPng, WriteWav};
constexpr OutputSink kBmpListing{ListBmpPicture, ListWav};
constexpr OutputSink kPngListing{ListPngPicture, ListWav};
constexpr OutputSink kBmpToldFiles{EmitAndTellBmp, WriteAndTellWav};
constexpr OutputSink kPngToldFiles{EmitAndTellPng, WriteAndTellWav};

}  // namespace

const OutputSink& FileSink(PictureFormat format) {
    return format == PictureFormat::Png ? kPngFiles : kBmpFiles;
}

const OutputSink& ListingSinkOf(PictureFormat format) {
    return format == PictureFormat::Png ? kPngListing : kBmpListing;
}

const OutputSink& ToldFileSink(PictureFormat format) {
    return format == PictureFormat::Png ? kPngToldFiles : kBmpToldFiles;
}

void SelectSink(ConversionContext& context, PictureFormat format, const Listing* listing) {
    context.Pictures = format;
    context.ListingSink = listing;
    context.Sink = listing != nullptr ? &ListingSinkOf(format) : &FileSink(format);
}

void SelectToldFileSink(ConversionContext& context, PictureFormat format, const Listing& listing) {
    context.Pictures = format;
    context.ListingSink = &listing;
    context.Sink = &ToldFileSink(format);
}

}  // namespace qar
