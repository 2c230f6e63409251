// A conversion job: the worker thread that runs it, the modeless progress
// dialog INFOBOX that follows it, and Cancel, which stops it.
//
// Stopping is cooperative. Cancel sets the context's stop flag, from which
// moment every file operation of the engine fails at once and the hooks return
// without reaching the user interface; it closes a warning box that the worker
// may be waiting in, and waits for the worker to run out while serving the
// messages the worker sends meanwhile. No thread is ever killed, so no lock is
// left held.
#include "engine/file_access.h"
#include "jobs/jobs.h"
#include "resource_ids.h"
#include "shell/shell.h"
#include "shell/test_hold.h"

namespace qar::shell {
namespace {

constexpr char kProgressDialogName[] = "INFOBOX";
constexpr char kAllProgressDialogName[] = "INFOBOXALL";
constexpr char kNoProgress[] = "(----/----)";
constexpr char kProgressFormat[] = "(%04d/%04d)";
// Index and total are 16-bit numbers of at most five digits: "(65535/65535)".
constexpr std::size_t kProgressTextSize = 16;
static_assert(sizeof "(65535/65535)" <= kProgressTextSize);
constexpr unsigned kTotalShift = 16;

constexpr char kDialogClass[] = "#32770";
// How often a stopping worker is looked at again for a warning box that it
// opened after the last look.
constexpr DWORD kStopPollMilliseconds = 20;

// すべて runs every job in the command line's `all` order, which is that of
// the ConvertCommand values: the fighters, then Gallery, Other and Voice.
constexpr int kAllJobCount = kJobCommandCount;
// The caption during すべて: the job's menu caption, then "(NN/51)".
constexpr char kAllCaptionFormat[] = "%s (%02d/%02d)";
constexpr std::size_t kJobCaptionSize = 64;
// The place of the file in hand among the run's files: "全体 (NNNN/NNNN)".
constexpr char kRunProgressFormat[] = "\x91S\x91\xcc (%04d/%04d)";
constexpr std::size_t kRunProgressTextSize = 32;
static_assert(sizeof "\x91S\x91\xcc (65535/65535)" <= kRunProgressTextSize);

DWORD workerThreadId = 0;
// Whether the current run is すべて; set before the worker starts.
bool runAll = false;
// True while Cancel waits for a stopped worker: the worker's closing
// kFinishedMessage then leaves the dialog and the menu to Cancel.
bool stopping = false;
// During すべて: the files of the run, those of the jobs before the one in
// hand, and those of the job in hand (jobs.h, JobFileCount).
int runFiles = 0;
int filesBeforeJob = 0;
int filesOfJob = 0;

ConversionContext& Context() {
    return *TheShell().Context;
}

// The dialog's kFinishedMessage handler puts the menu back in state 1; the worker
// leaves the menu alone after it, since by then the user interface may have
// started the next job.
DWORD WINAPI WorkerProc(LPVOID) {
    ConversionContext& context = Context();
    // Each job of the tool, or すべて as a whole, is a run of its own
    // against the limits of a run.
    BeginOutputRun(context);
    if (!runAll) {
        RunJobOnThisThread(context);
    } else {
        // Cancel, or a full disk, ends the whole run.
        for (int command = 0; command < kAllJobCount && !StopRequested(context); ++command) {
            context.Job.ConvertCommand = static_cast<JobCommand>(command);
            SendMessageA(TheShell().ProgressDialog, kNextJobMessage, static_cast<WPARAM>(command + 1), command);
            RunJobOnThisThread(context);
        }
    }
    SendMessageA(TheShell().ProgressDialog, kFinishedMessage, 0, 0);
    return 0;
}

BOOL CALLBACK DismissWarningBox(HWND window, LPARAM) {
    char className[sizeof kDialogClass + 1] = {};
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, kDialogClass) == 0) PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

// Waits until the worker has ended, delivering the messages it sends (its
// hook calls, and those of its message box towards the owner window).
void WaitForWorker(bool dismissBoxes) {
    const HANDLE worker = TheShell().WorkerThread;
    for (;;) {
        if (dismissBoxes) EnumThreadWindows(workerThreadId, DismissWarningBox, 0);
        const DWORD woken = MsgWaitForMultipleObjects(1, &worker, FALSE, kStopPollMilliseconds, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) break;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(worker);
    TheShell().WorkerThread = nullptr;
}

// "全体 (DONE/ALL)": the file in hand as the run counts it. A job whose
// progress counts something else than its files (the voice archive's
// entries) advances by its share of its files.
void ShowRunProgress(HWND dialog, int index, int total) {
    const int inJob = total > 0 ? index * filesOfJob / total : 0;
    char text[kRunProgressTextSize];
    wsprintfA(text, kRunProgressFormat, filesBeforeJob + inJob, runFiles);
    SetDlgItemTextA(dialog, IDC_RUN_PROGRESS_TEXT, text);
}

void OnProgress(HWND dialog, WPARAM wParam) {
    char text[kProgressTextSize];
    const int index = LOWORD(wParam);
    const int total = HIWORD(wParam);
    wsprintfA(text, kProgressFormat, index, total);
    SetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, text);
    if (runAll) ShowRunProgress(dialog, index, total);
    if (InSendMessage()) ReplyMessage(0);
}

// Each job of すべて begins as a job of its own would: "(----/----)" until
// its first report.
void OnNextJob(HWND dialog, WPARAM position, LPARAM command) {
    if (!stopping) {
        char name[kJobCaptionSize] = {};
        GetMenuStringA(TheShell().MainMenu, static_cast<UINT>(IDM_FIRST_CONVERT + command), name, sizeof name,
                       MF_BYCOMMAND);
        char caption[kJobCaptionSize + sizeof "(00/00)" + 1];
        wsprintfA(caption, kAllCaptionFormat, name, static_cast<int>(position), kAllJobCount);
        SetWindowTextA(dialog, caption);
        SetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, kNoProgress);
        filesBeforeJob = 0;
        for (int earlier = 0; earlier < command; ++earlier) {
            filesBeforeJob += JobFileCount(static_cast<JobCommand>(earlier));
        }
        filesOfJob = JobFileCount(static_cast<JobCommand>(command));
        ShowRunProgress(dialog, 0, 0);
    }
    if (InSendMessage()) ReplyMessage(0);
}

