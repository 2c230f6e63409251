#include "output/listing_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/output/encoded.h"
#include "tests/support/cli_run.h"

namespace qar {
namespace {

using namespace std::string_view_literals;

std::string Encoded(const ListingLine& line) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(EncodeListingLine(line, test::GatherInto(bytes)), Fault::None);
    return std::string(bytes.begin(), bytes.end());
}

// Byte for byte as the listing has been read so far: keys in their order, no
// spaces, '"' and '\\' after a backslash, control bytes as lower-case \u00xx
// (no short forms such as \n), every other byte as it is.
TEST(ListingLine, EncodesEachKindOfFileByteForByte) {
    const ListingLine picture{
        "fighter:0", "DATA/OBJ/P00.GRC", "P00_A000.BMP", ListingLinePicture{32, 64, 4, false}, "P00_A000.BMP", 1142};
    EXPECT_EQ(Encoded(picture),
              R"({"job":"fighter:0","source":"DATA/OBJ/P00.GRC","file":"P00_A000.BMP","width":32,"height":64,)"
              R"("bits":4,"translucent":false,"path":"P00_A000.BMP","bytes":1142})"
              "\n");
    const ListingLine looped{"voice",        "DATA/ZDX/QAR98BGM.AFS",
                             "QAR9808_.WAV", ListingLineSound{1, 32000, 20000, true, 4000, 17999, "adx"},
                             "QAR9808_.WAV", 40112};
    EXPECT_EQ(Encoded(looped),
              R"({"job":"voice","source":"DATA/ZDX/QAR98BGM.AFS","file":"QAR9808_.WAV","channels":1,"rate":32000,)"
              R"("samples":20000,"loop_start":4000,"loop_end":17999,"encoding":"adx","path":"QAR9808_.WAV",)"
              R"("bytes":40112})"
              "\n");
    const ListingLine unlooped{"sounds", "S", "F", ListingLineSound{2, 44100, 7, false, 5, 6, "adx"}, "P", 0};
    EXPECT_EQ(Encoded(unlooped), R"({"job":"sounds","source":"S","file":"F","channels":2,"rate":44100,"samples":7,)"
                                 R"("loop_start":null,"loop_end":null,"encoding":"adx","path":"P","bytes":0})"
                                 "\n");
    const ListingLine escaped{"other", "A\"B\\C\x01\x1f\n\x7f\xff", "", std::monostate{}, "x/y", 9};
    EXPECT_EQ(Encoded(escaped),
              "{\"job\":\"other\",\"source\":\"A\\\"B\\\\C\\u0001\\u001f\\u000a\x7f\xff\",\"file\":\"\","
              "\"path\":\"x/y\",\"bytes\":9}\n");
}

#ifndef _WIN32
std::string Hex(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "s:";
    for (const char c : text) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// The line as json_read_back.py tells what Python's json module read.
std::string AsRead(const ListingLine& line) {
    std::string told = "job=" + Hex(line.job) + "\tsource=" + Hex(line.source) + "\tfile=" + Hex(line.file);
    if (const auto* picture = std::get_if<ListingLinePicture>(&line.what)) {
        told += "\twidth=" + std::to_string(picture->width) + "\theight=" + std::to_string(picture->height) +
                "\tbits=" + std::to_string(picture->bitsPerPixel) +
                "\ttranslucent=" + (picture->translucent ? "true" : "false");
    } else if (const auto* sound = std::get_if<ListingLineSound>(&line.what)) {
        told += "\tchannels=" + std::to_string(sound->channels) + "\trate=" + std::to_string(sound->sampleRate) +
                "\tsamples=" + std::to_string(sound->sampleFrames) +
                "\tloop_start=" + (sound->loop ? std::to_string(sound->loopStart) : "null") +
                "\tloop_end=" + (sound->loop ? std::to_string(sound->loopEnd) : "null") +
                "\tencoding=" + Hex(sound->encoding);
    }
    return told + "\tpath=" + Hex(line.path) + "\tbytes=" + std::to_string(line.bytes) + "\n";
}
#endif

// What every line says reaches a reader nobody here wrote whole: texts with
// every control byte, quotes, backslashes, UTF-8 and bytes that are not UTF-8
// come back byte for byte, and so do the largest numbers.
TEST(ListingLine, PythonsJsonReadsBackEveryText) {
#ifdef _WIN32
    GTEST_SKIP() << "read back by Python on POSIX only";
#else
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    // Longer than the encoder's block, with escapes across its end.
    std::string lengthy;
    for (int k = 0; k < 200; ++k) lengthy += k % 3 == 0 ? "\\\"" : k % 3 == 1 ? "\x01" : "ab";
    const std::string nulls("a\0b\0"sv);
    constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
    const ListingLine lines[] = {
        {"fighter:47", "DATA/OBJ2/P2F.GRC", "P2F_B000.PNG", ListingLinePicture{1, 65535, 24, true}, "f/P2F.PNG", kMost},
        {"other", controls, "\"quoted\" \\ back\\slashes\\", std::monostate{}, "OTHER/MAP.TXT", 0},
        {"voice", "データ/音声.AFS", "ボイス_001.WAV", ListingLineSound{2, 48000, kMost, true, 0, 4294967295u, "adx"},
         "声/ボイス.WAV", 12},
        {"sounds", "\xff\xfe\x80", "\xc3(\xe2\x82", ListingLineSound{1, 0, 0, false, 1, 2, "\xed\xa0\x80"}, nulls, 3},
        {"gallery", lengthy, nulls, ListingLinePicture{0, 0, 8, false}, lengthy, 1},
    };
    std::string encoded;
    std::string expected;
    for (const ListingLine& line : lines) {
        encoded += Encoded(line);
        expected += AsRead(line);
    }
    test::TempDir folder;
    const auto file = folder.path() / "listing";
    test::WriteFileBytes(file, std::vector<std::uint8_t>(encoded.begin(), encoded.end()));
    const test::CliOutcome read =
        test::RunShell("/usr/bin/python3 " + test::Quoted(QAR_SOURCE_DIR "/tests/output/json_read_back.py") + " <" +
                       test::Quoted(file));
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, expected);
#endif
}

struct Failing {
    int puts = 0;
    int failAt = 0;  // the put that fails, from 1
};

Fault FailingPut(void* user, Bytes) {
    auto& failing = *static_cast<Failing*>(user);
    return ++failing.puts == failing.failAt ? Fault::WriteFailed : Fault::None;
}

// A fault of the ByteOut ends the line: it is returned, and nothing more is
// put after it, also for a line that takes several pieces.
TEST(ListingLine, StopsAtTheFirstFaultOfItsOut) {
    const std::string lengthy(2000, 'x');
    const ListingLine line{"other", lengthy, lengthy, std::monostate{}, lengthy, 1};
    Failing whole;
    ASSERT_EQ(EncodeListingLine(line, ByteOut{FailingPut, &whole}), Fault::None);
    ASSERT_GT(whole.puts, 2);
    for (const int failAt : {1, 2, whole.puts}) {
        SCOPED_TRACE(failAt);
        Failing failing{0, failAt};
        EXPECT_EQ(EncodeListingLine(line, ByteOut{FailingPut, &failing}), Fault::WriteFailed);
        EXPECT_EQ(failing.puts, failAt);
    }
}

}  // namespace
}  // namespace qar
