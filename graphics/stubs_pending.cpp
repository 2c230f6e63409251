// PENDING: placeholder definitions while the decoders are being written; each
// file that defines the real operation removes its line here.
#include "audio/adx_decoder.h"
#include "audio/voice_archive.h"
#include "audio/wav_writer.h"
#include "engine/jobs.h"
#include "graphics/block_picture.h"
#include "graphics/fighter_sheet.h"
#include "graphics/image_bank.h"
#include "graphics/lz_decompress.h"
#include "graphics/palette.h"
#include "output/bmp_writer.h"
#include "output/emit_picture.h"

namespace qar {
// Lets callers of the decoders, writers and job runners link by giving each a body that ignores
// its arguments, does no I/O and returns a constant or nothing. A program may hold just one such
// definition per signature, so a real one and its line here cannot be linked together. The
// expansion's empty braces report zero bytes written with LzEnd::Complete, whatever the source.
LzResult LzDecompress(Bytes, std::span<std::uint8_t>) { return {}; }
// Refuses even a well-formed request, such as count 64 with 64 source bytes, and leaves
// workPalette as it was.
bool ConvertPalette(Bytes, std::span<std::uint8_t, kWorkPaletteSize>, int) { return false; }
int DecodeFighterSheet(ConversionContext&) { return 0; }
int DecodeBlockPicture(ConversionContext&, Bytes, std::span<std::uint8_t>) { return -1; }
int DecodeGalleryPicture(ConversionContext&, const char*) { return 0; }
int DecodeScreenPicture(ConversionContext&, const char*) { return 0; }
int DecodeImageBank(ConversionContext&, const char*) { return 0; }
int DecodeCompressedImageBank(ConversionContext&, const char*) { return 0; }
int DecodeMissionPicture(ConversionContext&, const char*) { return 0; }
int EmitPicture(ConversionContext&, std::span<std::uint8_t>, const char*, int, int) { return 0; }
int WriteBmp(ConversionContext&, Bytes, const char*, int, int) { return 0; }
std::int32_t DecodeAdx(Bytes, std::span<std::uint8_t>, std::int32_t, int) { return 0; }
int WriteWav(ConversionContext&, Bytes, const char*, int, std::int32_t, int) { return 0; }
int ExtractVoiceArchive(ConversionContext&) { return 0; }
void RunGalleryJob(ConversionContext&) {}
void RunOtherJob(ConversionContext&) {}
}  // namespace qar