void OnFinished(HWND dialog) {
    if (stopping) return;
    if (TheShell().MainMenu != nullptr) SetMenuState(MenuState::GameFolderReady);
    DestroyWindow(dialog);
    TellClosingLine(runAll, false);
}

void OnCancel(HWND dialog) {
    if (stopping) return;
    // The stop comes before the dialog goes, so that nothing is written once
    // it has gone; the worker then needs a moment to run out.
    Context().Control.StopRequested.store(true);
    ShowWindow(dialog, SW_HIDE);
    StopWorker();
    if (TheShell().MainMenu != nullptr) SetMenuState(MenuState::GameFolderReady);
    ConversionContext& context = Context();
    if (context.Input.InputHandle != platform::kNoFile) CloseInput(context);
    // The file being written stays on disk as far as it got.
    if (context.Output.OutputHandle != platform::kNoFile) CloseOutput(context);
    DestroyWindow(dialog);
    TellClosingLine(runAll, true);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: SetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, kNoProgress); return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) OnCancel(dialog);
            return TRUE;
        case kProgressMessage: OnProgress(dialog, wParam); return TRUE;
        case kNextJobMessage: OnNextJob(dialog, wParam, lParam); return TRUE;
        case kFinishedMessage: OnFinished(dialog); return TRUE;
        default: return FALSE;
    }
}

#ifdef QAR_GUI_TEST_BUILD
// Holds the worker once, after a piece of an output file, while the driver's
// events exist and the release is not yet given (see test_hold.h).
void HoldInsideWrite(void*, std::uint64_t) {
    const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, kReleaseEvent);
    if (release == nullptr) return;
    if (WaitForSingleObject(release, 0) == WAIT_TIMEOUT) {
        if (const HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, kHeldEvent)) {
            SetEvent(held);
            CloseHandle(held);
            WaitForSingleObject(release, kLongestHoldMilliseconds);
        }
    }
    CloseHandle(release);
}
#endif

}  // namespace

void ReportProgressHook(void*, std::uint16_t index, std::uint16_t total) {
    const WPARAM packed = static_cast<WPARAM>(total) << kTotalShift | index;
    SendMessageA(TheShell().ProgressDialog, kProgressMessage, packed, 0);
}

void StartJob(HWND owner, bool all) {
    Shell& shell = TheShell();
    // A worker that ended by itself may still be on its way out of its thread.
    if (shell.WorkerThread != nullptr) WaitForWorker(false);
    if (!ApplyOutputChoices()) return;
    Context().Control.StopRequested.store(false);
    runAll = all;
    shell.FilesWritten.store(0);
    shell.WarningsShown.store(0);
    HideClosingLine();
    runFiles = 0;
    for (int command = 0; command < kAllJobCount; ++command) runFiles += JobFileCount(static_cast<JobCommand>(command));
#ifdef QAR_GUI_TEST_BUILD
    Context().hooks.OutputPieceWritten = HoldInsideWrite;
#endif

    SetMenuState(MenuState::JobRunning);
    shell.ProgressDialog = CreateDialogParamA(shell.Instance, all ? kAllProgressDialogName : kProgressDialogName, owner,
                                              ProgressDialogProc, 0);
    shell.WorkerThread = CreateThread(nullptr, 0, WorkerProc, owner, 0, &workerThreadId);
    SetThreadPriority(shell.WorkerThread, THREAD_PRIORITY_BELOW_NORMAL);
}

void StopWorker() {
    if (TheShell().WorkerThread == nullptr) return;
    stopping = true;
    Context().Control.StopRequested.store(true);
    WaitForWorker(true);
    Context().Control.StopRequested.store(false);
    stopping = false;
}

}  // namespace qar::shell
