// --catalogue: the files a run writes, told in run order, become index.html
// in the output folder once the run is over.
#pragma once

#include <atomic>
#include <string>

#include "engine/listing.h"
#include "output/catalogue_page.h"

namespace qar::cli {

inline constexpr char kCataloguePageName[] = "index.html";

struct CatalogueRecorder {
    std::string base;  // OutputBaseOf the invocation
    bool png = false;  // the pictures are PNG files: true colour ones hold alpha, 32 bits a pixel
    Catalogue catalogue;
};

// The listing that keeps every file told to it in `recorder`.
Listing RecordingListing(CatalogueRecorder& recorder);

// Writes the page, every sound with its waveform, into the base folder as
// every output file is written: whole before it takes its name, which
// replaces a link rather than writing through it and is refused where a
// frame's would be (a folder, a read-only file). False when it could not be
// written, or when `stop` was set before it was named; nothing is left
// behind then.
bool WriteCataloguePage(const CatalogueRecorder& recorder, const std::atomic<bool>& stop);

}  // namespace qar::cli
