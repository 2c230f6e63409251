// The Gallery and Other jobs over the sample catalogue: which file each step
// opens, under which prefix, with which progress pair, and what a missing
// file does to each job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/messages.h"
#include "jobs/jobs.h"
#include "sampledisc/sample_catalogue.h"
#include "tests/sampledisc/catalogue_run.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using sample::CatalogueJob;

// The three folders number their files in hexadecimal: ART0_0 runs from 00 to 42 (67 files),
// ART1_0 from 00 to 4F (80) and ART2_0 from 00 to 1D (30). 67 + 80 + 30 = 177, so the last
// progress index is 176.
constexpr int kGalleryTotal = 177;
// The sum of the groups in the order they are walked: 32 BGUM, 39 MENU, 6 LOGO, 65 MIDDLE, 31
// MISSION, 65 NEXT, 9 SECRET and 531 VIC. A file added to one group shifts the index of each step
// after it, and the table below has to move with it.
constexpr int kOtherTotal = 778;

// BMP header fields that tell which decoder made a picture.
constexpr std::size_t kBmpWidthField = 0x12;
// A signed 32-bit field right after the width. A BMP stored top-down has a negative height, which
// would not equal the positive sizes in the table.
constexpr std::size_t kBmpHeightField = 0x16;

// One row of expectations, written out as literals instead of being computed, so that a numbering
// mistake in the catalogue shows up as a mismatch and is not repeated here.
struct Boundary {
    CatalogueJob job;
    // Counted from 0 within its own job. The same number is the position in the job's catalogue
    // and the first half of the progress pair.
    int index;
    // Numbers in file names are hexadecimal in most groups but decimal in the prefix: 42.GRC is
    // GA066_, and BACK12.BIN is VIC018_. The MISSION files count in decimal on both sides, so
    // MIS30.BIN is MIS30_.
    const char* path;    // below the game folder
    // The prefix counts on across a group while the file name may start again. CHAR0100.BIN
    // follows 19 BACK files and the 8 files CHAR0000 to CHAR0007, and 19 + 8 gives VIC027_.
    const char* prefix;  // of every picture of the step
    int width;           // of the step's pictures, which tells the decoder; -1: as drawn
    // Not looked at when width is negative: the sign of width alone decides for both sizes.
    int height;
};

// The steps at the edges of the groups and of the numbering quirks.
constexpr Boundary kBoundaries[] = {
    {CatalogueJob::Gallery, 0, "DATA/GALLERY/ART0_0/00.GRC", "GA000_", 700, 450},
    {CatalogueJob::Gallery, 66, "DATA/GALLERY/ART0_0/42.GRC", "GA066_", 600, 200},
    {CatalogueJob::Gallery, 67, "DATA/GALLERY/ART1_0/00.GRC", "GA067_", -1, -1},
    {CatalogueJob::Gallery, 146, "DATA/GALLERY/ART1_0/4F.GRC", "GA146_", -1, -1},
    {CatalogueJob::Gallery, 147, "DATA/GALLERY/ART2_0/00.GRC", "GA147_", -1, -1},
    {CatalogueJob::Gallery, 176, "DATA/GALLERY/ART2_0/1D.GRC", "GA176_", 640, 448},
    {CatalogueJob::Other, 0, "DATA/BGUM/10_01.GRC", "BGUN00_", 256, 256},
    {CatalogueJob::Other, 2, "DATA/BGUM/10_03.GRC", "BGUN02_", 256, 256},
    {CatalogueJob::Other, 3, "DATA/BGUM/11_01.GRC", "BGUN03_", 256, 256},
    {CatalogueJob::Other, 29, "DATA/BGUM/19_03.GRC", "BGUN29_", 256, 256},
    {CatalogueJob::Other, 30, "DATA/BGUM/21_01.GRC", "BGUN30_", 256, 256},
    {CatalogueJob::Other, 31, "DATA/BGUM/22_01.GRC", "BGUN31_", 256, 256},
    {CatalogueJob::Other, 32, "DATA/MENU/BATTLE.BIN", "MENU00_", 256, 256},
    {CatalogueJob::Other, 56, "DATA/MENU/PRACTICE.BIN", "MENU24_", 256, 256},
    {CatalogueJob::Other, 70, "DATA/MENU/VIC.BIN", "MENU38_", 256, 256},
    {CatalogueJob::Other, 71, "DATA/LOGO/LOGO00.DAT", "LOGO00_", 640, 448},
    {CatalogueJob::Other, 76, "DATA/LOGO/LOGO05.DAT", "LOGO05_", 640, 448},
    {CatalogueJob::Other, 77, "DATA/MIDDLE/CHAR00.BIN", "MID00_", 256, 256},
    {CatalogueJob::Other, 140, "DATA/MIDDLE/CHAR3F.BIN", "MID63_", 256, 256},
    {CatalogueJob::Other, 141, "DATA/MIDDLE/MIDDLE.BIN", "MID64_", 256, 256},
    {CatalogueJob::Other, 142, "DATA/MISSION/CLEAR.BIN", "MIS00_", 256, 256},
    {CatalogueJob::Other, 143, "DATA/MISSION/MIS01.BIN", "MIS01_", 512, 256},
    {CatalogueJob::Other, 172, "DATA/MISSION/MIS30.BIN", "MIS30_", 512, 256},
    {CatalogueJob::Other, 173, "DATA/NEXT/NEXT00.BIN", "NEXT00_", 256, 256},
    {CatalogueJob::Other, 236, "DATA/NEXT/NEXT3F.BIN", "NEXT63_", 256, 256},
    {CatalogueJob::Other, 237, "DATA/NEXT/NEXT.BIN", "NEXT64_", 256, 256},
    {CatalogueJob::Other, 238, "DATA/SECRET/NEW00.DAT", "NEW00_", 640, 448},
    {CatalogueJob::Other, 246, "DATA/SECRET/NEW08.DAT", "NEW08_", 640, 448},
    {CatalogueJob::Other, 247, "DATA/VIC/BACK00.BIN", "VIC000_", 256, 256},
    {CatalogueJob::Other, 265, "DATA/VIC/BACK12.BIN", "VIC018_", 256, 256},
    {CatalogueJob::Other, 266, "DATA/VIC/CHAR0000.BIN", "VIC019_", 256, 256},
    {CatalogueJob::Other, 273, "DATA/VIC/CHAR0007.BIN", "VIC026_", 256, 256},
    {CatalogueJob::Other, 274, "DATA/VIC/CHAR0100.BIN", "VIC027_", 256, 256},
    {CatalogueJob::Other, 777, "DATA/VIC/CHAR3F07.BIN", "VIC530_", 256, 256},
};

