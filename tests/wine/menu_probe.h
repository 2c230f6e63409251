// The menu probe: a DLL that the GUI driver loads into the running tool to
// read the tool's menu, since one process cannot read another's menus under
// Wine, and to drop files on its window.
//
// Once loaded, the probe serves the driver from a thread of its own over a
// channel that the driver makes before loading it: a block of shared memory
// and two events, named after the tool's process id. The driver writes a
// request into the block, sets the request event and waits, for a bounded
// time, for the answer event. Only the load itself reaches into the tool from
// outside (memory for the DLL's path and a thread that loads it); Wine runs
// such a request on whatever thread of the tool it can interrupt, so it is
// made once, while the tool waits for input, and never while it works.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace qar::wine {

inline constexpr int kProbeTextLength = 40;
inline constexpr int kProbeCapacity = 80;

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

// A drop posts the tool's window a WM_DROPFILES of one path, its HDROP made
// in the tool's process, as the shell makes it for a file let go over it.
struct DropBlock {
    HWND window;
    char path[MAX_PATH];
};

enum class ProbeRequest : LONG { None, ReadMenu, Drop };

// The shared block. `scratch` is memory that the tool's own controls can
// fill on the driver's behalf: a message whose parameter points into it is
// given the address the tool sees (`toolAddress` plus the offset).
struct ProbeChannel {
    std::uint64_t toolAddress;  // where the block lies in the tool; 0 until the probe runs
    ProbeRequest request;
    DWORD result;  // 0 when the request was served
    ProbeBlock menu;
    DropBlock drop;
    char scratch[2048];
};

// The names of a tool process's channel: its block, the event set for a
// request and the one set once it is answered.
struct ProbeNames {
    char block[64];
    char request[64];
    char answer[64];
};

inline ProbeNames ProbeNamesFor(DWORD processId) {
    ProbeNames names{};
    std::snprintf(names.block, sizeof names.block, "qar-probe-%lu-block", static_cast<unsigned long>(processId));
    std::snprintf(names.request, sizeof names.request, "qar-probe-%lu-request", static_cast<unsigned long>(processId));
    std::snprintf(names.answer, sizeof names.answer, "qar-probe-%lu-answer", static_cast<unsigned long>(processId));
    return names;
}

}  // namespace qar::wine
