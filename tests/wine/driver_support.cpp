/*
 * Starts the tool in a folder of its own, drives it from outside by window messages and through a
 * probe loaded into it, and prints the outcome of checks. ToolSession::Start copies the
 * executable; StartOnce then goes through a fixed order of process, main window, idle input,
 * channel, message round trip and probe. Ask carries menu reads and drops over the shared channel,
 * with one event each way. When a start step, a probe request or a window move runs out of time,
 * GiveUp ends the process and marks the session, so that later requests return at once.
 */
#include "tests/wine/driver_support.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qar::wine {

namespace {

namespace fs = std::filesystem;

// The driver's paths are in the ANSI code page, as Wine hands them over and
// as the -A functions take them; std::filesystem reads a narrow path in
// another code page, so a folder with Japanese characters would be made
// under another name. A wide path keeps it.
fs::path AnsiPath(const std::string& path) {
    // The first call only measures. With an explicit byte count no terminator is counted, so the
    // wide string is exactly as long as the path.
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return fs::path(wide);
}

// The window class that Windows gives to its standard dialogs, message boxes included.
constexpr char kDialogClass[] = "#32770";
constexpr char kMainWindowClass[] = "MyApp";
constexpr char kToolName[] = "qarconv-gui.exe";
constexpr int kStartMilliseconds = 20'000;
// How long the probe may take to load, and to answer a request.
constexpr int kProbeMilliseconds = 5'000;
// How long a message sent to the tool may take.
constexpr int kSendMilliseconds = 5'000;
// Ten attempts with 200 ms after each make two seconds of settling at most, besides the time the
// messages take.
constexpr int kChooserAttempts = 10;
constexpr int kChooserSettleMilliseconds = 200;
constexpr int kTextCapacity = 1024;
constexpr int kShiftJisCodePage = 932;

// Counts failed Check objects and the steps given up as failures. It is a plain int: the steps
// that run on a Bounded thread here do not touch it, and new ones must not either.
int failedChecks = 0;

std::string Utf8(const std::wstring& wide) {
    // The conversion treats a length of 0 as an error, so empty text is answered here.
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

// Returning FALSE ends the enumeration at the first match. A window that exists but is not yet
// visible does not count.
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

// Goes through every top-level window, since a process can have several dialogs open at once.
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

// EnumChildWindows also visits children of children, where an id can occur again, so the class has
// to match as well.
BOOL CALLBACK FindChild(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<ChildSearch*>(parameter);
    if (GetDlgCtrlID(window) == search.id && ClassOf(window) == search.className) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

Check::Check(std::string name) : name_(std::move(name)) {}

// The result is printed when the object goes out of scope, so the scope is the check. Three failed
// expectations in one Check print three reasons but add only 1 to the count.
Check::~Check() {
    if (failures_.empty()) {
        std::printf("ok - %s\n", name_.c_str());
    } else {
        ++failedChecks;
        std::printf("not ok - %s\n", name_.c_str());
        for (const std::string& why : failures_) std::printf("    %s\n", why.c_str());
    }
    // Flushed at once, so that the lines printed so far are kept if the driver itself is ended.
    std::fflush(stdout);
}

// A failure is noted but does not stop the check; the condition comes back so that the caller can
// leave when later steps depend on it.
bool Check::Expect(bool condition, const std::string& why) {
    if (!condition) failures_.push_back(why);
    return condition;
}

int FailedChecks() {
    return failedChecks;
}

// The condition is tried before the clock is read, so it runs at least once, even with a limit of
// 0, and again after the last sleep. The call can therefore outlast the limit by one poll and by
// the time the condition takes.
bool WaitFor(const std::function<bool()>& done, int milliseconds, int poll) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(static_cast<DWORD>(poll));
    }
}

// For a window of another process Windows gives the caption it keeps itself and sends no message,
// so a tool that hangs does not block this call. Text beyond 1023 characters is cut.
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

// Goes by way of UTF-16, as Windows has no direct conversion between two code pages.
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

// The handles are a snapshot; a dialog may close before the caller uses its handle.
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

// Posted rather than sent: a click that opens a modal dialog would keep a sent message from
// returning until that dialog closed.
void Press(HWND button) {
    PostMessageA(button, BM_CLICK, 0, 0);
}

// Windows carries the text of WM_SETTEXT across processes itself, so a pointer into the driver
// will do here, unlike the tree item in SelectInChooser. Success needs both an answer in time and
// TRUE from the control.
bool SetText(HWND control, const std::string& text) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                               SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendMilliseconds, &answer) != 0 &&
           answer == TRUE;
}