// The reference points into the catalogue itself, so callers rely on the catalogue outliving it.
// at() throws on an index outside the job, which fails the test instead of reading past the end.
const sample::CatalogueFile& FileAt(CatalogueJob job, int index) {
    return (job == CatalogueJob::Gallery ? sample::GalleryCatalogue() : sample::OtherCatalogue()).at(index);
}

// Must spell a progress call just as the recorder logs it, because the tests compare whole
// strings. Step 66 of the Gallery job is "progress 66/177".
std::string ProgressEvent(int index, int total) {
    return "progress " + std::to_string(index) + "/" + std::to_string(total);
}

// Looks at the folder itself and not below it, and gives bare file names without their path.
std::vector<std::string> OutputNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order. Sorting makes the result comparable with a list that
    // was built in name order.
    std::sort(names.begin(), names.end());
    return names;
}

// Every drawn picture of the files at progress indices [first, last] of `job`.
std::set<std::string> ExpectedNames(CatalogueJob job, int first, int last) {
    // Both ends of the range are included, so a whole job is 0 to its total - 1. Being a set, it
    // holds a name once even if two files were to give it.
    std::set<std::string> names;
    for (int index = first; index <= last; ++index) {
        const sample::CatalogueFile& file = FileAt(job, index);
        // One file can hold several pictures. Each adds its own number to the file's prefix to
        // form the BMP name.
        for (const sample::DrawnPicture& picture : sample::DrawnPictures(file)) {
            names.insert(test::BmpName(file.prefix, picture.number));
        }
    }
    return names;
}

// Writes the catalogue files at progress indices [first, last] of `job`.
bool WriteFiles(const test::TempDir& disc, CatalogueJob job, int first, int last) {
    for (int index = first; index <= last; ++index) {
        // Gives up at the first file that cannot be written. Callers assert on the result, since a
        // half-written disc would look like missing files to the job.
        if (sample::WriteCatalogueFile(disc.path(), FileAt(job, index)) != 0) return false;
    }
    return true;
}

