// make_docs MANUAL COMPLETION: writes the manual page and the bash completion
// of qarconv from the table of its options (cli/usage.cpp). Run by the build.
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
    if (argc != 3) {
        std::fputs("usage: make_docs MANUAL COMPLETION\n", stderr);
        return 2;
    }
    if (!WriteText(argv[1], qar::cli::ManualPage()) || !WriteText(argv[2], qar::cli::BashCompletion())) {
        std::fprintf(stderr, "make_docs: cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
