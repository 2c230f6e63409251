// What every picture decoder of the job catalogue does with a file it cannot
// take whole: one "ファイルが読めません." with the file's path, -1, no picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/file_access.h"
#include "engine/messages.h"
#include "graphics/block_picture.h"
#include "graphics/image_bank.h"
#include "jobs/job_support.h"
#include "tests/graphics/picture_fixture.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

// The name only labels failures through SCOPED_TRACE; decode is what both tests run.
struct Decoder {
    const char* name;
    PictureCodec decode;
};

constexpr Decoder kDecoders[] = {
    {"gallery picture", test::GalleryCodec},        {"screen picture", test::ScreenCodec},
    {"image bank", DecodeImageBankBytes},           {"compressed image bank", DecodeCompressedImageBankBytes},
    {"mission picture", DecodeMissionPictureBytes},
};

TEST(PictureInput, AFileLargerThanTheRawBufferIsRefusedByEveryDecoder) {
    const test::TempDir folder;
    const std::filesystem::path path = folder.path() / "HUGE.BIN";
    // resize_file works on an existing file, so an empty one is made first and then stretched to
    // one byte more than kRawBufferSize.
    test::WriteFileBytes(path, {});
    std::filesystem::resize_file(path, kRawBufferSize + 1);  // sparse: no disk space needed
    for (const Decoder& decoder : kDecoders) {
        SCOPED_TRACE(decoder.name);
        // A fresh context for each decoder keeps one decoder's warnings and pictures out of the
        // next one's counts.
        test::TestContext context;
        ASSERT_EQ(OpenInput(*context, path.string().c_str()), 0);
        EXPECT_NE(DecodeInput(*context, "X_", decoder.decode), Fault::None);
        CloseInput(*context);
        // Comparing the whole list also rules out a second warning on top of the expected one.
        EXPECT_EQ(context.recorder().warnings,
                  (std::vector<test::Warning>{{messages::kFileUnreadable, path.string()}}));
        EXPECT_EQ(context.recorder().refreshes, 0);
        EXPECT_TRUE(test::OutputNames(context).empty());
    }
}

TEST(PictureInput, AnEmptyFileIsRefusedByEveryDecoder) {
    for (const Decoder& decoder : kDecoders) {
        SCOPED_TRACE(decoder.name);
        test::TestContext context;
        // DecodeBytes does not go through DecodeInput, so here the codec itself is handed the
        // empty span and must answer it with Unreadable.
        EXPECT_EQ(test::DecodeBytes(context, {}, decoder.decode, "X_"), Fault::Unreadable);
        // Fatal on a mismatch, because the next line indexes the first warning.
        ASSERT_EQ(context.recorder().warnings.size(), 1u);
        EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnreadable);
        EXPECT_TRUE(test::OutputNames(context).empty());
    }
}

}  // namespace
}  // namespace qar
