/*
 * Keeps constant tables of functions that receive a run's pictures and sounds, for BMP and for
 * PNG, and hands out references to them. SelectSink stores the format, the listing and the address
 * of the matching table in the context's settings. The tables have static storage, so that address
 * stays valid for the whole run.
 */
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

// A listing is told of a sound when it begins, and needs none of its samples.
Fault EndListedSound(ConversionContext&, SoundStream&, bool) {
    return Fault::None;
}

Fault DropPiece(ConversionContext&, SoundStream&, Bytes) {
    return Fault::None;
}

constexpr OutputSink kBmpFiles{EmitBmp, BeginWav, WriteWavPiece, EndWav};
constexpr OutputSink kPngFiles{EmitPng, BeginWav, WriteWavPiece, EndWav};
constexpr OutputSink kBmpListing{ListBmpPicture, ListWav, nullptr, EndListedSound};
constexpr OutputSink kPngListing{ListPngPicture, ListWav, nullptr, EndListedSound};
// The dry tables differ from the listing tables in their third entry alone: DropPiece takes each
// piece of samples and discards it, where a listing has a null pointer.
constexpr OutputSink kBmpDry{ListBmpPicture, ListWav, DropPiece, EndListedSound};
constexpr OutputSink kPngDry{ListPngPicture, ListWav, DropPiece, EndListedSound};

}  // namespace

const OutputSink& FileSink(PictureFormat format) {
    // Any format but Png gets the BMP table, here and in the two selectors below.
    return format == PictureFormat::Png ? kPngFiles : kBmpFiles;
}

const OutputSink& ListingSinkOf(PictureFormat format) {
    return format == PictureFormat::Png ? kPngListing : kBmpListing;
}

const OutputSink& DrySinkOf(PictureFormat format) {
    return format == PictureFormat::Png ? kPngDry : kBmpDry;
}

void SelectSink(ConversionContext& context, PictureFormat format, const Listing* listing) {
    context.Settings.Pictures = format;
    context.Settings.ListingSink = listing;
    context.Settings.Sink = listing != nullptr ? &ListingSinkOf(format) : &FileSink(format);
}

}  // namespace qar
