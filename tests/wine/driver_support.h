// What the GUI driver needs to work the tool as a person would: start it,
// find its windows, read their texts, press their buttons, read its menu
// through the menu probe, and take pictures of the screen.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/wine/menu_probe.h"

namespace qar::wine {

// One check's outcome, printed as "ok - NAME" or "not ok - NAME: WHY" lines
// that the wrapper script counts.
class Check {
public:
    explicit Check(std::string name);
    ~Check();
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;
    // Records a failure unless `condition` holds; returns `condition`.
    bool Expect(bool condition, const std::string& why);

private:
    std::string name_;
    std::vector<std::string> failures_;
};

int FailedChecks();

// Polls `done` every `poll` milliseconds until it holds or `milliseconds` pass.
bool WaitFor(const std::function<bool()>& done, int milliseconds, int poll = 5);

// Runs `step` on a thread of its own and waits up to `milliseconds` for it to
// end: a call into Wine that waits on the tool (a message sent to its window,
// memory or a thread made in its process) cannot hold the driver for ever.
// False when the bound passed; the step may then still be running, and it
// must own (capture by value) whatever it uses.
bool Bounded(std::function<void()> step, int milliseconds);

// Texts as the tool's ANSI functions see them (code page 932 under a Japanese
// locale) and as UTF-16.
std::string TextOf(HWND window);
std::wstring WideTextOf(HWND window);
std::string ClassOf(HWND window);
// Shift-JIS bytes as UTF-8, for readable failure messages.
std::string Readable(const std::string& shiftJis);
std::string Readable(const std::wstring& wide);

// Visible top-level dialogs (class #32770) of a process.
std::vector<HWND> DialogsOf(DWORD processId);
// The first child with this control id and window class, or none.
HWND ChildById(HWND parent, int id, const char* className);
// Presses a button as a click does.
void Press(HWND button);
// Sets the text of a control of the tool as WM_SETTEXT does, waiting a
// bounded time for it; false when the control did not take it in time.
bool SetText(HWND control, const std::string& text);

struct MenuEntry {
    int depth = 0;
    UINT id = 0;
    bool separator = false;
    bool grayed = false;  // disabled and grayed
    bool checked = false;
    std::wstring text;
    bool columnBreak = false;  // the entry begins a column of its popup
    RECT rect{};               // on the screen while its popup is open, else empty
};

// One run of the tool: a copy of its executable in a folder of its own (its
// output lands beside it), started and found by its main window. Every wait
// on the tool is bounded: a step that does not end in time is told as a
// failure that names the session and the step, and the tool's process is
// ended, which ends whatever of the driver still waited on it.
class ToolSession {
public:
    ToolSession() = default;
    ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Copies `executable` into `folder` (created empty) and starts it; false
    // when its main window does not appear or the probe cannot be loaded. A
    // start whose steps do not end in time is made once more.
    bool Start(const std::string& executable, const std::string& folder, const std::string& probe);
    // Exit from the File menu; true when the process ended with exit code 0.
    bool Exit();
    // Waits for the process to end; its exit code, or -1 on a timeout.
    int WaitForEnd(int milliseconds);

    void Command(int id) const;
    // Drops `path` on the main window as the shell does; false when the
    // probe could not post it.
    bool Drop(const std::string& path) const;
    // Selects `folder` in the tool's folder chooser `chooser` (its text must
    // live in the tool's memory) until its tree shows it; false when it did not.
    bool SelectInChooser(HWND chooser, const std::string& folder) const;
    std::vector<MenuEntry> Menu() const;
    // Moves the main window's top left corner to (x, y), its size kept;
    // false when the window did not move in time.
    bool MoveTo(int x, int y) const;
    // A visible dialog of the tool whose caption (UTF-16) is `caption`, or
    // any when `caption` is empty; waits up to `milliseconds`.
    HWND WaitForDialog(const std::wstring& caption, int milliseconds) const;
    std::vector<HWND> Dialogs() const { return DialogsOf(processId_); }

    HWND MainWindow() const { return main_; }
    DWORD ProcessId() const { return processId_; }
    const std::string& Folder() const { return folder_; }

private:
    enum class Started { Yes, No, TimedOut };
    Started StartOnce(const std::string& copy, const std::string& probe);
    bool OpenChannel();
    // Sends the probe the request the channel holds; false when it was not
    // answered in time or not served.
    bool Ask(ProbeRequest request) const;
    // Tells that `step` did not end within `milliseconds` and ends the tool.
    void GiveUp(const std::string& step, int milliseconds, bool failure) const;
    void EndProcess() const;
    void Close();

    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
    DWORD processId_ = 0;
    std::string folder_;
    HANDLE channelBlock_ = nullptr;
    HANDLE request_ = nullptr;
    HANDLE answer_ = nullptr;
    ProbeChannel* channel_ = nullptr;
    // A step was given up: the tool is ended and nothing more is asked of it;
    // a step left running may still hold the process handle.
    mutable bool givenUp_ = false;
};

// Writes what the screen shows of `window` (with whatever lies over it) as a
// 24-bit BMP file.
bool Screenshot(HWND window, const std::string& path);
// What the screen shows of `area`, as the bytes of a 24-bit BMP file (empty
// for an empty area); with WriteBytes, a screenshot of any part of the screen.
std::vector<std::uint8_t> ScreenBmp(const RECT& area);

// Files.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::int64_t SizeOfFile(const std::string& path);  // -1 when missing
// Names (not paths) of the files in `folder` that match `pattern` ("P02_A*.BMP").
std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern);
bool MakeFolder(const std::string& path);
void RemoveTree(const std::string& path);

}  // namespace qar::wine
