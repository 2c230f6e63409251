#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file.h"

namespace qar::platform {
namespace {

// Finds `name` in `folder` ignoring ASCII case; false when nothing matches.
bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    bool matched = false;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            matched = true;
            break;
        }
    }
    closedir(dir);
    return matched;
}

// Rebuilds `path` component by component, taking each component as written
// when it exists and otherwise the first entry that matches it ignoring case.
// Empty components (a doubled separator) are kept as they are.
bool ResolveIgnoringCase(const char* path, std::string& resolved) {
    resolved.clear();
    const char* cursor = path;
    if (*cursor == '/') {
        resolved = "/";
        ++cursor;
    }
    while (*cursor != '\0') {
        const char* end = std::strchr(cursor, '/');
        const std::size_t length = end ? static_cast<std::size_t>(end - cursor) : std::strlen(cursor);
        const std::string component(cursor, length);
        std::string candidate = resolved + component;
        struct stat info {};
        if (!component.empty() && component != "." && component != ".." && lstat(candidate.c_str(), &info) != 0) {
            std::string found;
            if (!FindEntryIgnoringCase(resolved, component, found)) return false;
            candidate = resolved + found;
        }
        resolved = candidate;
        if (end == nullptr) break;
        resolved += '/';
        cursor = end + 1;
    }
    return true;
}

}  // namespace

OpenedFile OpenForReading(const char* path) {
    // O_NONBLOCK lets a FIFO open without a writer; the file is inspected
    // before anything is read from it.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path, kFlags);
    if (fd < 0 && errno == ENOENT) {
        std::string resolved;
        if (ResolveIgnoringCase(path, resolved)) fd = open(resolved.c_str(), kFlags);
    }
    if (fd < 0) return {};
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return {};
    }
    // Regular files never block; the flag is cleared so that reads behave as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenedFile{fd, static_cast<std::int64_t>(info.st_size)};
}

FileHandle CreateForWriting(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? kNoFile : fd;
}

Probe ProbeForWriting(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        return Probe::Created;
    }
    if (errno != EEXIST) return Probe::Refused;
    struct stat info {};
    if (lstat(path, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1)) return Probe::Special;
    fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Probe::Refused;
    close(fd);
    return Probe::Existed;
}

FileHandle CreateNewForWriting(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? kNoFile : fd;
}

bool RenameOver(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

namespace {

// The folder part of `path`, with its separator; "" for a bare name.
std::string FolderPart(const char* path) {
    const char* cut = std::strrchr(path, '/');
    return cut == nullptr ? std::string() : std::string(path, static_cast<std::size_t>(cut - path + 1));
}

// Hidden names of this process: its id, a random part drawn once (another
// process of the same id, after a reboot or in another namespace, draws
// another) and a count. A name left by a killed run is never one of ours.
std::string FreshHiddenName(const std::string& folder) {
    static const std::uint32_t random = [] {
        std::uint32_t value = 0;
        if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
            value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&value)) ^
                    static_cast<std::uint32_t>(time(nullptr));
        }
        return value;
    }();
    static std::atomic<std::uint32_t> count{0};
    char name[64];
    std::snprintf(name, sizeof name, ".qc%X-%08X-%X.tmp", static_cast<unsigned>(getpid()), random,
                  static_cast<unsigned>(count.fetch_add(1, std::memory_order_relaxed)));
    return folder + name;
}

// A name that does not exist is not hard to find: a clash means another
// writer of the same id and random part, and a few tries pass it.
constexpr int kHiddenNameAttempts = 16;

