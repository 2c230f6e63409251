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
inline constexpr UINT UM_PREVIEW = WM_USER + 1;    // to MainWindow: PreviewPixels holds a new picture
inline constexpr UINT UM_PROGRESS = WM_USER + 16;  // to ProgressDialog: total << 16 | index
inline constexpr UINT UM_FINISHED = WM_USER + 99;  // to ProgressDialog: RunConversion has returned
static_assert(UM_PREVIEW == 1025 && UM_PROGRESS == 1040 && UM_FINISHED == 1123);

// The three enable states of the menu.
enum MenuState : int {
    kNoGameFolder = 0,  // only Open, Exit, Output and Version
    kGameFolderReady = 1,
    kJobRunning = 2,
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
    std::atomic<int> CurrentMenuState{kNoGameFolder};

    ConversionContext* Context = nullptr;
};

// The one shell state of the process.
Shell& TheShell();

// Enables Open or the 51 Convert entries for `state`. Callable from any thread.
void SetMenuState(int state);

// The preview surface: the bitmap the main window shows.
void CreatePreviewSurface(HWND window);
void ShowPreview();
void PaintPreview(HWND window);

// A job on the worker thread with its progress dialog.
void StartJob(HWND owner);
// Stops a running worker as Cancel does and waits for it, serving what it
// sends meanwhile; nothing happens when no job runs.
void StopWorker();
void ReportProgressHook(void* user, std::uint16_t index, std::uint16_t total);

// The Option commands.
void ChooseBackgroundColour(HWND owner);
INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qar::shell
