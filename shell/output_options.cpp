// Option, PNG and Option, output folder: how and where the next jobs write.
// Both live for the session only; neither is saved.
#include "shell/shell.h"
// The folder chooser needs windows.h first.
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "engine/output_folder.h"
#include "output/destination.h"
#include "platform/file.h"
#include "resource_ids.h"

namespace qar::shell {
namespace {

// "出力先フォルダを選んでください" (choose the output folder)
constexpr char kChooserTitle[] =
    "\x8f\x6f\x97\xcd\x90\xe6\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x91\x49\x82\xf1\x82\xc5\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2";

// The chooser opens on the output folder in use (`start`).
int CALLBACK ChooserCallback(HWND chooser, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED) SendMessageA(chooser, BFFM_SETSELECTIONA, TRUE, start);
    return 0;
}

// `folder` with exactly one separator at its end, in `out`; false when it
// does not fit.
bool WithSeparator(char (&out)[kPathCapacity], const char* folder) {
    const std::size_t length = std::strlen(folder);
    const bool separated = length > 0 && folder[length - 1] == '\\';
    const int written = std::snprintf(out, sizeof out, "%s%s", folder, separated ? "" : "\\");
    return written > 0 && static_cast<std::size_t>(written) < sizeof out;
}

// The verdict on `folder`, after its warning when it is refused; a missing
// folder is made, as the command line makes it.
bool FolderUsable(const char* folder) {
    const OutputFolderVerdict verdict = JudgeOutputFolder(folder);
    if (verdict == OutputFolderVerdict::Creatable && !platform::MakeDirectories(folder)) {
        ShowToolWarning(OutputFolderWarning(OutputFolderVerdict::NotAFolder), folder);
        return false;
    }
    if (const char* warning = OutputFolderWarning(verdict)) {
        ShowToolWarning(warning, folder);
        return false;
    }
    return true;
}

}  // namespace

void TogglePngOutput() {
    Shell& shell = TheShell();
    shell.PngOutput = !shell.PngOutput;
    CheckMenuItem(shell.MainMenu, IDM_PNG, MF_BYCOMMAND | (shell.PngOutput ? MF_CHECKED : MF_UNCHECKED));
}

void ChooseOutputFolder(HWND owner) {
    Shell& shell = TheShell();
    // The context's folder is read by a running worker; the start folder is a copy.
    char start[kPathCapacity] = {};
    std::snprintf(start, sizeof start, "%s", shell.ChosenFolder[0] != 0 ? shell.ChosenFolder : shell.DefaultFolder);
    char displayName[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = kChooserTitle;
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = ChooserCallback;
    browse.lParam = reinterpret_cast<LPARAM>(start);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    if (chosen == nullptr) return;
    char folder[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListA(chosen, folder) != FALSE;
    CoTaskMemFree(chosen);
    if (!named || folder[0] == 0) return;
    char separated[kPathCapacity];
    if (!WithSeparator(separated, folder)) {
        ShowToolWarning(OutputFolderWarning(OutputFolderVerdict::TooLong), folder);
        return;
    }
    if (!FolderUsable(separated)) return;
    std::snprintf(shell.ChosenFolder, sizeof shell.ChosenFolder, "%s", separated);
}

bool ApplyOutputChoices() {
    Shell& shell = TheShell();
    ConversionContext& context = *shell.Context;
    ChooseFiles(context, shell.PngOutput ? PictureFormat::Png : PictureFormat::Bmp);
    // The tool's own folder is used as it is; a chosen one is judged
    // again, since it may have gone or changed since it was chosen.
    const char* folder = shell.ChosenFolder[0] != 0 ? shell.ChosenFolder : shell.DefaultFolder;
    if (shell.ChosenFolder[0] != 0 && !FolderUsable(folder)) return false;
    std::snprintf(context.Job.OutputFolder, sizeof context.Job.OutputFolder, "%s", folder);
    return true;
}

}  // namespace qar::shell
