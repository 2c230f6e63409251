// io_floor [--unnamed] GAME_ROOT FINISHED_OUT WORK_DIR [THREADS]: the input
// and output a conversion cannot do without, timed inside this program.
// Every file below GAME_ROOT is read whole with one read into a page-aligned
// buffer; every file below FINISHED_OUT (the output of a finished run, loaded
// beforehand, untimed) is written again below WORK_DIR with one create, one
// write and one close each, in the same relative places. With --unnamed each
// is made as the converter makes its files instead: without a name in its
// folder, written, linked under its name when whole, closed. With THREADS
// (default 1) the files are dealt out in turn to that many threads, each with
// a buffer of its own, which all read and then all write, as that many
// workers would. WORK_DIR is emptied first, untimed. Prints the seconds of
// each part and their sum, and the bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kMostThreads = 256;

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

// Made without a name in the folder of `path`, filled, then linked under
// `path` by its descriptor (through /proc where the kernel refuses that).
bool WriteUnnamed(const fs::path& path, const std::vector<char>& bytes) {
    const int fd = ::open(path.parent_path().c_str(), O_TMPFILE | O_WRONLY, 0644);
    if (fd < 0) return false;
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (whole && linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) != 0) {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        whole = linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    return ::close(fd) == 0 && whole;
}

bool WriteNamed(const fs::path& path, const std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    return ::close(fd) == 0 && put == static_cast<ssize_t>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const bool unnamed = argc > 1 && std::string(argv[1]) == "--unnamed";
    if (unnamed) {
        --argc;
        ++argv;
    }
    const unsigned threads = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1;
    if ((argc != 4 && argc != 5) || threads == 0 || threads > kMostThreads) {
        std::fprintf(stderr, "usage: io_floor [--unnamed] GAME_ROOT FINISHED_OUT WORK_DIR [THREADS]\n");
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
    std::vector<void*> buffers;
    for (unsigned thread = 0; thread < threads; ++thread) {
        void* buffer = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (buffer == MAP_FAILED) return 1;
        std::fill_n(static_cast<char*>(buffer), mapped, 0);
        buffers.push_back(buffer);
    }

    // Each thread takes every THREADS-th file from its own first; a failure
    // anywhere fails the whole measurement.
    std::atomic<bool> failed = false;
    std::vector<std::uint64_t> readBytes(threads, 0);
    auto inParallel = [&](auto&& part) {
        std::vector<std::thread> running;
        for (unsigned thread = 1; thread < threads; ++thread) running.emplace_back(part, thread);
        part(0u);
        for (std::thread& one : running) one.join();
    };
    const Clock::time_point readStart = Clock::now();
    inParallel([&](unsigned thread) {
        for (std::size_t i = thread; i < inputs.size(); i += threads) {
            const int fd = ::open(inputs[i].c_str(), O_RDONLY);
            if (fd < 0) {
                failed = true;
                return;
            }
            const ssize_t got = ::read(fd, buffers[thread], mapped);
            ::close(fd);
            if (got < 0) failed = true;
            if (got > 0) readBytes[thread] += static_cast<std::uint64_t>(got);
        }
    });
    const double readSeconds = Seconds(readStart);

    const Clock::time_point writeStart = Clock::now();
    inParallel([&](unsigned thread) {
        for (std::size_t i = thread; i < outputs.size(); i += threads) {
            const Output& output = outputs[i];
            const fs::path path = work / output.relative;
            if (!(unnamed ? WriteUnnamed(path, output.bytes) : WriteNamed(path, output.bytes))) {
                failed = true;
                return;
            }
        }
    });
    const double writeSeconds = Seconds(writeStart);
    if (failed) return 1;
    std::uint64_t inputBytes = 0;
    for (std::uint64_t bytes : readBytes) inputBytes += bytes;

    std::printf("read %.6f write %.6f total %.6f inputs %zu %llu outputs %zu %llu\n", readSeconds, writeSeconds,
                readSeconds + writeSeconds, inputs.size(), static_cast<unsigned long long>(inputBytes), outputs.size(),
                static_cast<unsigned long long>(outputBytes));
    for (void* buffer : buffers) munmap(buffer, mapped);
    return 0;
}
