// The names a run looks at before it writes: those that stood in a folder
// when the run first wrote into it (in any ASCII case) and those it gave;
// any other name is free without a look.
#include "jobs/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;

TEST(OutputNames, OnlyNamesThatStoodOrWereGivenMayStand) {
    test::TempDir out;
    test::WriteFileBytes(out.path() / "Old.bmp", {1});
    fs::create_directory(out.path() / "P00_000.BMP");
    const std::string folder = out.folder();
    OutputNames names;
    struct Case {
        const char* name;
        bool mayStand;
    };
    for (const Case& c : {Case{"P00_000.BMP", true}, Case{"OLD.BMP", true}, Case{"old.bmp", true},
                          Case{"P00_001.BMP", false}, Case{"NEW.BMP", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.MayStand(folder + c.name), c.mayStand);
    }
    // A name made after the folder was first listed is not seen; one the run
    // gave is.
    test::WriteFileBytes(out.path() / "LATE.BMP", {1});
    EXPECT_FALSE(names.MayStand(folder + "LATE.BMP"));
    names.Give(folder + "NEW.BMP");
    EXPECT_TRUE(names.MayStand(folder + "new.bmp"));
    // A folder that cannot be listed leaves every name to be looked at.
    EXPECT_TRUE(names.MayStand((out.path() / "missing" / "X.BMP").string()));
}

}  // namespace
}  // namespace qar
