#include <windows.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/file.h"

namespace qar::platform {
namespace {

HANDLE AsHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
FileHandle FromHandle(HANDLE handle) {
    return reinterpret_cast<FileHandle>(handle);
}

// ReadFile and WriteFile take 32-bit lengths; larger requests go in pieces.
constexpr std::size_t kMaxPiece = 0x40000000;

// Whether a file can be made in the existing folder `folder` ("" for the
// current one). The trial file is deleted on close, so nothing stays; only a
// refusal of the system's rights or a write-protected volume counts, since
// any other failure would show again, and be told, at the first real file.
bool AcceptsFiles(const std::string& folder) {
    std::string trial = folder;
    if (!trial.empty() && trial.back() != '\\' && trial.back() != '/' && trial.back() != ':') trial += '\\';
    char name[32];
    wsprintfA(name, ".qc%08lx.tmp", GetCurrentProcessId() ^ GetTickCount());
    trial += name;
    const HANDLE handle = CreateFileA(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
}

}  // namespace

OpenedFile OpenForReading(const char* path) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    // Pipes, consoles and other devices are refused before a read could wait
    // on them; so is a folder, should one ever open.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return {};
    }
    const auto size =
        static_cast<std::int64_t>(std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
    return OpenedFile{FromHandle(handle), size};
}

FileHandle CreateForWriting(const char* path) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(handle);
}

Probe ProbeForWriting(const char* path) {
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return Probe::Created;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return Probe::Refused;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Probe::Special;
    }
    handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Probe::Refused;
    CloseHandle(handle);
    return Probe::Existed;
}

FileHandle CreateNewForWriting(const char* path) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(handle);
}