namespace {

struct BoundedStep {
    std::function<void()> step;
    HANDLE done;
};

DWORD WINAPI RunBoundedStep(LPVOID parameter) {
    // The thread owns one reference; the waiter, which may leave first, the other.
    auto* held = static_cast<std::shared_ptr<BoundedStep>*>(parameter);
    // Copied before the holder is deleted, so the state lives through the step and SetEvent even
    // when the waiter has already left.
    const std::shared_ptr<BoundedStep> state = *held;
    delete held;
    state->step();
    SetEvent(state->done);
    return 0;
}

}  // namespace

// Runs the step on a thread of its own and waits for it. False means that it may still be running,
// or that the event or the thread could not be made and it never ran. A step must therefore own
// all it uses, by value or by shared pointer, and not refer to the caller's locals.
bool Bounded(std::function<void()> step, int milliseconds) {
    const HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) return false;
    auto state = std::make_shared<BoundedStep>(BoundedStep{std::move(step), done});
    auto* held = new std::shared_ptr<BoundedStep>(state);
    const HANDLE thread = CreateThread(nullptr, 0, RunBoundedStep, held, 0, nullptr);
    // No thread will take over the holder or set the event, so both are released here.
    if (thread == nullptr) {
        delete held;
        CloseHandle(done);
        return false;
    }
    // This gives up only the handle; the thread runs on, and the wait is for the event.
    CloseHandle(thread);
    const bool ended = WaitForSingleObject(done, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    // A step left running still sets the event.
    if (ended) CloseHandle(done);
    return ended;
}

namespace {

bool LoadProbe(HANDLE process, const std::string& probe) {
    // The probe is loaded into the tool with LoadLibraryA, which lies at the
    // same address in every process (kernel32's), on a thread made there; on
    // loading it starts its own thread that serves the channel.
    const auto loadLibrary =
        reinterpret_cast<std::uintptr_t>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA"));
    if (loadLibrary == 0) return false;
    // LoadLibraryA runs inside the tool and reads its argument there, so the path is copied into
    // the tool's memory, with one byte more for the terminator.
    void* remotePath = VirtualAllocEx(process, nullptr, probe.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remotePath == nullptr) return false;
    WriteProcessMemory(process, remotePath, probe.c_str(), probe.size() + 1, nullptr);
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(loadLibrary),
                                             remotePath, 0, nullptr);
    if (thread == nullptr) return false;
    const bool ended = WaitForSingleObject(thread, kProbeMilliseconds) == WAIT_OBJECT_0;
    // The exit code is the low 32 bits of what LoadLibraryA returned: enough to tell failure from
    // success, but not to be used as a module handle. A thread still running gives 259, which is
    // not zero either, so the result depends on ended too.
    DWORD module = 0;
    GetExitCodeThread(thread, &module);
    CloseHandle(thread);
    // The path is left to the tool when the load did not end; it is a few bytes.
    if (ended) VirtualFreeEx(process, remotePath, 0, MEM_RELEASE);
    return ended && module != 0;
}

}  // namespace

ToolSession::~ToolSession() {
    Close();
}

// Does nothing without a process and resets every member it released, so it can be called twice
// and the same object can start again, as Start does between its attempts.
void ToolSession::Close() {
    if (process_.hProcess == nullptr) return;
    if (!givenUp_ && WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
        // A run that a failed check left behind: close it as a person would,
        // and only if it does not go, end the process this session started.
        PostMessageA(main_, WM_COMMAND, 202, 0);
        if (WaitForSingleObject(process_.hProcess, kStartMilliseconds) != WAIT_OBJECT_0) {
            std::printf("# the tool did not exit; ending process %lu\n", processId_);
            EndProcess();
        }
    }
    if (channel_ != nullptr) UnmapViewOfFile(channel_);
    // OpenChannel may have failed after making only some of these.
    for (HANDLE handle : {channelBlock_, request_, answer_}) {
        if (handle != nullptr) CloseHandle(handle);
    }
    // A step given up on may still use the process's handles.
    if (!givenUp_) {
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    process_ = PROCESS_INFORMATION{};
    main_ = nullptr;
    processId_ = 0;
    channelBlock_ = request_ = answer_ = nullptr;
    channel_ = nullptr;
    givenUp_ = false;
}

// TerminateProcess returns before the process is gone, hence the wait.
void ToolSession::EndProcess() const {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, kStartMilliseconds);
}

