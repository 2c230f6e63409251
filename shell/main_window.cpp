// The tool's entry on Windows: the window class, the main window with its
// menu and preview, the menu states, the Open command and two of the engine's
// hooks (RefreshPreview and ShowWarning).
#include "shell/shell.h"
// The common dialogs and file dropping need windows.h first.
#include <commdlg.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/disc_image.h"
#include "engine/file_access.h"
#include "engine/game_folder.h"
#include "engine/messages.h"
#include "engine/volume.h"
#include "resource_ids.h"

namespace qar::shell {
namespace {

constexpr char kClassName[] = "MyApp";
constexpr char kIconName[] = "MyApp";
constexpr char kMenuName[] = "MyApp";
constexpr char kAboutBoxName[] = "ABOUTBOX";
// "PS2版QAR'98Converter"
constexpr char kWindowTitle[] =
    "PS2\x94\xc5"
    "QAR'98Converter";
// "THE BRAVADEL '98のデータファイル" and its one pattern, then
// "ディスクイメージ (*.iso)" and its pattern, each zero-terminated; the
// literal's own terminator is the closing zero of the list. Whatever file is
// chosen, OpenGameFolder tells an image by its signature, not by its name.
constexpr char kOpenFilter[] =
    "THE BRAVADEL '98\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x74\x83\x40\x83\x43\x83\x8b\0"
    "DVKT_418.06\0"
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x83\x43\x83\x81\x81\x5b\x83\x57 (*.iso)\0"
    "*.iso\0";

// Once a game is open the title names it: "PS2版QAR'98Converter - NAME".
constexpr char kTitleWithGameFormat[] = "%s - %s";

// The closing line: "N 個のファイルを書き出しました (警告 W 件): FOLDER", after
// "処理中断: " for a job that was stopped. It lies over the preview's last
// rows, the folder last, so that a long one loses its middle first.
constexpr char kClosingFormat[] =
    "%s%u \x8c\xc2\x82\xcc\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8fo\x82\xb5\x82\xdc\x82\xb5\x82\xbd "
    "(\x8cx\x8d\x90 %u \x8c\x8f): %s";
constexpr char kCancelledPrefix[] = "\x8f\x88\x97\x9d\x92\x86\x92\x66: ";
constexpr int kClosingLineHeight = 18;
constexpr DWORD kClosingLineStyle = WS_CHILD | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS | SS_CENTERIMAGE;

constexpr int kSmallIconSize = 16;
// The frame that AdjustWindowRect widens the client rectangle for; the window
// is created with the boxes as well, and loses its maximize box once shown.
constexpr DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU;
// The closing line is a child over the preview, which is drawn around it.
constexpr DWORD kCreateStyle = kFrameStyle | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_MAXIMIZE | WS_CLIPCHILDREN;

// GetVersion: the top bit is set on the Windows 95 family, whose class
// registration takes the small icon from RegisterClassExA from version 4 on.
constexpr DWORD kWin9xFamilyBit = 0x80000000;
constexpr DWORD kMajorVersionMask = 0xFF;
constexpr DWORD kFirstExtendedMajor = 4;

// The 76-byte open-file record of the systems before Windows 2000.
// (OPENFILENAME_SIZE_VERSION_400A: the record up to lpTemplateName.)
constexpr DWORD kOpenFileNameSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName);
static_assert(kOpenFileNameSize == 76);
static_assert(sizeof(WNDCLASSEXA) == 48);

constexpr UINT kMenuEnabled = MF_BYCOMMAND | MF_ENABLED;
constexpr UINT kMenuGrayed = MF_BYCOMMAND | MF_DISABLED | MF_GRAYED;

Shell shellState;

ConversionContext& Context() {
    return *TheShell().Context;
}

void RefreshPreviewHook(void*) {
    SendMessageA(TheShell().MainWindow, kPreviewMessage, 0, 0);
}

void ShowWarningBox(const char* text, const char* caption) {
    MessageBoxA(TheShell().MainWindow, text, caption, MB_OK | MB_ICONWARNING);
}

// The engine's warnings, which the closing line counts; the tool's own
// (a refused output folder, a dropped file) come before any job.
void ShowWarningHook(void*, const char* text, const char* caption) {
    TheShell().WarningsShown.fetch_add(1);
    ShowWarningBox(text, caption);
}

void OutputWrittenHook(void*, const char*, std::uint64_t) {
    TheShell().FilesWritten.fetch_add(1);
}

void CreateClosingLine(HWND window) {
    Shell& shell = TheShell();
    shell.ClosingLine = CreateWindowExA(
        0, "STATIC", "", kClosingLineStyle, 0, kPreviewHeight - kClosingLineHeight, kPreviewWidth, kClosingLineHeight,
        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CLOSING_LINE)), shell.Instance, nullptr);
    SendMessageA(shell.ClosingLine, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

// The last component of `path`, separators at its end left out, into `name`.
void LastComponent(char (&name)[kPathCapacity], const char* path) {
    std::size_t end = std::strlen(path);
    while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/' || path[end - 1] == ':')) --end;
    std::size_t start = end;
    while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/' && path[start - 1] != ':') --start;
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(end - start), path + start);
}

