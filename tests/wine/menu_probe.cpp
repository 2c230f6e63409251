// Runs inside the tool's process: serves the driver's requests over the
// channel named after the process (menu_probe.h), copying the tool's menu
// tree into the block or dropping a file on its window.
#include "tests/wine/menu_probe.h"

#include <shlobj.h>

#include <cstring>

namespace qar::wine {
namespace {

void Walk(HMENU menu, int depth, ProbeBlock& block) {
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count && block.count < kProbeCapacity; ++position) {
        ProbeItem& item = block.items[block.count++];
        item = ProbeItem{};
        item.depth = depth;
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = item.text;
        info.cch = kProbeTextLength;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
        item.id = info.hSubMenu != nullptr ? 0 : info.wID;
        item.type = info.fType;
        item.state = info.fState;
        if (depth > 0 && !GetMenuItemRect(nullptr, menu, static_cast<UINT>(position), &item.rect)) item.rect = RECT{};
        if (info.hSubMenu != nullptr) Walk(info.hSubMenu, depth + 1, block);
    }
}

DWORD ReadMenuTree(ProbeBlock& block) {
    block.count = 0;
    const HMENU bar = GetMenu(block.window);
    if (bar == nullptr) return 1;
    Walk(bar, 0, block);
    return 0;
}

DWORD DropFile(const DropBlock& block) {
    const std::size_t length = strnlen(block.path, sizeof block.path);
    if (length == sizeof block.path) return 1;
    // DROPFILES, then the path and the empty name that ends the list.
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + length + 2);
    if (memory == nullptr) return 1;
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), block.path, length);
    GlobalUnlock(memory);
    // The window owns the memory from here and gives it back with DragFinish.
    if (!PostMessageA(block.window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
        GlobalFree(memory);
        return 1;
    }
    return 0;
}

struct Served {
    ProbeChannel* channel;
    HANDLE request;
    HANDLE answer;
};

// The probe's thread: one request at a time, for as long as the tool runs.
DWORD WINAPI Serve(LPVOID parameter) {
    const Served served = *static_cast<Served*>(parameter);
    delete static_cast<Served*>(parameter);
    ProbeChannel& channel = *served.channel;
    while (WaitForSingleObject(served.request, INFINITE) == WAIT_OBJECT_0) {
        switch (channel.request) {
            case ProbeRequest::ReadMenu: channel.result = ReadMenuTree(channel.menu); break;
            case ProbeRequest::Drop: channel.result = DropFile(channel.drop); break;
            case ProbeRequest::None: channel.result = 1; break;
        }
        SetEvent(served.answer);
    }
    return 0;
}

// Opens the channel of this process, if the driver made one, and starts the
// thread that serves it. The driver loads the probe into its own process as
// well, where no channel is found and nothing starts.
void StartServing() {
    const ProbeNames names = ProbeNamesFor(GetCurrentProcessId());
    const HANDLE block = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, names.block);
    if (block == nullptr) return;
    auto* channel = static_cast<ProbeChannel*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeChannel)));
    const HANDLE request = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, names.request);
    const HANDLE answer = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, names.answer);
    if (channel == nullptr || request == nullptr || answer == nullptr) return;
    // The thread begins once the loader is done with this DLL.
    const HANDLE thread = CreateThread(nullptr, 0, Serve, new Served{channel, request, answer}, 0, nullptr);
    if (thread == nullptr) return;
    CloseHandle(thread);
    channel->toolAddress = reinterpret_cast<std::uintptr_t>(channel);
}

}  // namespace
}  // namespace qar::wine

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        qar::wine::StartServing();
    }
    return TRUE;
}
