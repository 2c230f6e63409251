#include <windows.h>

#include <string>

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

}  // namespace

FileHandle OpenForReading(const char* path) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(handle);
}

FileHandle CreateForWriting(const char* path) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(handle);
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

std::int64_t SizeOf(FileHandle file) {
    const DWORD size = GetFileSize(AsHandle(file), nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    return size;
}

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

// The fixed buffers come from GlobalAlloc, locked for the whole run;
// GlobalHandle finds the handle again from the locked address, for fixed and
// movable memory alike.
void* AllocateZeroed(std::size_t size, Memory kind) {
    const UINT flags = (kind == Memory::Movable ? GMEM_MOVEABLE : GMEM_FIXED) | GMEM_ZEROINIT;
    const HGLOBAL handle = GlobalAlloc(flags, size);
    return handle == nullptr ? nullptr : GlobalLock(handle);
}

// Without GMEM_ZEROINIT: for temporary buffers written in full before use.
void* Allocate(std::size_t size) {
    const HGLOBAL handle = GlobalAlloc(GMEM_FIXED, size);
    return handle == nullptr ? nullptr : GlobalLock(handle);
}

void Release(void* memory) {
    if (memory == nullptr) return;
    const HGLOBAL handle = GlobalHandle(memory);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace qar::platform