// The title tells the open game: the disc image's file name, or the name of
// the game folder.
void ShowGameInTitle(HWND window) {
    const ConversionContext& context = Context();
    char name[kPathCapacity];
    LastComponent(name, context.Settings.Volume.Kind == VolumeKind::DiscImage ? context.Settings.Volume.ImagePath
                                                                              : context.Settings.GameRoot);
    char title[sizeof kWindowTitle + sizeof name + sizeof " - "];
    std::snprintf(title, sizeof title, kTitleWithGameFormat, kWindowTitle, name);
    SetWindowTextA(window, title);
}

void OpenGame(HWND window, const char* path) {
    if (OpenGameFolder(Context(), path) != 0) return;
    SetMenuState(MenuState::GameFolderReady);
    ShowGameInTitle(window);
}

// A file dropped on the window is opened as Open opens it, and only while
// Open could be chosen; of several, the first.
void OnDropFiles(HWND window, HDROP drop) {
    char path[kPathCapacity] = {};
    const UINT length = DragQueryFileA(drop, 0, path, sizeof path);
    DragFinish(drop);
    if (TheShell().CurrentMenuState.load() != MenuState::NoGameFolder) return;
    if (length == 0 || length >= sizeof path || !MayBeGame(path)) {
        ShowToolWarning(messages::kFileUnreadable, path);
        return;
    }
    OpenGame(window, path);
}

// The fields that both forms of the window class share.
template <typename WindowClass>
void FillClass(WindowClass& windowClass, WNDPROC procedure, HINSTANCE instance) {
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, kIconName);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = kMenuName;
    windowClass.lpszClassName = kClassName;
}

ATOM RegisterMainClass(HINSTANCE instance, WNDPROC procedure) {
    const DWORD version = GetVersion();
    const bool plainRegistration =
        (version & kWin9xFamilyBit) == 0 || (version & kMajorVersionMask) < kFirstExtendedMajor;
    if (plainRegistration) {
        WNDCLASSA windowClass{};
        FillClass(windowClass, procedure, instance);
        return RegisterClassA(&windowClass);
    }
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    FillClass(windowClass, procedure, instance);
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageA(instance, kIconName, IMAGE_ICON, kSmallIconSize, kSmallIconSize, LR_DEFAULTCOLOR));
    return RegisterClassExA(&windowClass);
}

void OnOpen(HWND window) {
    char fileName[kPathCapacity] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = kOpenFileNameSize;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = kOpenFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = sizeof fileName;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&dialog)) return;
    OpenGame(window, fileName);
}

void OnConvert(HWND window, int id) {
    JobCommandOf(id - IDM_FIRST_CONVERT, Context().Job.ConvertCommand);
    StartJob(window);
}

void OnCommand(HWND window, int id) {
    // Commands are taken only in the menu states that enable them, so a
    // command that reaches the window while its entry is grayed changes nothing.
    const MenuState state = TheShell().CurrentMenuState.load();
    if (id == IDM_OPEN) {
        if (state == MenuState::NoGameFolder) OnOpen(window);
    } else if (id == IDM_EXIT) {
        DestroyWindow(window);
    } else if (id >= IDM_FIRST_CONVERT && id <= IDM_LAST_CONVERT) {
        if (state == MenuState::GameFolderReady) OnConvert(window, id);
    } else if (id == IDM_ALL) {
        if (state == MenuState::GameFolderReady) StartJob(window, true);
    } else if (id == IDM_OUTPUT) {
        ChooseBackgroundColour(window);
    } else if (id == IDM_PNG) {
        TogglePngOutput();
    } else if (id == IDM_OUTPUT_FOLDER) {
        ChooseOutputFolder(window);
    } else if (id == IDM_VERSION) {
        DialogBoxParamA(TheShell().Instance, kAboutBoxName, window, AboutBoxProc, 0);
    }
}

