// The sample disc for tests that convert it, copied from one written once per
// build of the test program: each test process would otherwise spend seconds
// of processor time writing the same tree. The writers depend on nothing but
// their code, so the copy is exactly the tree they write.
#pragma once

#include <filesystem>

namespace qar::test {

// The whole sample disc below `root`, as sample::WriteSampleDisc writes it; 0 or -1.
int CopySampleDisc(const std::filesystem::path& root);

// The executable, the palettes and the fighter sheets, as
// sample::WriteSampleFighters writes them; 0 or -1.
int CopySampleFighters(const std::filesystem::path& root);

}  // namespace qar::test
