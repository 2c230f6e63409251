// The Windows tool's shell: its one state, and the operations its files call
// of each other. Everything here runs on the user-interface thread unless its
// comment says otherwise.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>

#include "engine/conversion_context.h"

namespace qar::shell {

// Window messages of the tool.
inline constexpr UINT kPreviewMessage = WM_USER + 1;    // to MainWindow: PreviewPixels holds a new picture
inline constexpr UINT kProgressMessage = WM_USER + 16;  // to ProgressDialog: total << 16 | index
inline constexpr UINT kFinishedMessage = WM_USER + 99;  // to ProgressDialog: RunJobOnThisThread has returned
// To ProgressDialog during すべて: the job of ConvertCommand lParam begins, the
// wParam-th of the run (from 1).
inline constexpr UINT kNextJobMessage = WM_USER + 17;
static_assert(kPreviewMessage == 1025 && kProgressMessage == 1040 && kFinishedMessage == 1123);

// The three enable states of the menu.
enum class MenuState : int {
    NoGameFolder = 0,  // only Open, Exit, Output and Version
    GameFolderReady = 1,
    JobRunning = 2,
};

struct Shell {
    HINSTANCE Instance = nullptr;
    HWND MainWindow = nullptr;
    HMENU MainMenu = nullptr;
    bool PreviewCreated = false;
    HBITMAP PreviewBitmap = nullptr;

    // Written by the user-interface thread only: the worker never clears it,
    // so that its handle is always closed by the thread that waits for it.
    HANDLE WorkerThread = nullptr;
    HWND ProgressDialog = nullptr;
    // The state the menu was last put in, so that a command posted while its
    // menu entry is grayed is refused as the menu would refuse it.
    std::atomic<MenuState> CurrentMenuState{MenuState::NoGameFolder};

    // The Option choices beyond the colour, taken into the context when a
    // job starts (the worker reads the context's copy, never these).
    bool PngOutput = false;
    // The folder chosen with 出力先..., with its separator; empty: the
    // tool's own folder, DefaultFolder, which needs no judging.
    char ChosenFolder[kPathCapacity] = {};
    char DefaultFolder[kPathCapacity] = {};

    // What the job in hand has written and warned of, counted by the
    // worker's hooks, told by the closing line once it has ended.
    std::atomic<unsigned> FilesWritten{0};
    std::atomic<unsigned> WarningsShown{0};
    HWND ClosingLine = nullptr;

    ConversionContext* Context = nullptr;
};

// The one shell state of the process.
Shell& TheShell();

// Enables Open or the 51 Convert entries for `state`. Callable from any thread.
void SetMenuState(MenuState state);

// The main window's closing line: hidden while a job runs; after すべて, or a
// job that wrote files, it tells how many files went into which folder and
// how many warnings were shown (`cancelled`: the job was stopped).
void HideClosingLine();
void TellClosingLine(bool all, bool cancelled);

// The preview surface: the bitmap the main window shows.
void CreatePreviewSurface(HWND window);
void ShowPreview();
void PaintPreview(HWND window);

// A job on the worker thread with its progress dialog: the job of
// ConvertCommand, or with `all` every job in the command line's order.
// Nothing starts when a chosen output folder is refused (after its warning).
void StartJob(HWND owner, bool all = false);
// Stops a running worker as Cancel does and waits for it, serving what it
// sends meanwhile; nothing happens when no job runs.
void StopWorker();
void ReportProgressHook(void* user, std::uint16_t index, std::uint16_t total);

// The Option commands.
void ChooseBackgroundColour(HWND owner);
void TogglePngOutput();
void ChooseOutputFolder(HWND owner);
// Puts the Option choices into the context for the next job; false after the
// warning of a chosen output folder that cannot be used now.
bool ApplyOutputChoices();
// Shows one of the fixed texts as ShowWarning does, owned by the main window.
void ShowToolWarning(const char* text, const char* caption);
INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qar::shell
