// A test suite over one copy of the sample disc (or of its fighters), made
// once for the suite: its cases read it, or copy what they change.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/sample_cache.h"
#include "tests/support/test_context.h"

namespace qar::test {

using SampleCopy = int (*)(const std::filesystem::path& root);

template <SampleCopy kCopy>
class SampleSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        disc_ = std::make_unique<TempDir>();
        ASSERT_EQ(kCopy(disc_->path()), 0);
    }
    static void TearDownTestSuite() { disc_.reset(); }
    static const std::filesystem::path& Disc() { return disc_->path(); }

private:
    static inline std::unique_ptr<TempDir> disc_;
};

// The whole sample disc.
using SampleDiscSuite = SampleSuite<&CopySampleDisc>;
// The executable, the palettes and the fighter sheets.
using SampleFightersSuite = SampleSuite<&CopySampleFighters>;

}  // namespace qar::test
