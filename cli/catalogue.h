// --catalogue: the files a run writes, told in run order, become index.html
// in the output folder once the run is over.
#pragma once

#include <string>

#include "engine/listing.h"
#include "output/catalogue_page.h"

namespace qar::cli {

inline constexpr char kCataloguePageName[] = "index.html";

struct CatalogueRecorder {
    std::string base;  // OutputBaseOf the invocation
    Catalogue catalogue;
};

// The listing that keeps every file told to it in `recorder`.
Listing RecordingListing(CatalogueRecorder& recorder);

// Writes the page into the base folder under a hidden name first, then
// renames it into place, so that no half page is ever seen; false when it
// could not be written (nothing is left behind then).
bool WriteCataloguePage(const CatalogueRecorder& recorder);

}  // namespace qar::cli