bool RenameOver(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

std::string FolderPart(const char* path) {
    const std::string text = path;
    const std::size_t cut = text.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

// Hidden names of this process, from its id, a random part drawn once and a
// count. They are short, ".q" and six hexadecimal digits: the ANSI file
// functions take at most 259 characters, and an output path may have 255
// with a name of five, so the hidden name beside it must keep within eight.
// A name that exists (another writer's, or a killed run's) is passed over.
constexpr std::uint32_t kGolden = 0x9E3779B1u;  // spreads successive numbers over the names

std::string FreshHiddenName(const std::string& folder) {
    static const std::uint32_t random = [] {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        return static_cast<std::uint32_t>(counter.QuadPart ^ (counter.QuadPart >> 32)) ^ GetTickCount() ^
               (GetCurrentProcessId() * kGolden);
    }();
    static std::atomic<std::uint32_t> count{0};
    const std::uint32_t mixed = random + count.fetch_add(1) * kGolden;
    char name[16];
    std::snprintf(name, sizeof name, ".q%06X", static_cast<unsigned>(mixed & 0xFFFFFFu));
    return folder + name;
}

constexpr int kHiddenNameAttempts = 16;

void CloseKeepingError(FileHandle& handle) {
    const DWORD error = GetLastError();
    if (handle != kNoFile) CloseHandle(AsHandle(handle));
    handle = kNoFile;
    SetLastError(error);
}

}  // namespace

// Windows has no unnamed files: every file is filled under a hidden name and
// moved over its final name when whole.
namespace {

NameCheck LookAtOutputName(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameCheck::Free : NameCheck::Refused;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NameCheck::Link;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return NameCheck::Refused;
    const HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return NameCheck::Refused;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool several = GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks > 1;
    CloseHandle(handle);
    return several ? NameCheck::Link : NameCheck::Taken;
}

}  // namespace

NameCheck CheckOutputName(const char* path) {
    const DWORD error = GetLastError();
    const NameCheck check = LookAtOutputName(path);
    SetLastError(error);
    return check;
}

UnnamedFile CreateUnnamed(const char* path) {
    const std::string folder = FolderPart(path);
    UnnamedFile file;
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        std::string name = FreshHiddenName(folder);
        const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.handle = FromHandle(handle);
            file.hiddenName = std::move(name);
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file;
}

bool NameUnnamed(UnnamedFile& file, const char* path) {
    CloseKeepingError(file.handle);
    if (file.hiddenName.empty()) return false;
    if (CheckOutputName(path) == NameCheck::Refused) {
        DeleteFileA(file.hiddenName.c_str());
        file.hiddenName.clear();
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const bool named = MoveFileExA(file.hiddenName.c_str(), path, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!named) {
        const DWORD error = GetLastError();
        DeleteFileA(file.hiddenName.c_str());
        SetLastError(error);
    }
    file.hiddenName.clear();
    return named;
}

void DiscardUnnamed(UnnamedFile& file) {
    CloseKeepingError(file.handle);
    if (!file.hiddenName.empty()) DeleteFileA(file.hiddenName.c_str());
    file.hiddenName.clear();
}

std::size_t RemoveLeftHiddenFiles(const char*) {
    // The short hidden names here (see FreshHiddenName) hold no process id,
    // so a killed run's cannot be told from a live one's.
    return 0;
}

bool DiscardIfRefused(UnnamedFile& file, const char* path) {
    if (CheckOutputName(path) != NameCheck::Refused) return false;
    DiscardUnnamed(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

bool ParkUnnamed(UnnamedFile& file, const char*) {
    if (file.hiddenName.empty()) return false;
    CloseKeepingError(file.handle);
    return true;
}

unsigned UsableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

// Windows handles have no per-process limit worth planning for, and a
// 32-bit process meets its address space when memory is asked for.
std::size_t OpenFilesLeft() {
    return SIZE_MAX;
}

void ReserveDescriptors(std::size_t) {}

std::size_t AddressSpaceLeft() {
    return SIZE_MAX;
}

std::int64_t ReadSome(FileHandle file, std::uint8_t* destination, std::size_t length) {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(length < kMaxPiece ? length : kMaxPiece);
    if (!ReadFile(AsHandle(file), destination, ask, &got, nullptr)) return -1;
    return got;
}

bool WriteAll(FileHandle file, const std::uint8_t* source, std::size_t length) {
    while (length > 0) {
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(length < kMaxPiece ? length : kMaxPiece);
        if (!WriteFile(AsHandle(file), source, ask, &put, nullptr) || put == 0) return false;
        source += put;
        length -= put;
    }
    return true;
}

bool LastFailureWasOutOfDescriptors() {
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
}

bool LastFailureWasDiskFull() {
    const DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
}

bool RemoveFile(const char* path) {
    return DeleteFileA(path) != 0;
}

std::int64_t SizeOf(FileHandle file) {
    const DWORD size = GetFileSize(AsHandle(file), nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    return size;
}

void AdviseWillNeed(FileHandle, std::uint64_t, std::uint64_t) {}

bool SeekTo(FileHandle file, std::uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(AsHandle(file), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

void Close(FileHandle file) {
    if (file != kNoFile) CloseHandle(AsHandle(file));
}

std::string ExecutablePath() {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH - 1);
    return std::string(buffer, length);
}

namespace {

// Calls `visit` with each name of the folder at `path` but "." and "..";
// true when the folder was read (an empty one included).
template <typename Visit>
bool EachFound(const char* path, Visit visit) {
    std::string pattern = path[0] == '\0' ? std::string(".") : std::string(path);
    if (pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") visit(name, found);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

}  // namespace

bool ListFolder(const char* path, std::vector<FolderEntry>& entries) {
    entries.clear();
    return EachFound(path, [&](const std::string& name, const WIN32_FIND_DATAA& found) {
        const DWORD attributes = found.dwFileAttributes;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A junction or a link to a folder is not walked into.
        if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
        if (!folder && (attributes & FILE_ATTRIBUTE_DEVICE) != 0) return;
        const std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        entries.push_back(FolderEntry{name, folder, folder ? 0 : size});
    });
}

bool ListNames(const char* path, std::vector<std::string>& names) {
    names.clear();
    return EachFound(path, [&](const std::string& name, const WIN32_FIND_DATAA&) { names.push_back(name); });
}

bool MakeDirectories(const char* path) {
    std::string partial;
    for (const char* cursor = path;; ++cursor) {
        if (*cursor == '\\' || *cursor == '/' || *cursor == '\0') {
            if (!partial.empty() && partial.back() != ':') CreateDirectoryA(partial.c_str(), nullptr);
            if (*cursor == '\0') break;
        }
        partial += *cursor;
    }
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FolderState InspectOutputFolder(const char* path) {
    std::string probe = path;
    bool exists = true;
    for (;;) {
        const DWORD attributes = GetFileAttributesA(probe.empty() ? "." : probe.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderState::NotAFolder;
            // The read-only attribute of a folder does not stop files being
            // made in it, and rights or a read-only volume show in no
            // attribute: a hidden file that goes when it is closed tells.
            if (!AcceptsFiles(probe)) return FolderState::ReadOnly;
            return exists ? FolderState::Writable : FolderState::Creatable;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return FolderState::NotAFolder;
        exists = false;
        while (!probe.empty() && (probe.back() == '\\' || probe.back() == '/')) probe.pop_back();
        const std::size_t cut = probe.find_last_of("\\/");
        if (cut == std::string::npos || (cut > 0 && probe[cut - 1] == ':')) {
            // The drive's root stays, with its separator.
            if (cut == std::string::npos) {
                probe.clear();
            } else {
                probe.erase(cut + 1);
                if (GetFileAttributesA(probe.c_str()) == INVALID_FILE_ATTRIBUTES) return FolderState::NotAFolder;
            }
        } else {
            probe.erase(cut);
        }
    }
}

std::string ShiftJisToUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int wide = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0) return std::string(text);
    std::wstring buffer(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), buffer.data(), wide);
    const int narrow = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, out.data(), narrow, nullptr, nullptr);
    return out;
}

// The fixed and temporary buffers are pages of their own from VirtualAlloc:
// aligned to a page (a read into a buffer a few bytes past a page start
// copies markedly slower on some processors) and zero-filled lazily. The
// movable ones come from GlobalAlloc, locked for the whole run, since the
// display functions take them; GlobalHandle finds the handle again from the
// locked address. A block that VirtualAlloc made starts its region, which no
// GlobalAlloc block does (the heap keeps its own header ahead of each).
void* AllocateZeroed(std::size_t size, Memory kind) {
    if (kind != Memory::Movable) return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    return handle == nullptr ? nullptr : GlobalLock(handle);
}

void* Allocate(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void Release(void* memory) {
    if (memory == nullptr) return;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(memory, &region, sizeof region) == sizeof region && region.AllocationBase == memory) {
        VirtualFree(memory, 0, MEM_RELEASE);
        return;
    }
    const HGLOBAL handle = GlobalHandle(memory);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace qar::platform