TEST(PictureCatalogue, BoundaryStepsOpenTheirFileUnderTheirPrefix) {
    // The run is shared with the next test, so both only read its records and its output folder.
    test::CatalogueRun& run = test::SharedCatalogueRun();
    ASSERT_TRUE(run.written);
    const std::string root = test::GameRootOf(run.disc);
    for (const Boundary& step : kBoundaries) {
        SCOPED_TRACE(step.path);
        const bool gallery = step.job == CatalogueJob::Gallery;
        const test::Recorder& recorder = gallery ? run.gallery.recorder : run.other.recorder;
        const int total = gallery ? kGalleryTotal : kOtherTotal;

        // The step's progress pair comes first, then its file is opened.
        const auto& events = recorder.events;
        // Looks for the step by its own pair, for example "progress 147/177", instead of by a
        // fixed position in the log.
        const auto at = std::find(events.begin(), events.end(), ProgressEvent(step.index, total));
        ASSERT_NE(at, events.end());
        // The pair could be the last event if the job ended there, and then there would be no next
        // event to read.
        ASSERT_NE(at + 1, events.end());
        EXPECT_EQ(*(at + 1), "open " + test::BuiltPath(root, step.path));

        // Its pictures carry the prefix and the size its decoder gives them.
        const sample::CatalogueFile& file = FileAt(step.job, step.index);
        // The expected sizes come from the table but the list of pictures from the catalogue. If
        // the two named different files, the checks below would compare unrelated pictures.
        ASSERT_EQ(file.path, step.path);
        const std::vector<sample::DrawnPicture> pictures = sample::DrawnPictures(file);
        // With no pictures the loop below would pass without having checked anything.
        ASSERT_FALSE(pictures.empty());
        for (const sample::DrawnPicture& picture : pictures) {
            const auto bmp = test::ReadFileBytes(run.output.path() / test::BmpName(step.prefix, picture.number));
            // A width of -1 takes the size from the picture as it was drawn into the sample file;
            // otherwise the fixed size of the row has to appear in the header.
            EXPECT_EQ(static_cast<int>(*ReadLe32(bmp, kBmpWidthField)), step.width < 0 ? picture.width : step.width);
            EXPECT_EQ(static_cast<int>(*ReadLe32(bmp, kBmpHeightField)), step.width < 0 ? picture.height : step.height);
        }
    }
}

TEST(PictureCatalogue, WholeJobsReportEveryStepInOrderAndWriteEveryPicture) {
    test::CatalogueRun& run = test::SharedCatalogueRun();
    ASSERT_TRUE(run.written);
    const std::string root = test::GameRootOf(run.disc);
    struct Job {
        CatalogueJob job;
        const test::JobRecord* record;
        int total;
    };
    for (const Job& job :
         {Job{CatalogueJob::Gallery, &run.gallery, kGalleryTotal}, Job{CatalogueJob::Other, &run.other, kOtherTotal}}) {
        const test::Recorder& recorder = job.record->recorder;
        EXPECT_TRUE(job.record->inputClosed);
        // The message is only evaluated when the check fails, that is when there is a warning, so
        // front() is not called on an empty list.
        EXPECT_TRUE(recorder.warnings.empty())
            << test::Utf8(recorder.warnings.front().text) << " " << recorder.warnings.front().caption;
        // These two sizes are asserted, not merely expected, because the loop below indexes both
        // lists up to the total.
        ASSERT_EQ(recorder.progress.size(), static_cast<std::size_t>(job.total));
        ASSERT_EQ(recorder.opened.size(), static_cast<std::size_t>(job.total));
        for (int index = 0; index < job.total; ++index) {
            EXPECT_EQ(recorder.progress[index], std::make_pair(index, job.total));
            EXPECT_EQ(recorder.opened[index], test::BuiltPath(root, FileAt(job.job, index).path));
        }
    }
    // Every picture drawn into the catalogue, and nothing else.
    std::set<std::string> expected = ExpectedNames(CatalogueJob::Gallery, 0, kGalleryTotal - 1);
    // Both jobs write into one folder, so the names of both are needed before the folder can be
    // compared.
    expected.merge(ExpectedNames(CatalogueJob::Other, 0, kOtherTotal - 1));
    const std::vector<std::string> written = OutputNames(run.output.path());
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);
    EXPECT_EQ(written.size(), expected.size());
}

