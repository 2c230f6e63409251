/*
 * Pairs a picture format and a kind of run with a constant set of callbacks, and points the
 * context's settings at one of them. A set holds the picture callback, then the begin, piece and
 * end callbacks of a sound, then its kind. The sets have static storage, so references and
 * pointers to them stay good for the whole run.
 */
#include "output/sinks.h"

#include "output/emit_picture.h"
#include "output/wav_writer.h"

namespace qar {
namespace {

// A sink's picture callback gets only the context and the picture, so the format is fixed by a
// function of its own.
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

// Gives the dry sinks a piece callback that is not null, unlike the listings, so that samples are
// still decoded and then dropped.
Fault DropPiece(ConversionContext&, SoundStream&, Bytes) {
    return Fault::None;
}

constexpr OutputSink kBmpFiles{EmitBmp, BeginWav, WriteWavPiece, EndWav, SinkKind::Files};
constexpr OutputSink kPngFiles{EmitPng, BeginWav, WriteWavPiece, EndWav, SinkKind::Files};
constexpr OutputSink kBmpListing{ListBmpPicture, ListWav, nullptr, EndListedSound, SinkKind::Listing};
constexpr OutputSink kPngListing{ListPngPicture, ListWav, nullptr, EndListedSound, SinkKind::Listing};
constexpr OutputSink kBmpDry{ListBmpPicture, ListWav, DropPiece, EndListedSound, SinkKind::Dry};
constexpr OutputSink kPngDry{ListPngPicture, ListWav, DropPiece, EndListedSound, SinkKind::Dry};

Fault EmitAndTellBmp(ConversionContext& context, Picture& picture) {
    return EmitAndTell(context, picture, PictureFormat::Bmp);
}

Fault EmitAndTellPng(ConversionContext& context, Picture& picture) {
    return EmitAndTell(context, picture, PictureFormat::Png);
}

// Only the picture and end callbacks differ from those of the plain file sinks.
constexpr OutputSink kBmpToldFiles{EmitAndTellBmp, BeginWav, WriteWavPiece, EndAndTellWav, SinkKind::ToldFiles};
constexpr OutputSink kPngToldFiles{EmitAndTellPng, BeginWav, WriteWavPiece, EndAndTellWav, SinkKind::ToldFiles};

}  // namespace

const OutputSink& FileSink(PictureFormat format) {
    return format == PictureFormat::Png ? kPngFiles : kBmpFiles;
}

const OutputSink& ListingSinkOf(PictureFormat format) {
    return format == PictureFormat::Png ? kPngListing : kBmpListing;
}

const OutputSink& DrySinkOf(PictureFormat format) {
    return format == PictureFormat::Png ? kPngDry : kBmpDry;
}

const OutputSink& ToldFileSink(PictureFormat format) {
    return format == PictureFormat::Png ? kPngToldFiles : kBmpToldFiles;
}

// A null listing also clears ListingSink, so that none stays behind from an earlier choice.
void SelectSink(ConversionContext& context, PictureFormat format, const Listing* listing) {
    context.Settings.Pictures = format;
    context.Settings.ListingSink = listing;
    context.Settings.Sink = listing != nullptr ? &ListingSinkOf(format) : &FileSink(format);
}

// Keeps the address of the listing, which must therefore outlive the run.
void SelectToldFileSink(ConversionContext& context, PictureFormat format, const Listing& listing) {
    context.Settings.Pictures = format;
    context.Settings.ListingSink = &listing;
    context.Settings.Sink = &ToldFileSink(format);
}

SinkKind SinkKindOf(const ConversionContext& context) {
    return context.Settings.Sink != nullptr ? context.Settings.Sink->kind : SinkKind::Files;
}

}  // namespace qar
