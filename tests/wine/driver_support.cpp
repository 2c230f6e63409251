#include "tests/wine/driver_support.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/wine/menu_probe.h"

namespace qar::wine {

namespace {

namespace fs = std::filesystem;

// The driver's paths are in the ANSI code page, as Wine hands them over and
// as the -A functions take them; std::filesystem reads a narrow path in
// another code page, so a folder with Japanese characters would be made
// under another name. A wide path keeps it.
fs::path AnsiPath(const std::string& path) {
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return fs::path(wide);
}

constexpr char kDialogClass[] = "#32770";
constexpr char kMainWindowClass[] = "MyApp";
constexpr char kToolName[] = "qarconv-gui.exe";
constexpr int kStartMilliseconds = 20'000;
constexpr int kProbeMilliseconds = 5'000;
constexpr int kChooserAttempts = 10;
constexpr int kChooserSettleMilliseconds = 200;
constexpr int kTextCapacity = 1024;
constexpr int kShiftJisCodePage = 932;

int failedChecks = 0;

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

struct FindMain {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<FindMain*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && ClassOf(window) == kMainWindowClass && IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

struct DialogSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window) && ClassOf(window) == kDialogClass) {
        search.found.push_back(window);
    }
    return TRUE;
}

struct ChildSearch {
    int id;
    const char* className;
    HWND found;
};

BOOL CALLBACK FindChild(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<ChildSearch*>(parameter);
    if (GetDlgCtrlID(window) == search.id && ClassOf(window) == search.className) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Runs `routine` at `address` in `process` with `argument` and waits for it.
bool RunRemote(HANDLE process, std::uintptr_t address, void* argument, DWORD& result) {
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(address),
                                             argument, 0, nullptr);
    if (thread == nullptr) return false;
    const bool ended = WaitForSingleObject(thread, kProbeMilliseconds) == WAIT_OBJECT_0;
    GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    return ended;
}

}  // namespace

Check::Check(std::string name) : name_(std::move(name)) {}

Check::~Check() {
    if (failures_.empty()) {
        std::printf("ok - %s\n", name_.c_str());
    } else {
        ++failedChecks;
        std::printf("not ok - %s\n", name_.c_str());
        for (const std::string& why : failures_) std::printf("    %s\n", why.c_str());
    }
    std::fflush(stdout);
}

bool Check::Expect(bool condition, const std::string& why) {
    if (!condition) failures_.push_back(why);
    return condition;
}

int FailedChecks() {
    return failedChecks;
}

bool WaitFor(const std::function<bool()>& done, int milliseconds, int poll) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(static_cast<DWORD>(poll));
    }
}

std::string TextOf(HWND window) {
    char text[kTextCapacity] = {};
    GetWindowTextA(window, text, kTextCapacity);
    return text;
}

std::wstring WideTextOf(HWND window) {
    wchar_t text[kTextCapacity] = {};
    GetWindowTextW(window, text, kTextCapacity);
    return text;
}

std::string ClassOf(HWND window) {
    char name[kTextCapacity] = {};
    GetClassNameA(window, name, kTextCapacity);
    return name;
}