TEST(PictureCatalogue, GalleryEndsAtItsFirstMissingFile) {
    test::TempDir disc;
    // Indices 0 to 66 are the whole ART0_0 folder. The first missing file is therefore the first
    // one of the next folder.
    ASSERT_TRUE(WriteFiles(disc, CatalogueJob::Gallery, 0, 66));
    test::TempDir output;
    const test::JobRecord record = test::RunJob(disc, output.path(), RunGalleryJob);
    const test::Recorder& recorder = record.recorder;

    // 67 converted files and one more pair: progress is reported before the file is opened, so the
    // missing step 67 is told as well.
    ASSERT_EQ(recorder.progress.size(), 68u);
    EXPECT_EQ(recorder.progress.back(), std::make_pair(67, kGalleryTotal));
    ASSERT_EQ(recorder.warnings.size(), 1u);
    const std::string missing = test::BuiltPath(test::GameRootOf(disc), "DATA/GALLERY/ART1_0/00.GRC");
    EXPECT_EQ(recorder.warnings[0], (test::Warning{messages::kFileNotFound, missing}));
    // With the warning as the last event, no later step was begun. The event carries the path,
    // while the message text is in the warnings list.
    EXPECT_EQ(recorder.events.back(), "warning " + missing);
    EXPECT_TRUE(record.inputClosed);

    std::vector<std::string> expected;
    for (int i = 0; i <= 66; ++i) {
        char name[16];
        // Each file of this folder gives one picture without a number, so its name is the bare
        // prefix. Three digits keep name order equal to number order, as the sorted list needs.
        std::snprintf(name, sizeof name, "GA%03d_.BMP", i);
        expected.emplace_back(name);
    }
    EXPECT_EQ(OutputNames(output.path()), expected);
}

TEST(PictureCatalogue, OtherSkipsEveryMissingFileAndGoesOn) {
    // Index of the first VIC file and, as indices start at 0, also the number of files missing
    // before it.
    constexpr int kFirstVic = 247;
    test::TempDir disc;
    ASSERT_TRUE(WriteFiles(disc, CatalogueJob::Other, kFirstVic, kOtherTotal - 1));
    test::TempDir output;
    const test::JobRecord record = test::RunJob(disc, output.path(), RunOtherJob);
    const test::Recorder& recorder = record.recorder;
    const std::string root = test::GameRootOf(disc);

    ASSERT_EQ(recorder.warnings.size(), static_cast<std::size_t>(kFirstVic));
    ASSERT_EQ(recorder.progress.size(), static_cast<std::size_t>(kOtherTotal));
    EXPECT_EQ(recorder.progress.back(), std::make_pair(777, kOtherTotal));
    // Each missing file: its progress pair, then its warning; then the VIC files open.
    ASSERT_GE(recorder.events.size(), static_cast<std::size_t>(2 * kFirstVic + 1));
    // A missing file leaves two events, so file i has its pair at 2 * i and its warning at 2 * i +
    // 1. The last one, 246, takes 492 and 493, and the first VIC file goes on at 494.
    for (int index = 0; index < kFirstVic; ++index) {
        const std::string path = test::BuiltPath(root, FileAt(CatalogueJob::Other, index).path);
        EXPECT_EQ(recorder.events[2 * index], ProgressEvent(index, kOtherTotal));
        EXPECT_EQ(recorder.events[2 * index + 1], "warning " + path);
        EXPECT_EQ(recorder.warnings[index], (test::Warning{messages::kFileNotFound, path}));
    }
    EXPECT_EQ(recorder.events[2 * kFirstVic], ProgressEvent(kFirstVic, kOtherTotal));
    EXPECT_EQ(recorder.events[2 * kFirstVic + 1], "open " + test::BuiltPath(root, "DATA/VIC/BACK00.BIN"));
    // 778 - 247 = 531: a file that was not found does not count as opened.
    EXPECT_EQ(recorder.opened.size(), static_cast<std::size_t>(kOtherTotal - kFirstVic));
    EXPECT_TRUE(record.inputClosed);

    const std::set<std::string> expected = ExpectedNames(CatalogueJob::Other, kFirstVic, kOtherTotal - 1);
    const std::vector<std::string> written = OutputNames(output.path());
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);
}

TEST(PictureCatalogue, JobsReturnAtOnceWhenAStopIsRequested) {
    test::TempDir disc;
    test::TempDir output;
    for (auto job : {RunGalleryJob, RunOtherJob}) {
        const test::JobRecord record = test::RunJob(disc, output.path(), [job](ConversionContext& context) {
            // Set on the context before the job begins. The disc is empty, so a job that
            // overlooked the request would leave a progress pair and a warning behind.
            context.Control.StopRequested = true;
            job(context);
        });
        // Not even the first progress pair may appear, so the request has to be looked at before a
        // step is reported.
        EXPECT_TRUE(record.recorder.events.empty());
        EXPECT_TRUE(record.inputClosed);
    }
}

}  // namespace
}  // namespace qar
