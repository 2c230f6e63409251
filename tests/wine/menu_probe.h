// The menu probe: a DLL that the GUI driver loads into the running tool to
// read the tool's menu, since one process cannot read another's menus under
// Wine. The driver writes a ProbeBlock into the tool's memory, runs
// ReadMenuTree there on a thread of its own and reads the block back. It
// also drops files on the tool's window (DropFile).
#pragma once

#include <windows.h>

namespace qar::wine {

inline constexpr int kProbeTextLength = 40;
inline constexpr int kProbeCapacity = 80;
inline constexpr char kProbeEntryName[] = "ReadMenuTree";
inline constexpr char kDropEntryName[] = "DropFile";

struct ProbeItem {
    int depth;   // 0 for the menu bar's popups, 1 for their entries
    UINT id;     // command id; 0 for popups and separators
    UINT type;   // MFT_ flags: MFT_SEPARATOR for a separator
    UINT state;  // MFS_ flags: MFS_GRAYED (disabled and grayed) or 0 (enabled)
    // Where a popup's entry lies on the screen while the popup is open;
    // all zero otherwise.
    RECT rect;
    wchar_t text[kProbeTextLength];
};

struct ProbeBlock {
    HWND window;  // in: the window whose menu is read
    int count;    // out: items in walk order, popups before their entries
    ProbeItem items[kProbeCapacity];
};

// DropFile posts the tool's window a WM_DROPFILES of one path, its HDROP made
// in the tool's process, as the shell makes it for a file let go over it.
struct DropBlock {
    HWND window;
    char path[MAX_PATH];
};

}  // namespace qar::wine
