// Option, Output: the system colour dialog chooses BackgroundColour, the colour
// that translucent pictures are flattened onto. It lives for the run only.
#include "shell/shell.h"
// The common dialogs need windows.h first.
#include <commdlg.h>

#include <array>

namespace qar::shell {
namespace {

constexpr DWORD kColourDialogFlags = CC_RGBINIT | CC_FULLOPEN | CC_PREVENTFULLOPEN;
static_assert(kColourDialogFlags == 7);
static_assert(sizeof(CHOOSECOLORA) == 36);

constexpr int kCustomColourCount = 16;
constexpr COLORREF kCustomColourStart = RGB(0xFF, 0xFF, 0xFF);

}  // namespace

void ChooseBackgroundColour(HWND owner) {
    ConversionContext& context = *TheShell().Context;
    // The custom colours belong to this one opening: white each time.
    std::array<COLORREF, kCustomColourCount> customColours;
    customColours.fill(kCustomColourStart);

    const Rgb current = BackgroundColourOf(context);
    CHOOSECOLORA choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = owner;
    choice.rgbResult = RGB(current.red, current.green, current.blue);
    choice.lpCustColors = customColours.data();
    choice.Flags = kColourDialogFlags;
    if (!ChooseColorA(&choice)) return;
    SetBackgroundColour(context,
                        Rgb{GetRValue(choice.rgbResult), GetGValue(choice.rgbResult), GetBValue(choice.rgbResult)});
}

}  // namespace qar::shell