void OnDestroy() {
    // The worker must be at rest before the buffers it uses are released
    // after the message loop; it is stopped as Cancel stops it.
    StopWorker();
    ConversionContext& context = Context();
    if (context.Input.InputHandle != platform::kNoFile) CloseInput(context);
    if (context.Output.OutputHandle != platform::kNoFile) CloseOutput(context);
    PostQuitMessage(0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (!TheShell().PreviewCreated) {
                TheShell().PreviewCreated = true;
                CreatePreviewSurface(window);
                CreateClosingLine(window);
            }
            return 0;
        case WM_PAINT: PaintPreview(window); return 0;
        case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return 0;
        case WM_DROPFILES: OnDropFiles(window, reinterpret_cast<HDROP>(wParam)); return 0;
        case kPreviewMessage:
            ShowPreview();
            if (InSendMessage()) ReplyMessage(0);
            return 0;
        case WM_DESTROY: OnDestroy(); return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

Shell& TheShell() {
    return shellState;
}

void SetMenuState(MenuState state) {
    Shell& shell = TheShell();
    shell.CurrentMenuState.store(state);
    EnableMenuItem(shell.MainMenu, IDM_OPEN, state == MenuState::NoGameFolder ? kMenuEnabled : kMenuGrayed);
    const UINT convert = state == MenuState::GameFolderReady ? kMenuEnabled : kMenuGrayed;
    for (int id = IDM_FIRST_CONVERT; id <= IDM_LAST_CONVERT; ++id) EnableMenuItem(shell.MainMenu, id, convert);
    EnableMenuItem(shell.MainMenu, IDM_ALL, convert);
}

void ShowToolWarning(const char* text, const char* caption) {
    ShowWarningBox(text, caption);
}

void HideClosingLine() {
    ShowWindow(TheShell().ClosingLine, SW_HIDE);
}

void TellClosingLine(bool all, bool cancelled) {
    Shell& shell = TheShell();
    const unsigned files = shell.FilesWritten.load();
    if (!all && files == 0) return;
    char line[sizeof kClosingFormat + sizeof kCancelledPrefix + 2 * sizeof "4294967295" + kPathCapacity];
    std::snprintf(line, sizeof line, kClosingFormat, cancelled ? kCancelledPrefix : "", files,
                  shell.WarningsShown.load(), Context().Job.OutputFolder);
    SetWindowTextA(shell.ClosingLine, line);
    ShowWindow(shell.ClosingLine, SW_SHOWNA);
}

int RunShell(HINSTANCE instance, int showCommand) {
    if (RegisterMainClass(instance, MainWindowProc) == 0) return 0;

    static ConversionContext context;
    Shell& shell = TheShell();
    shell.Instance = instance;
    shell.Context = &context;
    context.Image.ImageWidth = kPreviewWidth;
    context.Image.ImageHeight = kPreviewHeight;
    SetBackgroundColour(context, Rgb{0xFF, 0xFF, 0xFF});
    context.Job.ConvertCommand = JobCommand::FirstFighter;
    context.hooks.ReportProgress = ReportProgressHook;
    context.hooks.RefreshPreview = RefreshPreviewHook;
    context.hooks.ShowWarning = ShowWarningHook;
    context.hooks.OutputWritten = OutputWrittenHook;
    context.Settings.KeepFailedOutput = true;

    if (ObtainBuffers(context) != Fault::None) return 0;
    char executable[kPathCapacity] = {};
    GetModuleFileNameA(nullptr, executable, kPathCapacity - 1);
    DeriveOutputFolder(context, executable);
    std::snprintf(shell.DefaultFolder, sizeof shell.DefaultFolder, "%s", context.Job.OutputFolder);

    RECT frame{0, 0, kPreviewWidth, kPreviewHeight};
    AdjustWindowRect(&frame, kFrameStyle, TRUE);
    shell.MainWindow =
        CreateWindowExA(0, kClassName, kWindowTitle, kCreateStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (shell.MainWindow == nullptr) {
        ReleaseBuffers(context);
        return 0;
    }
    shell.MainMenu = GetMenu(shell.MainWindow);
    SetMenuState(MenuState::NoGameFolder);
    DragAcceptFiles(shell.MainWindow, TRUE);

    ShowWindow(shell.MainWindow, showCommand);
    SetWindowLongA(shell.MainWindow, GWL_STYLE, GetWindowLongA(shell.MainWindow, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    ShowWindow(shell.MainWindow, SW_SHOWNORMAL);
    UpdateWindow(shell.MainWindow);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    ReleaseBuffers(context);
    return static_cast<int>(message.wParam);
}

}  // namespace qar::shell

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    return qar::shell::RunShell(instance, showCommand);
}