// A step under test counts as a failed check; a start step is only noted, because Start may try
// again. The session is named by the last part of its folder, so C:\run\menu prints as menu;
// without a backslash npos + 1 is 0 and the whole name is printed.
void ToolSession::GiveUp(const std::string& step, int milliseconds, bool failure) const {
    const std::string session = folder_.substr(folder_.find_last_of('\\') + 1);
    if (failure) {
        ++failedChecks;
        std::printf("not ok - the session in %s: %s did not end within %d ms; the tool is ended\n", session.c_str(),
                    step.c_str(), milliseconds);
    } else {
        std::printf("# the session in %s: %s did not end within %d ms; the tool is ended and started again\n",
                    session.c_str(), step.c_str(), milliseconds);
    }
    std::fflush(stdout);
    givenUp_ = true;
    EndProcess();
}

// Whatever the folder held before is deleted, so each session begins with nothing but the copied
// tool. The folder is also the tool's working directory, so folder_ has to be set before
// StartOnce.
bool ToolSession::Start(const std::string& executable, const std::string& folder, const std::string& probe) {
    RemoveTree(folder);
    if (!MakeFolder(folder)) return false;
    folder_ = folder;
    const std::string copy = folder + "\\" + kToolName;
    if (!CopyFileA(executable.c_str(), copy.c_str(), FALSE)) {
        std::printf("# cannot copy %s to %s\n", executable.c_str(), copy.c_str());
        return false;
    }
    // A start can be caught by Wine's own races, which leave the new process
    // stuck before it ever waits for input; such a start is made once more.
    Started started = StartOnce(copy, probe);
    // Only a timeout is tried again, not a plain No. Close comes first, because StartOnce fills
    // the same members anew.
    if (started == Started::TimedOut) {
        Close();
        started = StartOnce(copy, probe);
        if (started == Started::TimedOut) std::printf("# the second start of %s timed out too\n", copy.c_str());
    }
    return started == Started::Yes;
}

ToolSession::Started ToolSession::StartOnce(const std::string& copy, const std::string& probe) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The quotes keep a path with spaces together as the program's first argument.
    std::string commandLine = "\"" + copy + "\"";
    if (!CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(),
                        &startup, &process_)) {
        std::printf("# cannot start %s (error %lu)\n", copy.c_str(), GetLastError());
        return Started::No;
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
    // A process that has ended is a plain No, while one still running without a window is a
    // timeout, which leads to the second start.
    if (main_ == nullptr) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) {
            std::printf("# %s ended before its main window appeared\n", copy.c_str());
            return Started::No;
        }
        GiveUp("waiting for the main window", kStartMilliseconds, false);
        return Started::TimedOut;
    }
    // The probe is loaded only once the tool waits for input: Wine runs the
    // load on one of the tool's threads, and one caught in the middle of its
    // work (the window's first paint) can be left waiting on itself.
    if (WaitForInputIdle(process_.hProcess, kStartMilliseconds) != 0) {
        GiveUp("waiting for the tool to wait for input", kStartMilliseconds, false);
        return Started::TimedOut;
    }
    // Made before the probe is loaded, since loading starts the thread that serves the channel.
    if (!OpenChannel()) {
        std::printf("# cannot make the probe's channel for %s\n", copy.c_str());
        return Started::No;
    }
    // A round trip through the window's thread, which is then back in its wait.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendMilliseconds, &answer) == 0) {
        GiveUp("a message to the new main window", kSendMilliseconds, false);
        return Started::TimedOut;
    }
    // Everything that the load does inside Wine is bounded as one step; the
    // step owns what it uses, as it may outlive this session.
    const auto loaded = std::make_shared<std::atomic<bool>>(false);
    const HANDLE process = process_.hProcess;
    // LoadProbe waits up to 5 seconds for its remote thread by itself; the 10 seconds here also
    // cover its other calls, which have no limit of their own.
    if (!Bounded([process, probe, loaded] { loaded->store(LoadProbe(process, probe)); }, 2 * kProbeMilliseconds)) {
        GiveUp("loading the probe", 2 * kProbeMilliseconds, false);
        return Started::TimedOut;
    }
    // A finished load is not enough: toolAddress must be filled in too, as SelectInChooser works
    // out addresses in the tool from it.
    if (!loaded->load() || channel_->toolAddress == 0) {
        std::printf("# the menu probe %s did not load into the tool\n", probe.c_str());
        return Started::No;
    }
    return Started::Yes;
}

