// io_floor GAME_ROOT FINISHED_OUT WORK_DIR: the input and output a
// conversion cannot do without, timed inside this program. Every file below
// GAME_ROOT is read whole with one read into one page-aligned buffer; every
// file below FINISHED_OUT (the output of a finished run, loaded beforehand,
// untimed) is written again below WORK_DIR with one create, one write and
// one close each, in the same relative places. WORK_DIR is emptied first,
// untimed. Prints the seconds of each part and their sum, and the bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<fs::path> FilesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Output {
    fs::path relative;
    std::vector<char> bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: io_floor GAME_ROOT FINISHED_OUT WORK_DIR\n");
        return 2;
    }
    const fs::path game = argv[1];
    const fs::path finished = argv[2];
    const fs::path work = argv[3];

    // Untimed: the lists, the output bytes, an empty work folder with the
    // output's folders, and a buffer as large as the largest input, touched
    // once so that its pages exist.
    const std::vector<fs::path> inputs = FilesBelow(game);
    std::size_t largest = 0;
    for (const fs::path& input : inputs) largest = std::max<std::size_t>(largest, fs::file_size(input));
    std::vector<Output> outputs;
    std::uint64_t outputBytes = 0;
    for (const fs::path& file : FilesBelow(finished)) {
        std::ifstream in(file, std::ios::binary);
        Output output{fs::relative(file, finished), {std::istreambuf_iterator<char>(in), {}}};
        outputBytes += output.bytes.size();
        outputs.push_back(std::move(output));
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    for (const Output& output : outputs) fs::create_directories((work / output.relative).parent_path());
    const std::size_t mapped = std::max<std::size_t>(largest, 1);
    void* buffer = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) return 1;
    std::fill_n(static_cast<char*>(buffer), mapped, 0);

    std::uint64_t inputBytes = 0;
    const Clock::time_point readStart = Clock::now();
    for (const fs::path& input : inputs) {
        const int fd = ::open(input.c_str(), O_RDONLY);
        if (fd < 0) return 1;
        const ssize_t got = ::read(fd, buffer, mapped);
        ::close(fd);
        if (got < 0) return 1;
        inputBytes += static_cast<std::uint64_t>(got);
    }
    const double readSeconds = Seconds(readStart);

    const Clock::time_point writeStart = Clock::now();
    for (const Output& output : outputs) {
        const int fd = ::open((work / output.relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 1;
        const ssize_t put = ::write(fd, output.bytes.data(), output.bytes.size());
        if (::close(fd) != 0 || put != static_cast<ssize_t>(output.bytes.size())) return 1;
    }
    const double writeSeconds = Seconds(writeStart);

    std::printf("read %.6f write %.6f total %.6f inputs %zu %llu outputs %zu %llu\n", readSeconds, writeSeconds,
                readSeconds + writeSeconds, inputs.size(), static_cast<unsigned long long>(inputBytes), outputs.size(),
                static_cast<unsigned long long>(outputBytes));
    munmap(buffer, mapped);
    return 0;
}
