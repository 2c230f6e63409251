// Runs inside the tool's process: copies its menu tree into a ProbeBlock,
// and drops a file on its window.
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

}  // namespace
}  // namespace qar::wine

extern "C" __declspec(dllexport) DWORD WINAPI ReadMenuTree(LPVOID parameter) {
    auto& block = *static_cast<qar::wine::ProbeBlock*>(parameter);
    block.count = 0;
    const HMENU bar = GetMenu(block.window);
    if (bar == nullptr) return 1;
    qar::wine::Walk(bar, 0, block);
    return 0;
}

extern "C" __declspec(dllexport) DWORD WINAPI DropFile(LPVOID parameter) {
    const auto& block = *static_cast<const qar::wine::DropBlock*>(parameter);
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

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
