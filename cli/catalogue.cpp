#include "cli/catalogue.h"

#include "cli/command_line.h"
#include "cli/listed_file.h"
#include "platform/file.h"

namespace qar::cli {
namespace {

// Fills the fields that pictures, sounds and plain files share; the rest keep their defaults until
// the callback sets those of its own kind.
CatalogueEntry EntryOf(const CatalogueRecorder& recorder, JobCommand command, const char* source, const char* path,
                       std::uint64_t bytes) {
    CatalogueEntry entry;
    entry.job = JobName(command);
    entry.source = SourceOf(source);
    entry.path = RelativeOutputPath(recorder.base, path);
    entry.bytes = bytes;
    return entry;
}

void OnPicture(void* user, const ListedPicture& picture) {
    auto& recorder = *static_cast<CatalogueRecorder*>(user);
    CatalogueEntry entry = EntryOf(recorder, picture.command, picture.source, picture.path, picture.bytes);
    entry.width = picture.width;
    entry.height = picture.height;
    // The listing tells the BMP form's bits; a true-colour PNG adds alpha.
    constexpr int kTrueColourBits = 24;
    constexpr int kRgbaBits = 32;
    entry.bits = recorder.png && picture.bitsPerPixel == kTrueColourBits ? kRgbaBits : picture.bitsPerPixel;
    entry.translucent = picture.translucent;
    AddCatalogueEntry(recorder.catalogue, std::move(entry));
}

void OnSound(void* user, const ListedSound& sound) {
    auto& recorder = *static_cast<CatalogueRecorder*>(user);
    CatalogueEntry entry = EntryOf(recorder, sound.command, sound.source, sound.path, sound.bytes);
    entry.sound = true;
    entry.channels = sound.channels;
    entry.rate = sound.sampleRate;
    entry.samples = sound.sampleFrames;
    entry.loops = sound.loop;
    entry.loopStart = sound.loopStart;
    entry.loopEnd = sound.loopEnd;
    AddCatalogueEntry(recorder.catalogue, std::move(entry));
}

void OnFile(void* user, const ListedFile& file) {
    auto& recorder = *static_cast<CatalogueRecorder*>(user);
    CatalogueEntry entry = EntryOf(recorder, file.command, file.source, file.path, file.bytes);
    entry.file = true;
    entry.frames = file.frames;
    AddCatalogueEntry(recorder.catalogue, std::move(entry));
}

// The catalogue with the waveform of every sound still on disk.
Catalogue WithWaveforms(const CatalogueRecorder& recorder) {
    Catalogue catalogue = recorder.catalogue;
    for (std::size_t at = 0; at < catalogue.entries.size(); ++at) {
        CatalogueEntry& entry = catalogue.entries[at];
        if (entry.sound && !catalogue.replaced[at]) ReadWaveform(recorder.base + entry.path, entry);
    }
    return catalogue;
}

}  // namespace

// The listing holds the recorder's address, not a copy, so the recorder must outlive it and stay
// where it is.
Listing RecordingListing(CatalogueRecorder& recorder) {
    return Listing{OnPicture, OnSound, &recorder, OnFile};
}

bool WriteCataloguePage(const CatalogueRecorder& recorder, const std::atomic<bool>& stop) {
    const std::string page = CataloguePage(WithWaveforms(recorder));
    const std::string final = recorder.base + kCataloguePageName;
    // Made as every output file is: without a name (or under a hidden name
    // of this process alone) until it is whole, then named in one step, so
    // that no link is written through and no other run's page mixes in.
    platform::UnnamedFile file = platform::CreateUnnamed(final.c_str());
    if (file.handle == platform::kNoFile) return false;
    const bool written =
        platform::WriteAll(file.handle, reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    if (!written || stop.load()) {
        platform::DiscardUnnamed(file);
        return false;
    }
    return platform::NameUnnamed(file, final.c_str());
}

}  // namespace qar::cli