// Links the open file `fd` under `path`; false with errno from the first way
// tried. The file need not have a name. AT_EMPTY_PATH links the descriptor
// itself, with no lookup of a path; kernels before 6.10 allow that to
// privileged processes only, and refuse others with ENOENT, so such a
// process links through the name /proc gives the descriptor, and once that
// has worked it goes that way first.
bool LinkDescriptor(int fd, const char* path) {
    static std::atomic<bool> throughProc{false};
    auto linkItself = [&] { return linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0; };
    auto linkThroughProc = [&] {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        return linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
    };
    const bool procFirst = throughProc.load(std::memory_order_relaxed);
    if (procFirst ? linkThroughProc() : linkItself()) return true;
    const int error = errno;
    if (error == EEXIST || error == ENOSPC || error == EDQUOT) return false;
    if (procFirst ? linkItself() : linkThroughProc()) {
        if (!procFirst && error == ENOENT) throughProc.store(true, std::memory_order_relaxed);
        return true;
    }
    errno = error;
    return false;
}

// A link of the unnamed file under a fresh hidden name of the folder; empty
// when none could be made.
std::string GiveHiddenName(const UnnamedFile& file, const std::string& folder) {
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        std::string name = FreshHiddenName(folder);
        if (LinkDescriptor(static_cast<int>(file.handle), name.c_str())) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

void CloseKeepingErrno(FileHandle& handle) {
    const int error = errno;
    if (handle != kNoFile) close(static_cast<int>(handle));
    handle = kNoFile;
    errno = error;
}

}  // namespace

namespace {

NameCheck LookAtOutputName(const char* path) {
    struct stat info {};
    if (lstat(path, &info) != 0) return errno == ENOENT ? NameCheck::Free : NameCheck::Refused;
    if (S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1)) return NameCheck::Link;
    if (!S_ISREG(info.st_mode)) return NameCheck::Refused;
    // A file that may not be written is not replaced either: the name fails
    // as it would for a writer that opens it.
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return NameCheck::Refused;
    close(fd);
    return NameCheck::Taken;
}

}  // namespace

NameCheck CheckOutputName(const char* path) {
    const int error = errno;
    const NameCheck check = LookAtOutputName(path);
    errno = error;
    return check;
}

UnnamedFile CreateUnnamed(const char* path) {
    const std::string folder = FolderPart(path);
    UnnamedFile file;
#if defined(O_TMPFILE)
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file.handle = fd;
        return file;
    }
    // A file system without unnamed files (or an older kernel) takes a hidden name.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return file;
#endif
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        std::string name = FreshHiddenName(folder);
        const int named = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (named >= 0) {
            file.handle = named;
            file.hiddenName = std::move(name);
            return file;
        }
        if (errno != EEXIST) break;
    }
    return file;
}

bool NameUnnamed(UnnamedFile& file, const char* path) {
    bool named = false;
    bool refused = false;
    if (file.hiddenName.empty() && file.handle != kNoFile) {
        named = LinkDescriptor(static_cast<int>(file.handle), path);
        if (!named && errno == EEXIST) {
            // The name is taken: unless it may not be replaced, the file goes
            // under a hidden name first, so that the rename puts it in place
            // whole, in one step.
            refused = CheckOutputName(path) == NameCheck::Refused;
            if (!refused) file.hiddenName = GiveHiddenName(file, FolderPart(path));
        }
    } else if (!file.hiddenName.empty()) {
        refused = CheckOutputName(path) == NameCheck::Refused;
    }
    if (refused) {
        DiscardUnnamed(file);
        errno = EACCES;
        return false;
    }
    if (!named && !file.hiddenName.empty()) {
        named = std::rename(file.hiddenName.c_str(), path) == 0;
        if (!named) {
            const int error = errno;
            unlink(file.hiddenName.c_str());
            errno = error;
        }
    }
    file.hiddenName.clear();
    CloseKeepingErrno(file.handle);
    return named;
}

void DiscardUnnamed(UnnamedFile& file) {
    if (!file.hiddenName.empty()) unlink(file.hiddenName.c_str());
    file.hiddenName.clear();
    CloseKeepingErrno(file.handle);
}

