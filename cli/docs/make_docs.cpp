// make_docs MANUAL JAPANESE_MANUAL COMPLETION: writes the manual page in
// English and in Japanese and the bash completion of qarconv from the table
// of its options (cli/usage.cpp). Run by the build.
#include <cstdio>
#include <string>

#include "cli/usage.h"

namespace {

bool WriteText(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: make_docs MANUAL JAPANESE_MANUAL COMPLETION\n", stderr);
        return 2;
    }
    using qar::cli::Language;
    const std::string texts[] = {qar::cli::ManualPage(Language::English), qar::cli::ManualPage(Language::Japanese),
                                 qar::cli::BashCompletion()};
    for (int i = 0; i < 3; ++i) {
        if (!WriteText(argv[i + 1], texts[i])) {
            std::fprintf(stderr, "make_docs: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