std::string Readable(const std::string& shiftJis) {
    if (shiftJis.empty()) return {};
    const int size =
        MultiByteToWideChar(kShiftJisCodePage, 0, shiftJis.data(), static_cast<int>(shiftJis.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(kShiftJisCodePage, 0, shiftJis.data(), static_cast<int>(shiftJis.size()), wide.data(), size);
    return Utf8(wide);
}

std::string Readable(const std::wstring& wide) {
    return Utf8(wide);
}

std::vector<HWND> DialogsOf(DWORD processId) {
    DialogSearch search{processId, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ChildById(HWND parent, int id, const char* className) {
    ChildSearch search{id, className, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Press(HWND button) {
    PostMessageA(button, BM_CLICK, 0, 0);
}

ToolSession::~ToolSession() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
        // A run that a failed check left behind: close it as a person would,
        // and only if it does not go, end the process this session started.
        PostMessageA(main_, WM_COMMAND, 202, 0);
        if (WaitForSingleObject(process_.hProcess, kStartMilliseconds) != WAIT_OBJECT_0) {
            std::printf("# the tool did not exit; ending process %lu\n", processId_);
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, kStartMilliseconds);
        }
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool ToolSession::Start(const std::string& executable, const std::string& folder, const std::string& probe) {
    RemoveTree(folder);
    if (!MakeFolder(folder)) return false;
    folder_ = folder;
    const std::string copy = folder + "\\" + kToolName;
    if (!CopyFileA(executable.c_str(), copy.c_str(), FALSE)) {
        std::printf("# cannot copy %s to %s\n", executable.c_str(), copy.c_str());
        return false;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + copy + "\"";
    if (!CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process_)) {
        std::printf("# cannot start %s (error %lu)\n", copy.c_str(), GetLastError());
        return false;
    }
    processId_ = process_.dwProcessId;
    FindMain search{processId_, nullptr};
    WaitFor(
        [&] {
            search.found = nullptr;
            EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        kStartMilliseconds);
    main_ = search.found;
    if (main_ == nullptr) {
        std::printf("# no main window of %s\n", copy.c_str());
        return false;
    }
    if (!LoadProbe(probe)) {
        std::printf("# the menu probe %s did not load into the tool\n", probe.c_str());
        return false;
    }
    return true;
}

bool ToolSession::LoadProbe(const std::string& probe) {
    // The probe is loaded into the tool with LoadLibraryA (kernel32 lies at
    // the same address in every process), and its entry is found there at the
    // same offset from the module's start as in this process.
    const HMODULE local = LoadLibraryA(probe.c_str());
    if (local == nullptr) return false;
    const auto entry = reinterpret_cast<std::uintptr_t>(GetProcAddress(local, kProbeEntryName));
    const auto drop = reinterpret_cast<std::uintptr_t>(GetProcAddress(local, kDropEntryName));
    const auto loadLibrary =
        reinterpret_cast<std::uintptr_t>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA"));
    if (entry == 0 || drop == 0 || loadLibrary == 0) return false;

    void* remotePath =
        VirtualAllocEx(process_.hProcess, nullptr, probe.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remotePath == nullptr) return false;
    WriteProcessMemory(process_.hProcess, remotePath, probe.c_str(), probe.size() + 1, nullptr);
    DWORD remoteModule = 0;
    const bool loaded = RunRemote(process_.hProcess, loadLibrary, remotePath, remoteModule) && remoteModule != 0;
    VirtualFreeEx(process_.hProcess, remotePath, 0, MEM_RELEASE);
    if (!loaded) return false;
    remoteReadMenu_ = remoteModule + (entry - reinterpret_cast<std::uintptr_t>(local));
    remoteDropFile_ = remoteModule + (drop - reinterpret_cast<std::uintptr_t>(local));
    return true;
}

bool ToolSession::Exit() {
    Command(202);
    return WaitForEnd(kStartMilliseconds) == 0;
}

int ToolSession::WaitForEnd(int milliseconds) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

void ToolSession::Command(int id) const {
    PostMessageA(main_, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

bool ToolSession::Drop(const std::string& path) const {
    DropBlock block{};
    if (remoteDropFile_ == 0 || path.size() >= sizeof block.path) return false;
    block.window = main_;
    std::memcpy(block.path, path.c_str(), path.size() + 1);
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof block, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) return false;
    WriteProcessMemory(process_.hProcess, remote, &block, sizeof block, nullptr);
    DWORD result = 1;
    const bool posted = RunRemote(process_.hProcess, remoteDropFile_, remote, result) && result == 0;
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return posted;
}

bool ToolSession::SelectInChooser(HWND chooser, const std::string& folder) const {
    // The text and the tree item record live in the tool's memory, where the
    // chooser reads and fills them.
    struct Remote {
        TVITEMA item;
        char text[MAX_PATH];
        char path[MAX_PATH];
    };
    if (folder.size() >= MAX_PATH) return false;
    auto* remote = static_cast<Remote*>(
        VirtualAllocEx(process_.hProcess, nullptr, sizeof(Remote), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote == nullptr) return false;
    WriteProcessMemory(process_.hProcess, remote->path, folder.c_str(), folder.size() + 1, nullptr);
    const std::string wanted = folder.substr(folder.find_last_of('\\') + 1);
    const HWND tree = FindWindowExA(chooser, nullptr, "SysTreeView32", nullptr);
    bool selected = false;
    // The chooser may still be selecting the folder it opened on: the
    // selection is made until the tree shows it.
    for (int attempt = 0; attempt < kChooserAttempts && !selected; ++attempt) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(chooser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote->path), SMTO_BLOCK,
                            kProbeMilliseconds, &answer);
        Sleep(kChooserSettleMilliseconds);
        DWORD_PTR caret = 0;
        SendMessageTimeoutA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_BLOCK, kProbeMilliseconds, &caret);
        if (caret == 0) continue;
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = reinterpret_cast<HTREEITEM>(caret);
        item.pszText = remote->text;
        item.cchTextMax = MAX_PATH;
        WriteProcessMemory(process_.hProcess, &remote->item, &item, sizeof item, nullptr);
        SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&remote->item), SMTO_BLOCK,
                            kProbeMilliseconds, &answer);
        char shown[MAX_PATH] = {};
        ReadProcessMemory(process_.hProcess, remote->text, shown, sizeof shown - 1, nullptr);
        selected = lstrcmpiA(shown, wanted.c_str()) == 0;
        if (!selected) std::printf("# the folder chooser shows %s, not %s\n", shown, wanted.c_str());
    }
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return selected;
}

std::vector<MenuEntry> ToolSession::Menu() const {
    std::vector<MenuEntry> entries;
    if (remoteReadMenu_ == 0) return entries;
    void* remote =
        VirtualAllocEx(process_.hProcess, nullptr, sizeof(ProbeBlock), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) return entries;
    ProbeBlock block{};
    block.window = main_;
    WriteProcessMemory(process_.hProcess, remote, &block, sizeof block, nullptr);
    DWORD result = 1;
    if (RunRemote(process_.hProcess, remoteReadMenu_, remote, result) && result == 0 &&
        ReadProcessMemory(process_.hProcess, remote, &block, sizeof block, nullptr)) {
        for (int i = 0; i < std::min(block.count, kProbeCapacity); ++i) {
            const ProbeItem& item = block.items[i];
            entries.push_back(MenuEntry{item.depth, item.id, (item.type & MFT_SEPARATOR) != 0,
                                        (item.state & MFS_GRAYED) == MFS_GRAYED, (item.state & MFS_CHECKED) != 0,
                                        item.text});
        }
    }
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return entries;
}

HWND ToolSession::WaitForDialog(const std::wstring& caption, int milliseconds) const {
    HWND found = nullptr;
    WaitFor(
        [&] {
            for (HWND dialog : Dialogs()) {
                if (caption.empty() || WideTextOf(dialog) == caption) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        milliseconds);
    return found;
}

bool Screenshot(HWND window, const std::string& path) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) return false;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as BMP files keep their rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    header.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<std::size_t>(height));

    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    GdiFlush();

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::vector<std::uint8_t> bytes(file.bfSize);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &header, sizeof header);
    std::memcpy(bytes.data() + file.bfOffBits, bits, header.biSizeImage);

    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return WriteBytes(path, bytes);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    fs::create_directories(AnsiPath(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::int64_t SizeOfFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(AnsiPath(path), error);
    return fs::is_directory(AnsiPath(path), error);
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    fs::remove_all(AnsiPath(path), error);
}

}  // namespace qar::wine
