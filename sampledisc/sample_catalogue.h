// The catalogue part of the sample disc: every file of the Gallery and Other
// jobs, and what was drawn into each, so that tests can tell what the
// decoders must produce.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/pixel_layout.h"
#include "sampledisc/console_colour.h"

namespace qar::sample {

enum class CatalogueJob { Gallery, Other };

enum class CatalogueFormat {
    GalleryPicture,       // LZ-compressed block picture (GRC)
    ScreenPicture,        // 640 x 448 headerless blocks (DAT)
    ImageBank,            // BIN bank of 256 x 256 pictures
    CompressedImageBank,  // LZ-compressed bank (BGUM GRC)
    MissionPicture,       // 512 x 256, 16 colours (MISnn.BIN)
};

struct CatalogueFile {
    CatalogueJob job = CatalogueJob::Gallery;
    int index = 0;       // the step's progress index within its job
    std::string path;    // below the disc's root, '/'-separated: "DATA/BGUM/10_01.GRC"
    std::string prefix;  // the output name prefix the step's pictures get: "BGUN00_"
    CatalogueFormat format = CatalogueFormat::GalleryPicture;
};

// The 177 gallery files and the 778 files of the Other job, in step order.
const std::vector<CatalogueFile>& GalleryCatalogue();
const std::vector<CatalogueFile>& OtherCatalogue();

// One picture as drawn into a file.
struct DrawnPicture {
    int number = -1;  // its number within its bank, the output name's suffix; -1 for a single picture
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::TrueColour;
    // TrueColour: red, green, blue, alpha (0-255) per pixel; otherwise one
    // palette index per pixel. Rows top row first.
    std::vector<std::uint8_t> pixels;
    // ColourCount(layout) colours in colour order (index k shows colour k), with the
    // alpha as stored, on the console's scale.
    std::vector<ConsoleColour> palette;
};

// The pictures of one file in the order the decoder meets them; none for an
// empty bank.
std::vector<DrawnPicture> DrawnPictures(const CatalogueFile& file);

// The bytes of one file.
std::vector<std::uint8_t> CatalogueFileBytes(const CatalogueFile& file);

// Writes one file below `root`; 0 or -1.
int WriteCatalogueFile(const std::filesystem::path& root, const CatalogueFile& file);

}  // namespace qar::sample
