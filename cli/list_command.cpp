// qarconv list: the jobs of convert run with the listing destination, which
// writes nothing and tells each file that convert would write as one line of
// the listing (output/listing_line.h) on standard output: JSON Lines.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/listed_file.h"
#include "output/listing_line.h"

namespace qar::cli {
namespace {

Fault PutToStandardOutput(void*, Bytes bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? Fault::None : Fault::WriteFailed;
}

// Prints the line of a file: its job, the game file it comes from and its
// name, `what` it is, then its place below the output folder `base` and its
// size. A failed write shows in the exit status (FinishStandardOutput).
void PrintLine(const std::string& base, JobCommand command, const char* source, const char* path,
               const decltype(ListingLine::what)& what, std::uint64_t bytes) {
    const std::string job = JobName(command);
    const std::string sourceText = SourceOf(source);
    const std::string place = RelativeOutputPath(base, path);
    const ListingLine line{job, sourceText, FileNameOf(path), what, place, bytes};
    (void)EncodeListingLine(line, ByteOut{PutToStandardOutput, nullptr});
}

void OnPicture(void* user, const ListedPicture& picture) {
    const ListingLinePicture what{picture.width, picture.height, picture.bitsPerPixel, picture.translucent};
    PrintLine(*static_cast<const std::string*>(user), picture.command, picture.source, picture.path, what,
              picture.bytes);
}

void OnSound(void* user, const ListedSound& sound) {
    const ListingLineSound what{sound.channels,  sound.sampleRate, sound.sampleFrames, sound.loop,
                                sound.loopStart, sound.loopEnd,    sound.encoding};
    PrintLine(*static_cast<const std::string*>(user), sound.command, sound.source, sound.path, what, sound.bytes);
}

void OnFile(void* user, const ListedFile& file) {
    PrintLine(*static_cast<const std::string*>(user), file.command, file.source, file.path, std::monostate{},
              file.bytes);
}

}  // namespace

// The callbacks hold only a pointer to `base`, so it must outlive the run; as a local of this
// function it does.
int RunListCommand(const Invocation& invocation) {
    std::string base = OutputBaseOf(invocation);
    const Listing listing{OnPicture, OnSound, &base, OnFile};
    return FinishStandardOutput(RunConvertCommand(invocation, &listing));
}

}  // namespace qar::cli