bool ToolSession::OpenChannel() {
    const ProbeNames names = ProbeNamesFor(processId_);
    // INVALID_HANDLE_VALUE asks for shared memory without a file behind it. The names are made
    // from the process id, so the process has to be started first.
    channelBlock_ =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ProbeChannel), names.block);
    // Both events reset themselves: one signal releases one wait, so an answer already taken
    // cannot pass for the next one.
    request_ = CreateEventA(nullptr, FALSE, FALSE, names.request);
    answer_ = CreateEventA(nullptr, FALSE, FALSE, names.answer);
    // What was made before a failure stays in the members, and Close releases it.
    if (channelBlock_ == nullptr || request_ == nullptr || answer_ == nullptr) return false;
    channel_ =
        static_cast<ProbeChannel*>(MapViewOfFile(channelBlock_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeChannel)));
    if (channel_ == nullptr) return false;
    *channel_ = ProbeChannel{};
    return true;
}

// The caller puts its parameters into the channel first. The request and a result of 1 are written
// before the event is set, because the probe may read them at once, and a result it leaves alone
// then counts as failure. No answer in time is a failed check and ends the tool.
bool ToolSession::Ask(ProbeRequest request) const {
    if (channel_ == nullptr || givenUp_) return false;
    channel_->request = request;
    channel_->result = 1;
    SetEvent(request_);
    if (WaitForSingleObject(answer_, kProbeMilliseconds) != WAIT_OBJECT_0) {
        GiveUp(request == ProbeRequest::Drop ? "a drop through the probe" : "reading the menu through the probe",
               kProbeMilliseconds, true);
        return false;
    }
    return channel_->result == 0;
}

bool ToolSession::Exit() {
    Command(202);
    return WaitForEnd(kStartMilliseconds) == 0;
}

// Gives -1 both for a session given up and for a process still running when the time is over; only
// otherwise is it the exit code.
int ToolSession::WaitForEnd(int milliseconds) {
    if (givenUp_) return -1;
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

// Posted, so it returns before the tool has acted; the caller has to wait for the effect.
void ToolSession::Command(int id) const {
    PostMessageA(main_, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

bool ToolSession::Drop(const std::string& path) const {
    // The terminator needs a byte as well, so a path exactly as long as the array is refused
    // rather than cut.
    if (channel_ == nullptr || path.size() >= sizeof channel_->drop.path) return false;
    channel_->drop.window = main_;
    std::memcpy(channel_->drop.path, path.c_str(), path.size() + 1);
    return Ask(ProbeRequest::Drop);
}

bool ToolSession::MoveTo(int x, int y) const {
    if (givenUp_) return false;
    // Wine moves a window of another thread by a message sent to that thread.
    const HWND window = main_;
    if (Bounded([window, x, y] { SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
                kSendMilliseconds)) {
        return true;
    }
    GiveUp("moving the main window", kSendMilliseconds, true);
    return false;
}

bool ToolSession::SelectInChooser(HWND chooser, const std::string& folder) const {
    // The text and the tree item record live in the channel's scratch, which
    // the tool sees at its own address, where the chooser reads and fills them.
    struct Remote {
        TVITEMA item;
        char text[MAX_PATH];
        char path[MAX_PATH];
    };
    static_assert(sizeof(Remote) <= sizeof(ProbeChannel::scratch));
    if (channel_ == nullptr || folder.size() >= MAX_PATH) return false;
    // local and remote are the same bytes at two addresses. If the tool has the channel at
    // 0x500000 and scratch lies 0x100 into it, remote is 0x500100. The driver reads and writes
    // through local only; remote is just passed on in messages.
    auto* local = reinterpret_cast<Remote*>(channel_->scratch);
    const auto remoteAddress = static_cast<std::uintptr_t>(channel_->toolAddress) + offsetof(ProbeChannel, scratch);
    auto* remote = reinterpret_cast<Remote*>(remoteAddress);
    *local = Remote{};
    std::memcpy(local->path, folder.c_str(), folder.size() + 1);
    // The tree shows only the folder's own name, so C:\out\voice is compared as voice.
    const std::string wanted = folder.substr(folder.find_last_of('\\') + 1);
    const HWND tree = FindWindowExA(chooser, nullptr, "SysTreeView32", nullptr);
    bool selected = false;
    // The chooser may still be selecting the folder it opened on: the
    // selection is made until the tree shows it.
    for (int attempt = 0; attempt < kChooserAttempts && !selected; ++attempt) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(chooser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote->path),
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendMilliseconds, &answer);
        Sleep(kChooserSettleMilliseconds);
        DWORD_PTR caret = 0;
        SendMessageTimeoutA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendMilliseconds,
                            &caret);
        // Still 0 when nothing is selected, no tree was found or the message got no answer: the
        // next attempt sends the selection again.
        if (caret == 0) continue;
        local->item = TVITEMA{};
        local->item.mask = TVIF_TEXT;
        local->item.hItem = reinterpret_cast<HTREEITEM>(caret);
        local->item.pszText = remote->text;
        local->item.cchTextMax = MAX_PATH;
        // Emptied so that a message without an answer does not leave the previous attempt's text
        // to be compared.
        local->text[0] = '\0';
        SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&remote->item),
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendMilliseconds, &answer);
        char shown[MAX_PATH] = {};
        // One byte less than the array is copied, so the last one stays zero and ends the text.
        std::memcpy(shown, local->text, sizeof shown - 1);
        selected = lstrcmpiA(shown, wanted.c_str()) == 0;
        if (!selected) std::printf("# the folder chooser shows %s, not %s\n", shown, wanted.c_str());
    }
    return selected;
}

