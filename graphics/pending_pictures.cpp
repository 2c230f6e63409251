// PENDING: placeholders until block_picture.cpp, image_bank.cpp and picture_catalogue.cpp land; removed with them.
#include "engine/jobs.h"
#include "graphics/block_picture.h"
#include "graphics/image_bank.h"
namespace qar {
// Gives the linker bodies for the picture decoders and two job runners; each ignores its
// arguments, leaves context and buffers untouched and returns at once, with -1 from the block
// decoder and 0 from the other decoders.
int DecodeBlockPicture(ConversionContext&, Bytes, std::span<std::uint8_t>) { return -1; }
int DecodeGalleryPicture(ConversionContext&, const char*) { return 0; }
int DecodeScreenPicture(ConversionContext&, const char*) { return 0; }
int DecodeImageBank(ConversionContext&, const char*) { return 0; }
int DecodeCompressedImageBank(ConversionContext&, const char*) { return 0; }
int DecodeMissionPicture(ConversionContext&, const char*) { return 0; }
void RunGalleryJob(ConversionContext&) {}
void RunOtherJob(ConversionContext&) {}
}  // namespace qar