namespace {

// The process id in a hidden name of FreshHiddenName's pattern,
// ".qc<id>-<8 digits>-<count>.tmp" in upper-case hexadecimal; 0 when the
// name is not of it.
pid_t HiddenNameProcess(const char* name) {
    const auto hexDigits = [](const char*& cursor, std::size_t most) {
        std::size_t digits = 0;
        std::uint64_t value = 0;
        while (digits < most && ((*cursor >= '0' && *cursor <= '9') || (*cursor >= 'A' && *cursor <= 'F'))) {
            value = value * 16 + static_cast<std::uint64_t>(*cursor <= '9' ? *cursor - '0' : *cursor - 'A' + 10);
            ++cursor;
            ++digits;
        }
        return std::pair{digits, value};
    };
    if (std::strncmp(name, ".qc", 3) != 0) return 0;
    const char* cursor = name + 3;
    const auto [idDigits, id] = hexDigits(cursor, 8);
    if (idDigits == 0 || *cursor++ != '-') return 0;
    if (hexDigits(cursor, 8).first != 8 || *cursor++ != '-') return 0;
    if (hexDigits(cursor, 8).first == 0 || std::strcmp(cursor, ".tmp") != 0) return 0;
    return id > 0 && id <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<pid_t>(id) : 0;
}

}  // namespace

std::size_t RemoveLeftHiddenFiles(const char* folder) {
    DIR* dir = opendir(*folder == '\0' ? "." : folder);
    if (dir == nullptr) return 0;
    std::size_t removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const pid_t owner = HiddenNameProcess(entry->d_name);
        // A process that exists, or one this process may not signal, may
        // still name its file.
        if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        removed += unlinkat(dirfd(dir), entry->d_name, 0) == 0 ? 1 : 0;
    }
    closedir(dir);
    return removed;
}

bool DiscardIfRefused(UnnamedFile& file, const char* path) {
    if (CheckOutputName(path) != NameCheck::Refused) return false;
    DiscardUnnamed(file);
    errno = EACCES;
    return true;
}

bool ParkUnnamed(UnnamedFile& file, const char* path) {
    if (file.hiddenName.empty()) {
        if (file.handle == kNoFile) return false;
        std::string name = GiveHiddenName(file, FolderPart(path));
        if (name.empty()) return false;
        file.hiddenName = std::move(name);
    }
    CloseKeepingErrno(file.handle);
    return true;
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

std::size_t OpenFilesLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    // The descriptors in use: every number below the limit that is open.
    std::size_t used = 0;
    if (DIR* open = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(open)) used += entry->d_name[0] != '.';
        closedir(open);
    }
    const auto cap = static_cast<std::size_t>(limit.rlim_cur);
    return used < cap ? cap - used : 0;
}

void ReserveDescriptors(std::size_t count) {
    rlimit limit{};
    if (count == 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY) count = std::min<std::size_t>(count, limit.rlim_cur);
    count = std::min<std::size_t>(count, INT_MAX);
    // The table grows to hold the highest number asked for.
    const int any = open("/", O_PATH | O_CLOEXEC);
    if (any < 0) return;
    const int highest = fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
    if (highest >= 0) close(highest);
    close(any);
}

std::size_t AddressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    // The first field of statm is the size of the address space in pages.
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const std::size_t held = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto cap = static_cast<std::size_t>(limit.rlim_cur);
    return held < cap ? cap - held : 0;
}

