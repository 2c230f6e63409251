// PENDING: placeholders until emit_picture.cpp and bmp_writer.cpp land; removed with them.
#include "output/bmp_writer.h"
#include "output/emit_picture.h"
namespace qar {
int EmitPicture(ConversionContext&, std::span<std::uint8_t>, const char*, int, int) { return 0; }
int WriteBmp(ConversionContext&, Bytes, const char*, int, int) { return 0; }
}  // namespace qar
