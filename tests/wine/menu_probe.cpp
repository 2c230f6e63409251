// Runs inside the tool's process: copies its menu tree into a ProbeBlock.
#include "tests/wine/menu_probe.h"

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

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