std::int64_t ReadSome(FileHandle file, std::uint8_t* destination, std::size_t length) {
    for (;;) {
        const ssize_t got = read(static_cast<int>(file), destination, length);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

bool WriteAll(FileHandle file, const std::uint8_t* source, std::size_t length) {
    while (length > 0) {
        const ssize_t put = write(static_cast<int>(file), source, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        source += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

bool LastFailureWasDiskFull() {
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
}

bool LastFailureWasOutOfDescriptors() {
    return errno == EMFILE || errno == ENFILE;
}

bool RemoveFile(const char* path) {
    return unlink(path) == 0;
}

std::int64_t SizeOf(FileHandle file) {
    struct stat info {};
    if (fstat(static_cast<int>(file), &info) != 0) return -1;
    return info.st_size;
}

namespace {

// posix_fadvise(WILLNEED) returns only once the kernel has taken pages for
// the whole range and sent out their reads: on a cold disc image a tenth of
// a run's processor time on two processors, spent by the worker that reads
// ahead. The advice goes to a thread of its own instead, in the order given,
// over a duplicate of the descriptor, since the caller closes its own at
// once. At most kWaiting pieces of advice wait; more are dropped, as each
// holds a descriptor and the advice is only a hint. The thread lives as long
// as the process (its queue is never freed, so that nothing is torn down
// under it at exit).
class AdviceThread {
public:
    static constexpr std::size_t kWaiting = 64;

    // Whether the thread runs; set once, before the instance is handed out.
    bool Started() const { return started_; }

    // Queues the advice, or drops it when kWaiting wait already.
    void Queue(int file, std::uint64_t offset, std::uint64_t length) {
        const std::lock_guard lock(mutex_);
        if (waiting_ == kWaiting) return;
        const int copy = fcntl(file, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return;
        ring_[(first_ + waiting_) % kWaiting] = {copy, offset, length};
        ++waiting_;
        ready_.notify_one();
    }

    static AdviceThread& Instance() {
        static AdviceThread* const thread = new AdviceThread;
        return *thread;
    }

private:
    struct Advice {
        int file = -1;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    AdviceThread() {
        try {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
            started_ = false;  // advice is then given where it is asked
        }
    }

    [[noreturn]] void Run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return waiting_ != 0; });
            const Advice advice = ring_[first_];
            first_ = (first_ + 1) % kWaiting;
            --waiting_;
            lock.unlock();
            posix_fadvise(advice.file, static_cast<off_t>(advice.offset), static_cast<off_t>(advice.length),
                          POSIX_FADV_WILLNEED);
            close(advice.file);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<Advice, kWaiting> ring_{};
    std::size_t first_ = 0;
    std::size_t waiting_ = 0;
    bool started_ = false;
};

// Whether the descriptors that wait with the advice are few beside the
// process's table: under a small one (`ulimit -n 16`) each of them could be
// the one a worker fails to open a game file for, so the advice is given in
// place, holding none.
bool RoomForWaitingAdvice() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= AdviceThread::kWaiting * 16;
}

}  // namespace

void AdviseWillNeed(FileHandle file, std::uint64_t offset, std::uint64_t length) {
    if (file == kNoFile || length == 0) return;
    AdviceThread& thread = AdviceThread::Instance();
    if (thread.Started() && RoomForWaitingAdvice()) {
        thread.Queue(static_cast<int>(file), offset, length);
        return;
    }
    posix_fadvise(file, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

bool SeekTo(FileHandle file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void Close(FileHandle file) {
    if (file != kNoFile) close(static_cast<int>(file));
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool ListFolder(const char* path, std::vector<FolderEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(path[0] == '\0' ? "." : path);
    if (dir == nullptr) return false;
    std::string full = path;
    if (!full.empty() && full.back() != '/') full += '/';
    const std::size_t base = full.size();
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        full.resize(base);
        full += name;
        struct stat own {};
        struct stat target {};
        if (lstat(full.c_str(), &own) != 0) continue;
        if (S_ISDIR(own.st_mode)) {
            entries.push_back(FolderEntry{std::string(name), true, 0});
        } else if (stat(full.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
            entries.push_back(FolderEntry{std::string(name), false, static_cast<std::uint64_t>(target.st_size)});
        }
    }
    closedir(dir);
    return true;
}

bool ListNames(const char* path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(path[0] == '\0' ? "." : path);
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return true;
}

bool MakeDirectories(const char* path) {
    std::string partial;
    for (const char* cursor = path;; ++cursor) {
        if (*cursor == '/' || *cursor == '\0') {
            if (!partial.empty()) mkdir(partial.c_str(), 0777);
            if (*cursor == '\0') break;
        }
        partial += *cursor;
    }
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

FolderState InspectOutputFolder(const char* path) {
    std::string probe = path;
    bool exists = true;
    for (;;) {
        struct stat info {};
        if (stat(probe.empty() ? "." : probe.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return FolderState::NotAFolder;
            // access() also sees a read-only mount, which the mode bits do not show.
            if (access(probe.empty() ? "." : probe.c_str(), W_OK | X_OK) != 0) return FolderState::ReadOnly;
            return exists ? FolderState::Writable : FolderState::Creatable;
        }
        if (errno != ENOENT) return FolderState::NotAFolder;
        exists = false;
        while (!probe.empty() && probe.back() == '/') probe.pop_back();
        const std::size_t cut = probe.rfind('/');
        if (cut == std::string::npos) {
            probe.clear();
        } else {
            probe.erase(cut == 0 ? 1 : cut);
        }
    }
}

std::string ShiftJisToUtf8(std::string_view text) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char chunk[256];
    while (inLeft > 0) {
        char* outPtr = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';  // a byte that is not Shift-JIS
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return out;
}

namespace {

// Every block starts on a 64-byte line at least: a read into a buffer a few
// bytes past a line or page start copies markedly slower on some processors
// (the heap's large blocks start 16 bytes past a page). Large zero-filled
// blocks are mapped pages, aligned to a page and zero-filled lazily, so
// that what a job never touches costs no memory.
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kMapFrom = std::size_t{256} * 1024;

// Kept in the line right before each block: how to give it back.
struct BlockHeader {
    void* start;         // what the heap or the mapping returned
    std::size_t mapped;  // the mapping's length, 0 for heap memory
};
static_assert(sizeof(BlockHeader) <= kAlignment);

void* Place(std::uint8_t* start, std::size_t offset, std::size_t mapped) {
    std::uint8_t* block = start + offset;
    const BlockHeader header{start, mapped};
    std::memcpy(block - sizeof header, &header, sizeof header);
    return block;
}

void* FromHeap(std::size_t size, bool zeroed) {
    if (size > SIZE_MAX - kAlignment) return nullptr;
    void* start = nullptr;
    if (posix_memalign(&start, kAlignment, size + kAlignment) != 0) return nullptr;
    if (zeroed) std::memset(start, 0, size + kAlignment);
    return Place(static_cast<std::uint8_t*>(start), kAlignment, 0);
}

// The block starts on a large page boundary, with its header in the page
// ahead of it, and the kernel is asked for large pages where it has them:
// a buffer filled at once (a whole voice stream's samples) then takes one
// fault per 2 MiB instead of one per page. Small-page memory is asked for
// small pages even where the kernel would give large ones unasked.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

void* Mapped(std::size_t size, Memory kind) {
    if (size > SIZE_MAX - 2 * kLargePage) return nullptr;
    const std::size_t length = size + 2 * kLargePage;
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t offset = (address + kLargePage) / kLargePage * kLargePage - address;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise(static_cast<std::uint8_t*>(start) + offset, size,
            kind == Memory::FixedSmallPages ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
#endif
    return Place(static_cast<std::uint8_t*>(start), offset, length);
}

}  // namespace

void* AllocateZeroed(std::size_t size, Memory kind) {
    return size >= kMapFrom ? Mapped(size, kind) : FromHeap(size, true);
}

void* Allocate(std::size_t size) {
    return FromHeap(size, false);
}

void Release(void* memory) {
    if (memory == nullptr) return;
    BlockHeader header{};
    std::memcpy(&header, static_cast<std::uint8_t*>(memory) - sizeof header, sizeof header);
    if (header.mapped != 0) {
        munmap(header.start, header.mapped);
    } else {
        std::free(header.start);
    }
}

}  // namespace qar::platform