std::vector<MenuEntry> ToolSession::Menu() const {
    std::vector<MenuEntry> entries;
    if (channel_ == nullptr) return entries;
    channel_->menu.window = main_;
    channel_->menu.count = 0;
    if (!Ask(ProbeRequest::ReadMenu)) return entries;
    const ProbeBlock& block = channel_->menu;
    // The count is written by the other process; the limit keeps the index inside the array.
    for (int i = 0; i < std::min(block.count, kProbeCapacity); ++i) {
        const ProbeItem& item = block.items[i];
        // MFS_GRAYED consists of two bits, so the whole mask is compared; the one bit of
        // MFS_CHECKED needs only a test against zero.
        entries.push_back(MenuEntry{item.depth, item.id, (item.type & MFT_SEPARATOR) != 0,
                                    (item.state & MFS_GRAYED) == MFS_GRAYED, (item.state & MFS_CHECKED) != 0, item.text,
                                    (item.type & (MFT_MENUBARBREAK | MFT_MENUBREAK)) != 0, item.rect});
    }
    return entries;
}

// An empty caption accepts any visible dialog of the tool. The result is nullptr when the time
// runs out.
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

// The picture is taken from the screen, not from the window, so whatever covers the window appears
// in it.
bool Screenshot(HWND window, const std::string& path) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return false;
    const std::vector<std::uint8_t> bytes = ScreenBmp(frame);
    return !bytes.empty() && WriteBytes(path, bytes);
}

std::vector<std::uint8_t> ScreenBmp(const RECT& frame) {
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) return {};

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as BMP files keep their rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // BMP rows are filled up to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 4 needs exactly 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    header.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<std::size_t>(height));

    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    // GDI may hold drawing calls back; the flush makes sure that the copied pixels are in bits
    // before they are read directly.
    GdiFlush();

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // 14 + 40 = 54: at 24 bits a pixel there is no palette between the headers and the rows.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::vector<std::uint8_t> bytes(file.bfSize);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &header, sizeof header);
    std::memcpy(bytes.data() + file.bfOffBits, bits, header.biSizeImage);

    // A bitmap cannot be deleted while it is selected, so the previous one goes back first. The
    // pixels were copied before this, because deleting the bitmap frees bits.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bytes;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    // The error is not looked at: without the folder the stream does not open, and the function
    // returns false.
    fs::create_directories(AnsiPath(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::int64_t SizeOfFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The size comes in two 32-bit halves: a high half of 1 and a low half of 5 make
    // 4,294,967,301.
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
    // The order of a directory search depends on the file system, so the names are sorted to
    // compare alike everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(AnsiPath(path), error);
    // create_directories returns false for a folder that is already there, so the answer comes
    // from looking at the path afterwards.
    return fs::is_directory(AnsiPath(path), error);
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    fs::remove_all(AnsiPath(path), error);
}

}  // namespace qar::wine
