#include "output/destination.h"

#include <array>
#include <new>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"

namespace qar {
namespace {

// The staging memory of one context. It lives in the context rather than in
// thread_local objects: the i686 Windows runtime calls the destructors of
// such objects at a thread's end the wrong way, which corrupts the stack of
// every worker thread that wrote a PNG.
struct Staging {
    std::array<std::uint8_t, kPngStagingSize> out{};
    PngScratch png{nullptr, out};
};
static_assert(kBmpStagingSize == kPngStagingSize, "a BMP is staged in the PNG's output block");

void ReleaseStaging(void* state) {
    auto* staging = static_cast<Staging*>(state);
    ReleasePngDeflater(staging->png.deflater);
    delete staging;
}

Staging* StagingOf(ConversionContext& context) {
    if (context.Staging.state == nullptr) {
        auto* made = new (std::nothrow) Staging;
        if (made == nullptr) return nullptr;
        context.Staging = HeldStaging{made, ReleaseStaging};
    }
    return static_cast<Staging*>(context.Staging.state);
}

Fault PutToOutput(void* user, Bytes bytes) {
    return WriteOutput(*static_cast<ConversionContext*>(user), bytes);
}

Fault Count(void* user, Bytes bytes) {
    *static_cast<std::uint64_t*>(user) += bytes.size();
    return Fault::None;
}

void Tell(ConversionContext& context, const PlannedFile& file, std::uint64_t bytes) {
    if (DestinationOf(context).tells && file.Tell != nullptr) file.Tell(context, file.record, file.path, bytes);
}

// ---- Files, and told files ------------------------------------------------------

Fault WriteFile(ConversionContext& context, const PlannedFile& file) {
    if (file.Prepare != nullptr) file.Prepare(context, file.record);
    // Its bytes all come here, before FinishOutput: a writer behind may hold them.
    if (CreateWholeOutput(context, file.path) != Fault::None) return Fault::WriteFailed;
    const bool written = file.Encode(context, file.record, ByteOut{PutToOutput, &context}) == Fault::None;
    if (FinishOutput(context, file.path, written) != Fault::None) return Fault::WriteFailed;
    // FinishOutput leaves the size of the file it finished.
    Tell(context, file, context.Output.OutputBytesOfFile);
    return Fault::None;
}

Fault BeginWrittenStream(ConversionContext& context, StreamFile& stream) {
    stream.written = true;
    if (CreateOutput(context, stream.file.path) != Fault::None) return Fault::WriteFailed;
    stream.written = stream.file.Encode(context, stream.file.record, ByteOut{PutToOutput, &context}) == Fault::None;
    return Fault::None;
}

// A failed piece is remembered and told when the stream ends.
Fault WriteStreamPiece(ConversionContext& context, StreamFile& stream, Bytes bytes) {
    if (stream.written) stream.written = WriteOutput(context, bytes) == Fault::None;
    return Fault::None;
}

Fault EndWrittenStream(ConversionContext& context, StreamFile& stream, bool complete) {
    if (!complete && stream.written) {
        // The input ended inside the stream: what was written is no whole
        // file, and the job tells the loss once at its end.
        AbandonOutput(context, stream.file.path);
        return Fault::None;
    }
    if (FinishOutput(context, stream.file.path, stream.written) != Fault::None) return Fault::WriteFailed;
    Tell(context, stream.file, context.Output.OutputBytesOfFile);
    return Fault::None;
}

// ---- Listing, and dry -------------------------------------------------------------

// The accounting of writing a file of the file's size (found by encoding it
// and counting when the plan does not know it), so that a listing refuses
// what writing would refuse, with the same warning.
Fault AccountFile(ConversionContext& context, const PlannedFile& file) {
    std::uint64_t bytes = file.knownBytes;
    if (!file.sizeKnown) {
        if (file.Prepare != nullptr) file.Prepare(context, file.record);
        bytes = 0;
        if (file.Encode(context, file.record, ByteOut{Count, &bytes}) != Fault::None) {
            if (StopRequested(context)) return Fault::WriteFailed;
            ShowWarning(context, messages::kFileUnwritable, file.path);
            return Fault::WriteFailed;
        }
    }
    if (ListOutput(context, bytes) != Fault::None) return Fault::WriteFailed;
    Tell(context, file, bytes);
    return Fault::None;
}

Fault BeginAccountedStream(ConversionContext& context, StreamFile& stream) {
    return AccountFile(context, stream.file);
}

Fault DropStreamPiece(ConversionContext&, StreamFile&, Bytes) {
    return Fault::None;
}

Fault EndAccountedStream(ConversionContext&, StreamFile&, bool) {
    return Fault::None;
}

constexpr OutputDestination kFiles{WriteFile, BeginWrittenStream, WriteStreamPiece, EndWrittenStream, false, true};
constexpr OutputDestination kToldFiles{WriteFile, BeginWrittenStream, WriteStreamPiece, EndWrittenStream, true, true};
// A listing is told of a stream when it begins, and needs none of its pieces.
constexpr OutputDestination kListing{AccountFile, BeginAccountedStream, nullptr, EndAccountedStream, true, false};
constexpr OutputDestination kDry{AccountFile, BeginAccountedStream, DropStreamPiece, EndAccountedStream, false, false};

void Choose(ConversionContext& context, PictureFormat format, const OutputDestination& destination,
            const Listing* listing) {
    context.Settings.PictureFileFormat = format;
    context.Settings.Destination = &destination;
    context.Settings.Listener = listing;
}

}  // namespace

void ChooseFiles(ConversionContext& context, PictureFormat format) {
    Choose(context, format, kFiles, nullptr);
}

void ChooseListing(ConversionContext& context, PictureFormat format, const Listing& listing) {
    Choose(context, format, kListing, &listing);
}

void ChooseToldFiles(ConversionContext& context, PictureFormat format, const Listing& listing) {
    Choose(context, format, kToldFiles, &listing);
}

void ChooseDry(ConversionContext& context, PictureFormat format) {
    Choose(context, format, kDry, nullptr);
}

const OutputDestination& DestinationOf(const ConversionContext& context) {
    return context.Settings.Destination != nullptr ? *context.Settings.Destination : kFiles;
}

std::span<std::uint8_t> BmpStagingOf(ConversionContext& context) {
    Staging* staging = StagingOf(context);
    if (staging == nullptr) return {};
    return staging->out;
}

PngScratch* PngScratchOf(ConversionContext& context) {
    Staging* staging = StagingOf(context);
    if (staging == nullptr) return nullptr;
    if (staging->png.deflater == nullptr) staging->png.deflater = MakePngDeflater(context.Settings.Compression);
    return staging->png.deflater != nullptr ? &staging->png : nullptr;
}

}  // namespace qar
