#include "audio/adx_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/byte_writer.h"
#include "sampledisc/adx_encoder.h"

namespace qar {
namespace {

using ByteVector = std::vector<std::uint8_t>;

ByteVector LoopingStream(std::uint8_t version, std::uint32_t start, std::uint32_t end) {
    sample::AdxStreamOptions options;
    options.version = version;
    options.loop = true;
    options.loopStart = start;
    options.loopEnd = end;
    return sample::EncodeAdx(std::vector<std::int16_t>(1000, 0), 1, 22050, options);
}

// The loop is taken where the header's version puts it, only when the room
// before the signature holds its fields, its flag is set and it lies inside
// the samples.
TEST(AdxHeader, ReadsTheLoopWhereItsVersionPutsIt) {
    struct Case {
        const char* what;
        ByteVector stream;
        AdxLoop loop;
    };
    ByteVector flagClear = LoopingStream(3, 10, 900);
    ByteWriter(flagClear, 0x18).Be32(0);
    ByteVector versionSwapped = LoopingStream(4, 10, 900);
    versionSwapped[0x12] = 3;  // the version-3 fields hold the history and zeros
    ByteVector noRoom = LoopingStream(3, 10, 900);
    ByteWriter(noRoom, 0x02).Be16(0x20);  // the signature moves over the loop fields
    std::copy_n("(c)CRI", 6, noRoom.begin() + 0x1E);
    const Case cases[] = {
        {"version 3", LoopingStream(3, 10, 900), {true, 10, 900}},
        {"version 4", LoopingStream(4, 0, 999), {true, 0, 999}},
        {"no loop", sample::EncodeAdx(std::vector<std::int16_t>(1000, 0), 1, 22050), {}},
        {"the flag clear", flagClear, {}},
        {"a version-4 header read as version 3", versionSwapped, {}},
        {"fields behind the signature", noRoom, {}},
        {"an end past the last sample", LoopingStream(3, 10, 1000), {}},
        {"a start behind the end", LoopingStream(4, 901, 900), {}},
        {"version 5 carries none",
         [] {
             ByteVector s = LoopingStream(4, 10, 900);
             s[0x12] = 5;
             return s;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AdxHeader header = ReadAdxHeader(c.stream, 0);
        EXPECT_EQ(header.verdict, AdxVerdict::Decode);
        EXPECT_EQ(header.loop.present, c.loop.present);
        EXPECT_EQ(header.loop.start, c.loop.start);
        EXPECT_EQ(header.loop.end, c.loop.end);
    }
}

}  // namespace
}  // namespace qar
