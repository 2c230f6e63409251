// Drives the Windows tool as a person would, through window messages: menu
// commands, the Open and colour dialogs, message boxes, the progress dialog
// and its Cancel button, and checks what the tool shows and writes.
//
//   qar_gui_driver TOOL_EXE PROBE_DLL WORK_FOLDER SCREENSHOT_FOLDER
//
// Prints one "ok - NAME" or "not ok - NAME" line per check. The folder
// WORK_FOLDER\main holds the tool's output of the main run afterwards, and
// WORK_FOLDER\disc the test disc, for the comparison with the command line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "jobs/jobs.h"
#include "resources/resource_ids.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "shell/test_hold.h"
#include "tests/wine/driver_support.h"
#include "tests/wine/fixtures.h"
#include "tests/wine/resource_check.h"

namespace qar::wine {
namespace {

// "PS2版QAR'98Converter" as the tool's ANSI title.
constexpr char kWindowTitle[] = "PS2\x94\xc5QAR'98Converter";
// The Open dialog's filter description, as its ANSI list shows it.
constexpr char kFilterText[] = "THE BRAVADEL '98\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x74\x83\x40\x83\x43\x83\x8b";
// The title once a game is open: the tool's title, then the game's name.
std::string TitleWithGame(const std::string& name) {
    return std::string(kWindowTitle) + " - " + name;
}
constexpr wchar_t kAboutCaption[] = L"ﾊﾞｰｼﾞｮﾝ情報";
constexpr wchar_t kProgressCaption[] = L"Process...";
constexpr char kNoProgress[] = "(----/----)";
// The closing line: "N 個のファイルを書き出しました (警告 W 件): FOLDER", after
// "処理中断: " once Cancel stopped the job.
constexpr char kClosingMiddle[] =
    " \x8c\xc2\x82\xcc\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8fo\x82\xb5\x82\xdc\x82\xb5\x82\xbd "
    "(\x8cx\x8d\x90 ";
constexpr char kClosingEnd[] = " \x8c\x8f): ";
constexpr char kCancelledPrefix[] = "\x8f\x88\x97\x9d\x92\x86\x92\x66: ";
std::string ClosingLine(std::size_t files, int warnings, const std::string& folder, bool cancelled = false) {
    return std::string(cancelled ? kCancelledPrefix : "") + std::to_string(files) + kClosingMiddle +
           std::to_string(warnings) + kClosingEnd + folder + "\\";
}
// The closing line lies over the preview's last rows.
constexpr int kClosingLineHeight = 18;
// The screen the tool must fit: its Convert menu and the screenshots.
constexpr RECT kSmallScreen{0, 0, 1024, 768};

// Wine's Explorer-style Open dialog: the file name combo, its list of types.
// "ディスクイメージ (*.iso)", the Open dialog's second file type.
constexpr char kImageFilterText[] = "\x83\x66\x83\x42\x83\x58\x83\x4e\x83\x43\x83\x81\x81\x5b\x83\x57 (*.iso)";
constexpr UINT kShiftJisCodePage = 932;
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileTypeCombo = 0x470;
// The colour dialog's red, green and blue fields.
constexpr int kRedField = 706;
constexpr int kGreenField = 707;
constexpr int kBlueField = 708;
constexpr int kMessageText = 0xFFFF;  // the static text of a message box

constexpr int kDialogMilliseconds = 10'000;
constexpr int kJobMilliseconds = 60'000;
// すべて on the full sample disc: some six thousand files.
constexpr int kAllMilliseconds = 400'000;
// "At once": the progress dialog goes within this time of Cancel.
constexpr int kAtOnceMilliseconds = 1'000;
// How long the output is watched for a write after a stop.
constexpr int kQuietMilliseconds = 1'500;
constexpr int kMenuSettleMilliseconds = 1'000;
// The Cancel storm: this many Cancels, each after a delay of up to this long
// from the dialog's appearance (the long job runs for about a second), drawn
// from a fixed seed.
constexpr int kStormCancels = 100;
constexpr int kStormLongestDelayMilliseconds = 300;
constexpr std::mt19937::result_type kStormSeed = 8;

// Convert entries: 48 fighters, Gallery, Other, Voice, and すべて.
constexpr int kGrayedBoth = 52;

struct Paths {
    std::string tool;
    std::string probe;
    std::string work;
    std::string shots;
    std::string disc() const { return work + "\\disc"; }
    // The test build of the tool, built beside it.
    std::string testTool() const { return tool.substr(0, tool.find_last_of('\\') + 1) + "qarconv-gui-test.exe"; }
    std::string executable() const { return disc() + "\\" + kExecutableName; }
    // GameRoot keeps its separator and the game paths go on with "\DATA\".
    std::string gamePath(const std::string& rest) const { return disc() + "\\\\" + rest; }
};

std::string Hex(const std::string& bytes) {
    std::string out;
    char byte[4];
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof byte, "%02x ", c);
        out += byte;
    }
    return out;
}

HWND ProgressDialog(const ToolSession& tool) {
    return tool.WaitForDialog(kProgressCaption, 0);
}

std::string ProgressText(HWND dialog) {
    return TextOf(GetDlgItem(dialog, IDC_PROGRESS_TEXT));
}

// The main window's closing line as shown; empty while it is hidden.
std::string ShownClosingLine(const ToolSession& tool) {
    const HWND line = GetDlgItem(tool.MainWindow(), IDC_CLOSING_LINE);
    return line != nullptr && IsWindowVisible(line) ? TextOf(line) : std::string();
}

// The closing line once the tool has told it: it follows the progress
// dialog's going and the menu's change; empty when none came in time.
std::string ToldClosingLine(const ToolSession& tool) {
    std::string line;
    WaitFor([&] { return !(line = ShownClosingLine(tool)).empty(); }, kDialogMilliseconds);
    return line;
}

// What the screen shows of the preview, above the closing line, once it has
// settled: the same in looks some time apart. On a busy machine the window
// may be repainted well after the progress dialog over it went.
constexpr int kSettleLooks = 3;
constexpr int kSettlePollMilliseconds = 150;
constexpr int kSettleMilliseconds = 5'000;
std::vector<std::uint8_t> PreviewOnScreen(const ToolSession& tool) {
    POINT origin{0, 0};
    ClientToScreen(tool.MainWindow(), &origin);
    const RECT area{origin.x, origin.y, origin.x + 640, origin.y + 448 - kClosingLineHeight};
    Sleep(200);
    std::vector<std::uint8_t> shown = ScreenBmp(area);
    int same = 1;
    WaitFor(
        [&] {
            std::vector<std::uint8_t> again = ScreenBmp(area);
            same = again == shown ? same + 1 : 1;
            shown = std::move(again);
            return same >= kSettleLooks;
        },
        kSettleMilliseconds, kSettlePollMilliseconds);
    return shown;
}

// Pixels of a 24-bit BMP from ScreenBmp that are not black.
std::size_t LitPixels(const std::vector<std::uint8_t>& bmp) {
    std::size_t lit = 0;
    for (std::size_t at = 54; at + 3 <= bmp.size(); at += 3) lit += (bmp[at] | bmp[at + 1] | bmp[at + 2]) != 0;
    return lit;
}

// A message box of the tool: a dialog with a static 0xFFFF that is not the progress dialog.
HWND MessageBoxOf(const ToolSession& tool) {
    for (HWND dialog : tool.Dialogs()) {
        if (GetDlgItem(dialog, kMessageText) != nullptr) return dialog;
    }
    return nullptr;
}

HWND WaitForMessageBox(const ToolSession& tool, int milliseconds) {
    HWND box = nullptr;
    WaitFor([&] { return (box = MessageBoxOf(tool)) != nullptr; }, milliseconds);
    return box;
}

// Checks a box's text and caption and closes it with its OK button.
void ExpectBoxAndClose(Check& check, HWND box, const char* text, const std::string& caption) {
    if (!check.Expect(box != nullptr, "no message box for " + caption)) return;
    const std::string shownText = TextOf(GetDlgItem(box, kMessageText));
    const std::string shownCaption = TextOf(box);
    check.Expect(shownText == text, "box text " + Readable(shownText) + ", wanted " + Readable(std::string(text)));
    check.Expect(shownCaption == caption, "box caption " + shownCaption + ", wanted " + caption);
    Press(ChildById(box, IDOK, "Button"));
    check.Expect(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kDialogMilliseconds),
                 "the box did not close on OK");
}

// What the menu shows of its state: which entries are grayed.
struct MenuLook {
    bool read = false;
    bool openGrayed = false;
    int convertGrayed = 0;
    int convertEnabled = 0;
    int othersGrayed = 0;  // Exit, Output, Version
    friend bool operator==(const MenuLook&, const MenuLook&) = default;
};

MenuLook LookAt(const std::vector<MenuEntry>& menu) {
    MenuLook look;
    look.read = !menu.empty();
    for (const MenuEntry& entry : menu) {
        if (entry.separator || entry.depth == 0) continue;
        if (entry.id == IDM_OPEN) {
            look.openGrayed = entry.grayed;
        } else if ((entry.id >= IDM_FIRST_CONVERT && entry.id <= IDM_LAST_CONVERT) || entry.id == IDM_ALL) {
            (entry.grayed ? look.convertGrayed : look.convertEnabled)++;
        } else if (entry.grayed) {
            ++look.othersGrayed;
        }
    }
    return look;
}

// The menu in `state`: 0 only Open usable, 1 the Convert entries and not
// Open, 2 neither; Exit, Output and Version always. The tool is given a
// moment to get there, as a person looking at the menu would give it.
void ExpectMenuState(Check& check, const ToolSession& tool, int state) {
    MenuLook want;
    want.read = true;
    want.openGrayed = state != 0;
    want.convertGrayed = state == 1 ? 0 : kGrayedBoth;
    want.convertEnabled = kGrayedBoth - want.convertGrayed;
    MenuLook got;
    WaitFor([&] { return (got = LookAt(tool.Menu())) == want; }, kMenuSettleMilliseconds);
    check.Expect(got == want, "menu state " + std::to_string(state) + " wanted; Open grayed " +
                                  std::to_string(got.openGrayed) + ", Convert entries grayed " +
                                  std::to_string(got.convertGrayed) + " and enabled " +
                                  std::to_string(got.convertEnabled) + ", others grayed " +
                                  std::to_string(got.othersGrayed) + (got.read ? "" : " (menu not read)"));
}

// The tool's dialog that holds control `id`, once it has come; nullptr when
// none came in time.
HWND WaitForDialogWith(const ToolSession& tool, int id) {
    HWND dialog = nullptr;
    WaitFor(
        [&] {
            for (HWND d : tool.Dialogs()) {
                if (GetDlgItem(d, id) != nullptr) dialog = d;
            }
            return dialog != nullptr;
        },
        kDialogMilliseconds);
    return dialog;
}

// Types `path` into the Open dialog and presses its Open button; false when
// the dialog did not come or did not go.
bool ChooseInOpenDialog(const ToolSession& tool, const std::string& path) {
    const HWND dialog = WaitForDialogWith(tool, kFileNameCombo);
    if (dialog == nullptr) return false;
    const HWND edit = ChildById(dialog, kFileNameCombo, "Edit");
    if (edit == nullptr) return false;
    if (!SetText(edit, path)) return false;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ChildById(dialog, IDOK, "Button")));
    return WaitFor([&] { return !IsWindow(dialog); }, kDialogMilliseconds);
}

// Everything the progress dialog showed from its appearance to its end, one
// entry per change; message boxes that appear are handed to `onBox`.
struct JobRecord {
    bool appeared = false;
    bool ended = false;
    bool runProgress = false;  // the dialog had the line of すべて's whole run
    std::vector<std::string> texts;
};

JobRecord FollowJob(const ToolSession& tool, int command,
                    const std::function<void(HWND box, const std::string& progress)>& onBox = {}) {
    JobRecord record;
    tool.Command(command);
    HWND dialog = nullptr;
    record.appeared = WaitFor([&] { return (dialog = ProgressDialog(tool)) != nullptr; }, kDialogMilliseconds);
    if (!record.appeared) return record;
    record.runProgress = GetDlgItem(dialog, IDC_RUN_PROGRESS_TEXT) != nullptr;
    record.ended = WaitFor(
        [&] {
            if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
            const std::string text = ProgressText(dialog);
            if (!text.empty() && (record.texts.empty() || record.texts.back() != text)) record.texts.push_back(text);
            if (onBox) {
                if (HWND box = MessageBoxOf(tool)) onBox(box, text);
            }
            return false;
        },
        kJobMilliseconds);
    return record;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += text + " ";
    return out;
}

// The blue, green, red bytes of pixel (x, y) of a 24-bit BMP file.
std::array<std::uint8_t, 3> BmpPixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
    std::array<std::uint8_t, 3> pixel{};
    if (bmp.size() < 54) return pixel;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bmp[at + 3]) << 24);
    };
    const std::int32_t dataOffset = le32(10);
    const std::int32_t width = le32(18);
    const std::int32_t height = le32(22);
    const int bits = bmp[28] | bmp[29] << 8;
    if (bits != 24 || x >= width || y >= height) return pixel;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t at = static_cast<std::size_t>(dataOffset) +
                           (static_cast<std::size_t>(height - 1 - y)) * rowBytes + static_cast<std::size_t>(x) * 3;
    if (at + 3 > bmp.size()) return pixel;
    return {bmp[at], bmp[at + 1], bmp[at + 2]};
}

std::string Bytes3(const std::array<std::uint8_t, 3>& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// ----------------------------------------------------------------------------

void CheckStartWindow(const ToolSession& tool) {
    Check check("start: main window MyApp, title, 640 x 448 client area, no maximize box, no sizing border");
    const HWND window = tool.MainWindow();
    check.Expect(ClassOf(window) == "MyApp", "class " + ClassOf(window));
    const std::string title = TextOf(window);
    check.Expect(title == kWindowTitle, "title bytes " + Hex(title));
    RECT client{};
    GetClientRect(window, &client);
    check.Expect(client.right == 640 && client.bottom == 448,
                 "client " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    // The maximize box goes right after the window is first shown.
    LONG style = 0;
    WaitFor([&] { return ((style = GetWindowLongA(window, GWL_STYLE)) & WS_MAXIMIZEBOX) == 0; },
            kMenuSettleMilliseconds);
    check.Expect((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX),
                 "caption, system menu or minimize box missing");
    check.Expect((style & WS_MAXIMIZEBOX) == 0, "the maximize box is still there");
    check.Expect((style & WS_THICKFRAME) == 0, "the window has a sizing border");
    check.Expect(!IsZoomed(window) && !IsIconic(window), "the window is not in its normal, restored place");
    check.Expect(GetMenu(window) != nullptr, "no menu bar");
}

void CheckMenuTree(const ToolSession& tool) {
    Check check("menu: MYAPP popups, entries, ids, separators and captions; state 0 at start, PNG unchecked");
    const std::vector<MenuEntry> menu = tool.Menu();
    std::vector<std::wstring> popups;
    std::vector<std::pair<UINT, std::wstring>> entries;  // id 0 for separators
    for (const MenuEntry& entry : menu) {
        if (entry.depth == 0) {
            popups.push_back(entry.text);
        } else {
            entries.emplace_back(entry.separator ? 0 : entry.id, entry.text);
        }
    }
    check.Expect(popups == std::vector<std::wstring>{L"&File", L"&Convert", L"&Option"}, "popups");
    std::vector<std::pair<UINT, std::wstring>> want = {{IDM_OPEN, L"&Open"}, {0, L""}, {IDM_EXIT, L"E&xit"}};
    for (int fighter = 0; fighter < 48; ++fighter) want.emplace_back(IDM_FIRST_FIGHTER + fighter, L"");
    want.insert(want.end(), {{IDM_GALLERY, L"ギャラリー"},
                             {IDM_OTHER, L"その他"},
                             {0, L""},
                             {IDM_VOICE, L"音声"},
                             {0, L""},
                             {IDM_ALL, L"すべて"},
                             {IDM_OUTPUT, L"&Output"},
                             {IDM_VERSION, L"&Version"},
                             {0, L""},
                             {IDM_PNG, L"PNG で保存 (背景色なし)"},
                             {IDM_OUTPUT_FOLDER, L"出力先..."}});
    if (check.Expect(entries.size() == want.size(), "entry count " + std::to_string(entries.size()))) {
        std::vector<std::wstring> names;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const bool fighter = want[i].first >= IDM_FIRST_FIGHTER && want[i].first <= IDM_LAST_FIGHTER;
            check.Expect(entries[i].first == want[i].first,
                         "entry " + std::to_string(i) + " has id " + std::to_string(entries[i].first));
            if (!fighter) {
                check.Expect(entries[i].second == want[i].second,
                             "entry " + std::to_string(i) + " caption " + Readable(entries[i].second));
                continue;
            }
            // Fighter names: Japanese text (kana and kanji), each its own.
            const std::wstring& name = entries[i].second;
            bool japanese = !name.empty();
            for (wchar_t c : name) japanese = japanese && c >= 0x3040 && c <= 0x9FFF;
            check.Expect(japanese, "fighter entry " + std::to_string(i) + " caption " + Readable(name));
            for (const std::wstring& other : names) check.Expect(other != name, "two fighters named " + Readable(name));
            names.push_back(name);
        }
    }
    for (const MenuEntry& entry : menu) check.Expect(!entry.checked, "a checked entry at start");
    // The Convert menu in four columns: fighters 0-15, 16-31, 32-47, then the other jobs.
    std::vector<UINT> breaks;
    for (const MenuEntry& entry : menu) {
        if (entry.columnBreak) breaks.push_back(entry.id);
    }
    check.Expect(breaks == std::vector<UINT>{IDM_FIRST_FIGHTER + 16, IDM_FIRST_FIGHTER + 32, IDM_GALLERY},
                 std::to_string(breaks.size()) + " entries begin a column");
    ExpectMenuState(check, tool, 0);
}

void CheckAboutBox(const ToolSession& tool, const Paths& paths) {
    struct Way {
        const char* name;
        void (*close)(HWND dialog);
    };
    const Way ways[] = {
        {"OK", [](HWND d) { Press(ChildById(d, IDOK, "Button")); }},
        {"Enter", [](HWND d) { PostMessageA(GetDlgItem(d, IDOK), WM_KEYDOWN, VK_RETURN, 0); }},
        {"Esc", [](HWND d) { PostMessageA(GetDlgItem(d, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"its close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    bool first = true;
    for (const Way& way : ways) {
        Check check(std::string("About box: opens from Option, Version with its texts and closes on ") + way.name);
        tool.Command(IDM_VERSION);
        const HWND dialog = tool.WaitForDialog(kAboutCaption, kDialogMilliseconds);
        if (!check.Expect(dialog != nullptr, "no About box")) continue;
        check.Expect(GetWindow(dialog, GW_OWNER) == tool.MainWindow(), "not owned by the main window");
        std::vector<std::wstring> texts;
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
            texts.push_back(WideTextOf(child));
        }
        check.Expect(
            texts == std::vector<std::wstring>{L"PS2版 THE BRAVADEL'98 BMP/WAV Converter", L"Version0.10", L"OK"},
            "texts shown");
        if (first) {
            Sleep(200);
            check.Expect(Screenshot(dialog, paths.shots + "\\about-box.bmp"), "no screenshot");
            first = false;
        }
        way.close(dialog);
        check.Expect(WaitFor([&] { return !IsWindow(dialog); }, kDialogMilliseconds), "the About box stayed");
    }
}

void CheckOpenCancelled(const ToolSession& tool) {
    Check check("Open: the dialog shows the game's filter; cancelling it changes nothing");
    tool.Command(IDM_OPEN);
    const HWND dialog = WaitForDialogWith(tool, kFileNameCombo);
    if (!check.Expect(dialog != nullptr, "no Open dialog")) return;
    char filter[256] = {};
    SendMessageTimeoutA(GetDlgItem(dialog, kFileTypeCombo), WM_GETTEXT, sizeof filter, reinterpret_cast<LPARAM>(filter),
                        SMTO_BLOCK, kDialogMilliseconds, nullptr);
    check.Expect(std::strncmp(filter, kFilterText, std::strlen(kFilterText)) == 0,
                 "file type " + Readable(std::string(filter)));
    Press(ChildById(dialog, IDCANCEL, "Button"));
    check.Expect(WaitFor([&] { return !IsWindow(dialog); }, kDialogMilliseconds), "the Open dialog stayed");
    check.Expect(MessageBoxOf(tool) == nullptr, "a message after cancelling");
    ExpectMenuState(check, tool, 0);
}

void CheckRefusals(const ToolSession& tool, const Paths& paths) {
    struct Case {
        const char* name;
        Refusal refusal;
        const char* text;
        const char* captionRest;  // below the folder; empty: the executable itself
    };
    const Case cases[] = {
        {"an executable of the wrong size", Refusal::WrongSize, messages::kWrongVersion, ""},
        {"a folder without DATA\\DEF.PAL", Refusal::NoDefPalette, messages::kPaletteUnreadable, "DATA\\DEF.PAL"},
        {"a folder without DATA\\FRONT.PAL", Refusal::NoFrontPalette, messages::kPaletteUnreadable, "DATA\\FRONT.PAL"},
    };
    int number = 0;
    for (const Case& c : cases) {
        Check check(std::string("Open refuses ") + c.name + " with its warning; the menu stays in state 0");
        const std::string folder = paths.work + "\\refused" + std::to_string(number++);
        if (!check.Expect(WriteRefusedFolder(folder, c.refusal), "fixture")) continue;
        const std::string executable = folder + "\\" + kExecutableName;
        tool.Command(IDM_OPEN);
        if (!check.Expect(ChooseInOpenDialog(tool, executable), "the Open dialog")) continue;
        const std::string caption = *c.captionRest == 0 ? executable : folder + "\\\\" + c.captionRest;
        ExpectBoxAndClose(check, WaitForMessageBox(tool, kDialogMilliseconds), c.text, caption);
        ExpectMenuState(check, tool, 0);
    }
}

void CheckOpenAccepted(const ToolSession& tool, const Paths& paths) {
    Check check("Open accepts the test disc: Open grayed, every Convert entry enabled (state 1)");
    tool.Command(IDM_OPEN);
    check.Expect(ChooseInOpenDialog(tool, paths.executable()), "the Open dialog");
    Sleep(300);
    check.Expect(MessageBoxOf(tool) == nullptr, "a warning for a good game folder");
    ExpectMenuState(check, tool, 1);
    check.Expect(TextOf(tool.MainWindow()) == TitleWithGame("disc"), "title " + Readable(TextOf(tool.MainWindow())));
    // The game folder is chosen once: Open, grayed now, does nothing even
    // when its command reaches the window.
    tool.Command(IDM_OPEN);
    Sleep(kQuietMilliseconds / 3);
    check.Expect(tool.Dialogs().empty(), "Open showed its dialog in state 1");
}

void CheckFighterJob(const ToolSession& tool, const Paths& paths) {
    Check check("fighter job: progress (0000/0002) then (0001/0002), the dialog closes by itself, every frame written");
    const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
    check.Expect(record.appeared, "no progress dialog");
    check.Expect(record.ended, "the dialog did not close");
    check.Expect(!record.runProgress, "the dialog of one job told the progress of a whole run");
    std::vector<std::string> texts = record.texts;
    if (!texts.empty() && texts.front() == kNoProgress) texts.erase(texts.begin());
    check.Expect(texts == std::vector<std::string>{"(0000/0002)", "(0001/0002)"}, "progress " + Joined(record.texts));
    ExpectMenuState(check, tool, 1);

    std::vector<std::string> want;
    for (int sheet : {sample::kObjSheet, sample::kObj2Sheet}) {
        const sample::DrawnSheet drawn = sample::SampleFighterSheet(kSampleFighter, sheet);
        for (const sample::DrawnFrame& frame : drawn.frames) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%03X.BMP", drawn.prefix.c_str(), frame.number);
            want.push_back(name);
        }
    }
    std::sort(want.begin(), want.end());
    const std::vector<std::string> written = FilesIn(tool.Folder(), "P00_*.BMP");
    check.Expect(!want.empty() && written == want,
                 std::to_string(written.size()) + " files written, " + std::to_string(want.size()) + " frames");
    const std::string line = ToldClosingLine(tool);
    check.Expect(line == ClosingLine(want.size(), 0, tool.Folder()), "closing line " + Readable(line));
    Sleep(200);
    check.Expect(Screenshot(tool.MainWindow(), paths.shots + "\\main-window-preview.bmp"), "no screenshot");
}

void CheckMissingFirstSheet(const ToolSession& tool, const Paths& paths) {
    Check check("fighter job without its first sheet: the warning while (----/----), state 2, then (0001/0002)");
    bool boxSeen = false;
    const JobRecord record =
        FollowJob(tool, IDM_FIRST_FIGHTER + kMissingSheetFighter, [&](HWND box, const std::string& progress) {
            if (boxSeen) return;
            boxSeen = true;
            check.Expect(progress == kNoProgress, "the dialog read " + progress + " during the warning");
            ExpectMenuState(check, tool, 2);
            // A Convert command that reaches the window while its entry is grayed starts nothing.
            tool.Command(IDM_FIRST_FIGHTER + kSampleFighter);
            Sleep(kQuietMilliseconds / 3);
            int progressDialogs = 0;
            for (HWND dialog : tool.Dialogs()) progressDialogs += WideTextOf(dialog) == kProgressCaption;
            check.Expect(progressDialogs == 1, std::to_string(progressDialogs) + " progress dialogs during a job");
            ExpectBoxAndClose(check, box, messages::kFileNotFound, paths.gamePath("DATA\\OBJ\\P01.GRC"));
        });
    check.Expect(boxSeen, "no warning for the missing sheet");
    check.Expect(record.ended, "the dialog did not close");
    check.Expect(!record.texts.empty() && record.texts.back() == "(0001/0002)", "progress " + Joined(record.texts));
    check.Expect(FilesIn(tool.Folder(), "P01_A*.BMP").empty() && !FilesIn(tool.Folder(), "P01_B*.BMP").empty(),
                 "the OBJ2 sheet's frames alone should be written");
    ExpectMenuState(check, tool, 1);
}

void CheckVoiceJob(const ToolSession& tool, const Paths& paths) {
    Check check("Voice (id 253) runs the voice job: its archive is missing from the test disc, so it warns and ends");
    bool warned = false;
    const JobRecord record = FollowJob(tool, IDM_VOICE, [&](HWND box, const std::string&) {
        if (warned) return;
        warned = true;
        ExpectBoxAndClose(check, box, messages::kFileNotFound, paths.gamePath("DATA\\ZDX\\QAR98BGM.AFS"));
    });
    check.Expect(warned && record.ended, "no warning for the voice archive, or the dialog stayed");
    check.Expect(ShownClosingLine(tool).empty(), "a closing line for a job that wrote nothing");
    ExpectMenuState(check, tool, 1);
}

void RemoveOutput(const ToolSession& tool, const std::string& pattern) {
    for (const std::string& name : FilesIn(tool.Folder(), pattern)) DeleteFileA((tool.Folder() + "\\" + name).c_str());
}

// The sizes of the files matching `pattern`, to tell whether anything was written since.
std::vector<std::pair<std::string, std::int64_t>> Snapshot(const ToolSession& tool, const std::string& pattern) {
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    for (const std::string& name : FilesIn(tool.Folder(), pattern)) {
        sizes.emplace_back(name, SizeOfFile(tool.Folder() + "\\" + name));
    }
    return sizes;
}

// A second job right after a stop: the sample fighter, from a fresh dialog to its end.
void ExpectNextJobRuns(Check& check, const ToolSession& tool) {
    RemoveOutput(tool, "P00_*.BMP");
    const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
    check.Expect(record.appeared && record.ended, "the next job did not run to its end");
    check.Expect(!record.texts.empty() && record.texts.back() == "(0001/0002)", "next job " + Joined(record.texts));
    check.Expect(!FilesIn(tool.Folder(), "P00_*.BMP").empty(), "the next job wrote nothing");
    ExpectMenuState(check, tool, 1);
}

void CheckCancelDuringWarning(const ToolSession& tool) {
    Check check("Cancel while the worker waits in a warning: box and dialog go, nothing more is converted, state 1");
    RemoveOutput(tool, "P01_*.BMP");
    tool.Command(IDM_FIRST_FIGHTER + kMissingSheetFighter);
    const HWND box = WaitForMessageBox(tool, kDialogMilliseconds);
    const HWND dialog = ProgressDialog(tool);
    if (!check.Expect(box != nullptr && dialog != nullptr, "no warning with the progress dialog")) return;
    Press(ChildById(dialog, IDCANCEL, "Button"));
    check.Expect(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kAtOnceMilliseconds),
                 "the progress dialog did not close at once");
    check.Expect(WaitFor([&] { return !IsWindow(box); }, kDialogMilliseconds), "the warning box stayed");
    Sleep(kQuietMilliseconds);
    check.Expect(FilesIn(tool.Folder(), "P01_*.BMP").empty(), "the stopped job went on to the OBJ2 sheet");
    check.Expect(MessageBoxOf(tool) == nullptr && ProgressDialog(tool) == nullptr, "a box or dialog is left");
    ExpectMenuState(check, tool, 1);
    ExpectNextJobRuns(check, tool);
}

// Cancel while the worker is held inside a frame's write by the test build of
// the tool (shell/test_hold.h): the press meets a write on every run, however
// slow the machine, and the held file must stay on disk as far as it got.
void CheckCancelLongJob(const Paths& paths) {
    Check check(
        "Cancel in the middle of a long job, inside a write: the dialog goes at once, nothing is written after, "
        "the file being written stays cut short, another job runs");
    ToolSession tool;
    if (!check.Expect(tool.Start(paths.testTool(), paths.work + "\\held", paths.probe),
                      "the test build did not start")) {
        return;
    }
    tool.Command(IDM_OPEN);
    if (!check.Expect(ChooseInOpenDialog(tool, paths.executable()), "the Open dialog")) return;
    ExpectMenuState(check, tool, 1);

    const std::string pattern = std::string(kLongSheetPrefix) + "*.BMP";
    const std::string folder = tool.Folder() + "\\";
    tool.Command(IDM_FIRST_FIGHTER + kLongJobFighter);
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = ProgressDialog(tool)) != nullptr; }, kDialogMilliseconds);
    if (!check.Expect(dialog != nullptr, "no progress dialog")) return;
    const std::string first = folder + kLongSheetPrefix + "000.BMP";
    check.Expect(WaitFor([&] { return SizeOfFile(first) == kLongFrameBmpSize; }, kJobMilliseconds),
                 "the job wrote no first frame");
    check.Expect(ProgressText(dialog) == "(0000/0002)", "progress " + ProgressText(dialog));
    Screenshot(tool.MainWindow(), paths.shots + "\\progress-dialog.bmp");

    // From here the next piece that reaches the disk holds the worker.
    const HANDLE held = CreateEventA(nullptr, FALSE, FALSE, shell::kHeldEvent);
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, shell::kReleaseEvent);
    const bool holding = WaitForSingleObject(held, kJobMilliseconds) == WAIT_OBJECT_0;
    check.Expect(holding, "the worker was not held inside a write");
    const auto whenHeld = Snapshot(tool, pattern);
    const ULONGLONG pressed = GetTickCount64();
    Press(ChildById(dialog, IDCANCEL, "Button"));
    const bool gone = WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kDialogMilliseconds);
    const ULONGLONG took = GetTickCount64() - pressed;
    SetEvent(release);
    check.Expect(gone && took <= kAtOnceMilliseconds, "the dialog took " + std::to_string(took) + " ms to go");
    ExpectMenuState(check, tool, 1);

    const auto stopped = Snapshot(tool, pattern);
    Sleep(kQuietMilliseconds);
    const auto later = Snapshot(tool, pattern);
    auto told = [](const std::vector<std::pair<std::string, std::int64_t>>& files) {
        std::string text;
        for (const auto& [name, size] : files) text += name + " " + std::to_string(size) + "; ";
        return text;
    };
    check.Expect(stopped == later && later == whenHeld, "files were written after Cancel: held " + told(whenHeld) +
                                                            "stopped " + told(stopped) + "later " + told(later));
    check.Expect(later.size() < static_cast<std::size_t>(kLongFrameCount),
                 "the job ran to its end: " + std::to_string(later.size()) + " files");
    int shortFiles = 0;
    for (const auto& [name, size] : later) {
        if (size < kLongFrameBmpSize) ++shortFiles;
        check.Expect(size <= kLongFrameBmpSize, name + " is too long");
    }
    check.Expect(
        shortFiles == 1 && !later.empty() && later.back().second > 0 && later.back().second < kLongFrameBmpSize,
        std::to_string(shortFiles) + " files are cut short; the held one, the last, must be");
    CloseHandle(held);
    CloseHandle(release);
    RemoveOutput(tool, pattern);
    ExpectNextJobRuns(check, tool);
    check.Expect(tool.Exit(), "no clean exit");
}

// Cancels at random moments of the long job, each followed by a short job
// that must run to its end: no hang, no crash, no box or dialog left. The
// delays come from a fixed seed, so a failure can be run again as it was.
void CheckCancelStorm(const ToolSession& tool) {
    Check check("100 Cancels at random moments of a long job, each followed by a short job that runs to its end");
    std::mt19937 random(kStormSeed);
    std::uniform_int_distribution<int> delay(0, kStormLongestDelayMilliseconds);
    const std::string pattern = std::string(kLongSheetPrefix) + "*.BMP";
    for (int round = 0; round < kStormCancels; ++round) {
        const std::string where = "round " + std::to_string(round) + ": ";
        tool.Command(IDM_FIRST_FIGHTER + kLongJobFighter);
        HWND dialog = nullptr;
        if (!check.Expect(WaitFor([&] { return (dialog = ProgressDialog(tool)) != nullptr; }, kDialogMilliseconds),
                          where + "no progress dialog")) {
            return;
        }
        Sleep(static_cast<DWORD>(delay(random)));
        if (IsWindow(dialog)) Press(ChildById(dialog, IDCANCEL, "Button"));
        if (!check.Expect(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kDialogMilliseconds),
                          where + "the progress dialog stayed")) {
            return;
        }
        check.Expect(MessageBoxOf(tool) == nullptr, where + "a message box is left");

        // The short job has run to its end when its second sheet is written;
        // its progress texts may pass too quickly to be seen.
        RemoveOutput(tool, "P00_*.BMP");
        const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
        const bool ran = record.appeared && record.ended && !FilesIn(tool.Folder(), "P00_B*.BMP").empty();
        if (!check.Expect(ran, where + "the short job after Cancel did not run to its end: appeared " +
                                   std::to_string(record.appeared) + ", ended " + std::to_string(record.ended) +
                                   ", progress " + Joined(record.texts) + ", " +
                                   std::to_string(FilesIn(tool.Folder(), "P00_*.BMP").size()) + " files")) {
            return;
        }
        check.Expect(MessageBoxOf(tool) == nullptr && ProgressDialog(tool) == nullptr,
                     where + "a box or dialog is left");
        RemoveOutput(tool, pattern);
    }
    ExpectMenuState(check, tool, 1);
}

// Option, Output: sets the colour dialog to `red, green, blue` and confirms,
// or cancels it when `confirm` is false.
bool ChooseColour(const ToolSession& tool, bool confirm, int red, int green, int blue) {
    tool.Command(IDM_OUTPUT);
    const HWND dialog = WaitForDialogWith(tool, kRedField);
    if (dialog == nullptr) return false;
    if (confirm) {
        const bool set = SetText(GetDlgItem(dialog, kRedField), std::to_string(red)) &&
                         SetText(GetDlgItem(dialog, kGreenField), std::to_string(green)) &&
                         SetText(GetDlgItem(dialog, kBlueField), std::to_string(blue));
        if (!set) return false;
    }
    Press(ChildById(dialog, confirm ? IDOK : IDCANCEL, "Button"));
    return WaitFor([&] { return !IsWindow(dialog); }, kDialogMilliseconds);
}

// Runs the Gallery job (one picture, then the warning for the missing second
// file ends it) and returns GA000_.BMP.
std::vector<std::uint8_t> RunGallery(Check& check, const ToolSession& tool, const Paths& paths) {
    const std::string output = tool.Folder() + "\\GA000_.BMP";
    DeleteFileA(output.c_str());
    bool warned = false;
    const JobRecord record = FollowJob(tool, IDM_GALLERY, [&](HWND box, const std::string&) {
        if (warned) return;
        warned = true;
        ExpectBoxAndClose(check, box, messages::kFileNotFound, paths.gamePath("DATA\\GALLERY\\ART0_0\\01.GRC"));
    });
    check.Expect(record.ended && warned, "the Gallery job did not end on its missing second file");
    return ReadBytes(output);
}

void CheckBackgroundColour(const ToolSession& tool, const Paths& paths) {
    struct Step {
        const char* name;
        bool confirm;
        std::array<std::uint8_t, 3> transparent;  // blue, green, red in the file
        std::array<std::uint8_t, 3> half;
    };
    // Alpha 128 over white: 227, 177, 127 (red, green, blue); over pure red:
    // red (200 x 128 + 255 x 127) / 255 = 227, green 100 x 128 / 255 = 50, blue 0.
    const Step steps[] = {
        {"cancelled at start: white stays", false, {255, 255, 255}, {127, 177, 227}},
        {"confirmed as pure red", true, {0, 0, 255}, {0, 50, 227}},
        {"cancelled after red: red stays", false, {0, 0, 255}, {0, 50, 227}},
    };
    for (const Step& step : steps) {
        Check check(std::string("colour option ") + step.name + ": transparent pixels come out in the colour");
        check.Expect(ChooseColour(tool, step.confirm, 255, 0, 0), "the colour dialog");
        const std::vector<std::uint8_t> bmp = RunGallery(check, tool, paths);
        if (!check.Expect(!bmp.empty(), "no GA000_.BMP")) continue;
        const auto transparent = BmpPixel(bmp, kTransparentPixel.x, kTransparentPixel.y);
        const auto half = BmpPixel(bmp, kHalfPixel.x, kHalfPixel.y);
        const auto opaque = BmpPixel(bmp, kOpaquePixel.x, kOpaquePixel.y);
        check.Expect(transparent == step.transparent, "transparent pixel " + Bytes3(transparent));
        check.Expect(half == step.half, "alpha 128 pixel " + Bytes3(half));
        check.Expect(opaque == std::array<std::uint8_t, 3>{kOpaquePixel.blue, kOpaquePixel.green, kOpaquePixel.red},
                     "opaque pixel " + Bytes3(opaque));
    }
}

// ---- The additions: PNG, the output folder, すべて, drag and drop ----------

// The progress dialog whatever its caption (すべて names the job in hand there).
HWND AnyProgressDialog(const ToolSession& tool) {
    for (HWND dialog : tool.Dialogs()) {
        if (GetDlgItem(dialog, IDC_PROGRESS_TEXT) != nullptr && GetDlgItem(dialog, IDCANCEL) != nullptr) return dialog;
    }
    return nullptr;
}

bool MenuChecked(const ToolSession& tool, UINT id) {
    for (const MenuEntry& entry : tool.Menu()) {
        if (entry.id == id) return entry.checked;
    }
    return false;
}

// One try of Option, 出力先...: picks `folder` in the tool's folder chooser
// and confirms, or cancels when the chooser will not take it. False when the
// chooser did not come, take the folder or go.
bool TryOutputFolder(const ToolSession& tool, const std::string& folder) {
    tool.Command(IDM_OUTPUT_FOLDER);
    HWND chooser = nullptr;
    WaitFor(
        [&] {
            for (HWND dialog : tool.Dialogs()) {
                if (FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr) != nullptr) chooser = dialog;
            }
            return chooser != nullptr;
        },
        kDialogMilliseconds);
    if (chooser == nullptr) return false;
    const bool selected = tool.SelectInChooser(chooser, folder);
    Press(ChildById(chooser, selected ? IDOK : IDCANCEL, "Button"));
    const bool gone = WaitFor([&] { return !IsWindow(chooser); }, kDialogMilliseconds);
    return selected && gone;
}

// Option, 出力先...: picks `folder`. Wine's chooser now and then keeps a tree
// that will not select a folder made after it was filled; a chooser opened
// anew reads the folders again, so the choice is tried in a few.
constexpr int kChooserOpenings = 3;
bool ChooseOutputFolder(const ToolSession& tool, const std::string& folder) {
    for (int opening = 0; opening < kChooserOpenings; ++opening) {
        if (TryOutputFolder(tool, folder)) return true;
        std::printf("# the folder chooser is opened again for %s\n", folder.c_str());
    }
    return false;
}

void CheckPngOutput(const ToolSession& tool) {
    Check check("PNG で保存: on, the fighter job writes P00_*.PNG under the BMP names and no BMP; off again, BMP");
    check.Expect(!MenuChecked(tool, IDM_PNG), "PNG checked before it was chosen");
    const std::vector<std::string> bmps = FilesIn(tool.Folder(), "P00_*.BMP");
    RemoveOutput(tool, "P00_*.PNG");
    tool.Command(IDM_PNG);
    check.Expect(WaitFor([&] { return MenuChecked(tool, IDM_PNG); }, kMenuSettleMilliseconds), "PNG not checked");
    const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
    check.Expect(record.appeared && record.ended, "the PNG job did not run to its end");
    std::vector<std::string> pngs = FilesIn(tool.Folder(), "P00_*.PNG");
    for (std::string& name : pngs) name.replace(name.size() - 3, 3, "BMP");
    check.Expect(!bmps.empty() && pngs == bmps,
                 std::to_string(pngs.size()) + " PNG files for " + std::to_string(bmps.size()) + " BMP files");
    tool.Command(IDM_PNG);
    check.Expect(WaitFor([&] { return !MenuChecked(tool, IDM_PNG); }, kMenuSettleMilliseconds), "PNG still checked");
    RemoveOutput(tool, "P00_A000.BMP");
    const JobRecord bmp = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
    check.Expect(bmp.ended && SizeOfFile(tool.Folder() + "\\P00_A000.BMP") > 0, "PNG off: no BMP written");
}

// With PNG on, the preview shows each picture as the BMP job shows it, read
// back from the screen: the fighter's frames through their palette, the
// gallery picture flattened onto the background. Between the two runs of a
// picture another one is shown, so that a preview left as it was fails.
void CheckPngPreview(const ToolSession& tool, const Paths& paths) {
    Check check("PNG で保存: the preview on the screen is that of BMP output, for a fighter and a gallery picture");
    // The last job, CheckPngOutput's, converted the sample fighter to BMP.
    const std::vector<std::uint8_t> fighterBmp = PreviewOnScreen(tool);
    RunGallery(check, tool, paths);
    const std::vector<std::uint8_t> galleryBmp = PreviewOnScreen(tool);
    tool.Command(IDM_PNG);
    check.Expect(WaitFor([&] { return MenuChecked(tool, IDM_PNG); }, kMenuSettleMilliseconds), "PNG not checked");
    const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
    check.Expect(record.ended, "the PNG job did not run to its end");
    // The preview may be repainted late: a look that differs is made again a few times.
    std::vector<std::uint8_t> fighterPng;
    WaitFor([&] { return (fighterPng = PreviewOnScreen(tool)) == fighterBmp; }, kSettleMilliseconds);
    RunGallery(check, tool, paths);
    std::vector<std::uint8_t> galleryPng;
    WaitFor([&] { return (galleryPng = PreviewOnScreen(tool)) == galleryBmp; }, kSettleMilliseconds);
    tool.Command(IDM_PNG);
    check.Expect(WaitFor([&] { return !MenuChecked(tool, IDM_PNG); }, kMenuSettleMilliseconds), "PNG still checked");

    check.Expect(LitPixels(fighterBmp) > 0 && LitPixels(galleryBmp) > 0, "a black preview with BMP output");
    check.Expect(fighterBmp != galleryBmp, "the fighter and the gallery picture look the same");
    check.Expect(fighterPng == fighterBmp, "with PNG on the fighter's preview differs; " +
                                               std::to_string(LitPixels(fighterPng)) + " pixels not black");
    check.Expect(galleryPng == galleryBmp, "with PNG on the gallery picture's preview differs; " +
                                               std::to_string(LitPixels(galleryPng)) + " pixels not black");
    std::printf("# the preview's top left pixel with PNG on: %s\n", Bytes3(BmpPixel(fighterPng, 0, 0)).c_str());
}

// The folders of the output-folder checks, below WORK_FOLDER\folders.
void CheckOutputFolder(const Paths& paths) {
    const std::string base = paths.work + "\\folders";
    // Every folder the checks choose is there before the tool and its
    // dialogs first look at the folders.
    for (const char* folder : {"\\chosen", "\\gone\\deeper", "\\missing\\deeper"}) MakeFolder(base + folder);
    ToolSession tool;
    {
        Check check("出力先...: the fighter job's files land in the chosen folder and nowhere else");
        if (!check.Expect(tool.Start(paths.tool, base + "\\tool", paths.probe), "the tool did not start")) return;
        tool.Command(IDM_OPEN);
        check.Expect(ChooseInOpenDialog(tool, paths.executable()), "the Open dialog");
        ExpectMenuState(check, tool, 1);
        const std::string chosen = base + "\\chosen";
        check.Expect(ChooseOutputFolder(tool, chosen), "the folder chooser");
        check.Expect(MessageBoxOf(tool) == nullptr, "a warning for a good folder");
        const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
        check.Expect(record.appeared && record.ended, "the job did not run to its end");
        check.Expect(!FilesIn(chosen, "P00_*.BMP").empty(), "no P00_ files in the chosen folder");
        check.Expect(FilesIn(tool.Folder(), "*.BMP").empty() && FilesIn(base, "*.BMP").empty(),
                     "files written beside the tool or above the chosen folder");
        Screenshot(tool.MainWindow(), paths.shots + "\\output-folder-main-window.bmp");
    }
    {
        // The run script mounts a read-only file system there when it may.
        Check check("出力先...: a read-only folder is refused with its message; the folder chosen before stays");
        const std::string readOnly = paths.work + "\\readonly";
        if (GetFileAttributesA(readOnly.c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::printf("# no read-only folder at %s: the refusal of one is not tried\n", readOnly.c_str());
        } else {
            check.Expect(ChooseOutputFolder(tool, readOnly), "the folder chooser");
            ExpectBoxAndClose(check, WaitForMessageBox(tool, kDialogMilliseconds), messages::kOutputFolderReadOnly,
                              readOnly + "\\");
            const std::string chosen = base + "\\chosen";
            for (const std::string& name : FilesIn(chosen, "P00_*.BMP")) DeleteFileA((chosen + "\\" + name).c_str());
            FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
            check.Expect(!FilesIn(chosen, "P00_*.BMP").empty(), "the job did not write into the folder chosen before");
            check.Expect(FilesIn(readOnly, "*.*").empty(), "files in the read-only folder");
        }
    }
    {
        Check check(
            "a chosen folder whose parent has become a file is refused before the job with its message: "
            "no dialog, nothing written, state 1");
        const std::string gone = base + "\\gone";
        const std::string deeper = gone + "\\deeper";
        check.Expect(ChooseOutputFolder(tool, deeper), "the folder chooser");
        // Wine may keep the folder a moment after the chooser that showed it
        // is gone: it is removed until a file can take its name.
        const bool replaced = WaitFor(
            [&] {
                RemoveTree(gone);
                return WriteBytes(gone, {'x'});
            },
            kDialogMilliseconds, 50);
        check.Expect(replaced, "the chosen folder's parent could not be replaced by a file");
        tool.Command(IDM_FIRST_FIGHTER + kSampleFighter);
        ExpectBoxAndClose(check, WaitForMessageBox(tool, kDialogMilliseconds), messages::kOutputFolderNotAFolder,
                          deeper + "\\");
        check.Expect(AnyProgressDialog(tool) == nullptr, "a progress dialog for a refused folder");
        ExpectMenuState(check, tool, 1);
        check.Expect(FilesIn(tool.Folder(), "*.BMP").empty() && FilesIn(base, "*.BMP").empty(), "files written");
    }
    {
        Check check("a chosen folder that has gone with its parent is made again, as the command line makes --out");
        const std::string missing = base + "\\missing";
        const std::string deeper = missing + "\\deeper";
        check.Expect(ChooseOutputFolder(tool, deeper), "the folder chooser");
        RemoveTree(missing);
        const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
        check.Expect(record.appeared && record.ended, "the job did not run to its end");
        check.Expect(!FilesIn(deeper, "P00_*.BMP").empty(), "no P00_ files in the folder made again");
    }
    Check check("Exit ends the tool with exit code 0");
    check.Expect(tool.Exit(), "no clean exit");
}

// Follows a すべて run until its dialog goes, closing any warning; the
// captions it showed, in order, one entry per change.
// The texts of the whole run's progress go to `runTexts`, when given.
std::vector<std::string> FollowAllJobs(const ToolSession& tool, HWND dialog, int& boxes,
                                       const std::function<bool(const std::string&)>& stopAt = {},
                                       std::vector<std::string>* runTexts = nullptr) {
    std::vector<std::string> captions;
    WaitFor(
        [&] {
            if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
            const std::string caption = TextOf(dialog);
            if (captions.empty() || captions.back() != caption) captions.push_back(caption);
            if (runTexts != nullptr) {
                const std::string run = TextOf(GetDlgItem(dialog, IDC_RUN_PROGRESS_TEXT));
                if (runTexts->empty() || runTexts->back() != run) runTexts->push_back(run);
            }
            if (HWND box = MessageBoxOf(tool)) {
                ++boxes;
                Press(ChildById(box, IDOK, "Button"));
                WaitFor([&] { return !IsWindow(box); }, kDialogMilliseconds);
            }
            return stopAt && stopAt(caption);
        },
        kAllMilliseconds, 20);
    return captions;
}

// "アカネ (01/51)": the position of the job in the caption, or 0.
int JobPosition(const std::string& caption) {
    const std::size_t open = caption.rfind('(');
    if (open == std::string::npos) return 0;
    return std::atoi(caption.c_str() + open + 1);
}

// "全体 (DONE/ALL)" of すべて's dialog: ALL the files of every job as the jobs
// count them, DONE never going back and reaching the last job.
void ExpectRunProgress(Check& check, const std::vector<std::string>& texts) {
    int files = 0;
    for (int command = 0; command < kJobCommandCount; ++command)
        files += JobFileCount(static_cast<JobCommand>(command));
    int last = -1;
    const std::string prefix = "\x91S\x91\xcc (";
    for (const std::string& text : texts) {
        // The dialog comes with its template's line, which the first job replaces.
        if (last == -1 && text == prefix + (kNoProgress + 1)) continue;
        int done = -1;
        int all = -1;
        const bool read = text.compare(0, prefix.size(), prefix) == 0 &&
                          std::sscanf(text.c_str() + prefix.size(), "%d/%d)", &done, &all) == 2;
        if (!check.Expect(
                read && all == files && done >= last && done < files,
                "run progress " + Readable(text) + " after " + std::to_string(last) + " of " + std::to_string(files))) {
            return;
        }
        last = done;
    }
    check.Expect(last >= files - JobFileCount(JobCommand::Voice) - JobFileCount(JobCommand::Other),
                 "the run's progress stopped at " + std::to_string(last));
    std::printf("# すべて showed %zu of its run progress texts, the last at %d of %d files\n", texts.size(), last,
                files);
}

// After すべて the main window tells what the run wrote: every write, of
// which the later files of a name replaced earlier ones, into the tool's
// folder. The run script holds the count against qarconv.exe's summary.
void ExpectClosingLineAfterAll(Check& check, const ToolSession& tool, const Paths& paths, int warnings) {
    const std::string line = ToldClosingLine(tool);
    const std::size_t onDisk = FilesIn(tool.Folder(), "*.*").size() - 1;  // less the tool itself
    const std::size_t written = std::strtoul(line.c_str(), nullptr, 10);
    check.Expect(written >= onDisk && line == ClosingLine(written, warnings, tool.Folder()),
                 "closing line " + Readable(line) + " for " + std::to_string(onDisk) + " files on disk");
    std::printf("# すべて closing line: %zu files written\n", written);
    tool.MoveTo(0, 0);
    Sleep(300);
    check.Expect(WriteBytes(paths.shots + "\\main-window-after-all.bmp", ScreenBmp(kSmallScreen)), "no screenshot");
}

// すべて on the full sample disc: every job in the command line's order in one
// dialog. The run script compares the files with qarconv.exe convert all.
void CheckAllJobs(const Paths& paths) {
    const std::string disc = paths.work + "\\alldisc";
    {
        Check check("fixture: the sample disc for すべて");
        check.Expect(sample::WriteSampleDisc(disc) == 0, disc);
    }
    ToolSession tool;
    {
        Check check(
            "すべて: one progress dialog whose caption names each job in turn, from the first fighter (01/51) to "
            "Voice (51/51); no warning; state 2 while it runs, 1 after");
        if (!check.Expect(tool.Start(paths.tool, paths.work + "\\all", paths.probe), "the tool did not start")) return;
        tool.Command(IDM_OPEN);
        check.Expect(ChooseInOpenDialog(tool, disc + "\\" + kExecutableName), "the Open dialog");
        ExpectMenuState(check, tool, 1);
        tool.Command(IDM_ALL);
        HWND dialog = nullptr;
        if (!check.Expect(WaitFor([&] { return (dialog = AnyProgressDialog(tool)) != nullptr; }, kDialogMilliseconds),
                          "no progress dialog")) {
            return;
        }
        ExpectMenuState(check, tool, 2);
        int boxes = 0;
        bool shot = false;
        std::vector<std::string> runTexts;
        std::vector<std::string> captions = FollowAllJobs(
            tool, dialog, boxes,
            [&](const std::string& caption) {
                if (!shot && JobPosition(caption) >= 2) {
                    shot = Screenshot(tool.MainWindow(), paths.shots + "\\all-jobs-dialog.bmp");
                }
                return false;
            },
            &runTexts);
        // The dialog comes with its template's caption, which the first job replaces.
        if (!captions.empty() && captions.front() == "Process...") captions.erase(captions.begin());
        check.Expect(!IsWindow(dialog) || !IsWindowVisible(dialog), "the dialog did not close");
        check.Expect(boxes == 0, std::to_string(boxes) + " warnings");
        check.Expect(!captions.empty() && Readable(captions.front()) == "アカネ (01/51)",
                     "first caption " + (captions.empty() ? std::string("none") : Readable(captions.front())));
        check.Expect(!captions.empty() && Readable(captions.back()) == "音声 (51/51)",
                     "last caption " + (captions.empty() ? std::string("none") : Readable(captions.back())));
        int last = 0;
        for (const std::string& caption : captions) {
            check.Expect(JobPosition(caption) == last || JobPosition(caption) == last + 1,
                         "caption " + Readable(caption) + " after job " + std::to_string(last));
            last = JobPosition(caption);
        }
        std::printf("# すべて showed %zu of its 51 captions\n", captions.size());
        ExpectMenuState(check, tool, 1);
        ExpectRunProgress(check, runTexts);
        ExpectClosingLineAfterAll(check, tool, paths, boxes);
    }
    {
        Check check(
            "すべて cancelled in its third job: the dialog goes at once, no later job writes, the tool stays usable");
        const std::string cancelled = paths.work + "\\all-cancelled";
        MakeFolder(cancelled);
        check.Expect(ChooseOutputFolder(tool, cancelled), "the folder chooser");
        tool.Command(IDM_ALL);
        HWND dialog = nullptr;
        if (!check.Expect(WaitFor([&] { return (dialog = AnyProgressDialog(tool)) != nullptr; }, kDialogMilliseconds),
                          "no progress dialog")) {
            return;
        }
        int boxes = 0;
        FollowAllJobs(tool, dialog, boxes, [](const std::string& caption) { return JobPosition(caption) >= 3; });
        const int at = JobPosition(TextOf(dialog));
        Press(ChildById(dialog, IDCANCEL, "Button"));
        check.Expect(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kAtOnceMilliseconds),
                     "the dialog did not go at once");
        ExpectMenuState(check, tool, 1);
        const std::vector<std::string> stopped = FilesIn(cancelled, "*.*");
        Sleep(kQuietMilliseconds);
        check.Expect(FilesIn(cancelled, "*.*") == stopped, "files were written after Cancel");
        // Fighters are written as Pnn_: nothing of a fighter past the one in hand, nor of the later jobs.
        char next[16];
        std::snprintf(next, sizeof next, "P%02X_*.BMP", at + 1);
        check.Expect(FilesIn(cancelled, next).empty() && FilesIn(cancelled, "GA*.BMP").empty() &&
                         FilesIn(cancelled, "*.WAV").empty(),
                     "a later job wrote after Cancel in job " + std::to_string(at));
        check.Expect(MessageBoxOf(tool) == nullptr && AnyProgressDialog(tool) == nullptr, "a box or dialog is left");
        // The file that Cancel cut short stays on disk, but was not written whole.
        const std::string line = ToldClosingLine(tool);
        const bool toldStopped = line == ClosingLine(stopped.size(), 0, cancelled, true) ||
                                 (!stopped.empty() && line == ClosingLine(stopped.size() - 1, 0, cancelled, true));
        check.Expect(toldStopped,
                     "closing line " + Readable(line) + " for " + std::to_string(stopped.size()) + " files on disk");
        for (const std::string& name : FilesIn(cancelled, "P00_*.BMP")) DeleteFileA((cancelled + "\\" + name).c_str());
        const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
        check.Expect(record.appeared && record.ended && !FilesIn(cancelled, "P00_*.BMP").empty(),
                     "the job after Cancel did not run to its end");
    }
    Check check("Exit ends the tool with exit code 0");
    check.Expect(tool.Exit(), "no clean exit");
}

// Opens a menu of the bar by its access key, as Alt and the key do.
void OpenMenu(const ToolSession& tool, char key) {
    SetForegroundWindow(tool.MainWindow());
    PostMessageA(tool.MainWindow(), WM_SYSCOMMAND, SC_KEYMENU, key);
    Sleep(500);
}

void CloseMenus() {
    for (int i = 0; i < 2; ++i) {
        keybd_event(VK_ESCAPE, 0, 0, 0);
        keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    }
    Sleep(300);
}

// With the window at the screen's top left, the open Convert menu: every
// entry lies inside a 1024 x 768 screen, four columns side by side. The
// screenshots are of that part of the screen, with a game open and PNG on.
void CheckMenusOnSmallScreen(const ToolSession& tool, const Paths& paths) {
    tool.MoveTo(0, 0);
    tool.Command(IDM_PNG);
    {
        Check check("the Convert menu in four columns: every entry on a 1024 x 768 screen, すべて too");
        OpenMenu(tool, 'c');
        int inside = 0;
        int entries = 0;
        std::vector<LONG> lefts;
        bool inConvert = false;
        for (const MenuEntry& entry : tool.Menu()) {
            if (entry.depth == 0) inConvert = entry.text == L"&Convert";
            if (!inConvert || entry.depth == 0 || entry.separator) continue;
            ++entries;
            const RECT& r = entry.rect;
            const bool within = r.right > r.left && r.bottom > r.top && r.left >= kSmallScreen.left &&
                                r.top >= kSmallScreen.top && r.right <= kSmallScreen.right &&
                                r.bottom <= kSmallScreen.bottom;
            inside += within;
            if (!within) {
                check.Expect(false, "entry " + std::to_string(entry.id) + " at " + std::to_string(r.left) + "," +
                                        std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
                                        std::to_string(r.bottom));
            }
            if (entry.columnBreak || lefts.empty()) lefts.push_back(r.left);
        }
        check.Expect(entries == kGrayedBoth && inside == entries,
                     std::to_string(inside) + " of " + std::to_string(entries) + " entries on the screen");
        check.Expect(lefts.size() == 4 && std::is_sorted(lefts.begin(), lefts.end()) &&
                         std::adjacent_find(lefts.begin(), lefts.end()) == lefts.end(),
                     "the columns do not stand side by side");
        check.Expect(WriteBytes(paths.shots + "\\menu-convert.bmp", ScreenBmp(kSmallScreen)), "no screenshot");
        CloseMenus();
    }
    {
        Check check("screenshot: menu-option");
        OpenMenu(tool, 'o');
        check.Expect(WriteBytes(paths.shots + "\\menu-option.bmp", ScreenBmp(kSmallScreen)), "no screenshot");
        CloseMenus();
    }
    tool.Command(IDM_PNG);
}

// Drops `path` on a fresh session's window; the session is left open.
void CheckDrops(const Paths& paths, const std::string& image) {
    struct Case {
        const char* name;
        std::string path;
        std::string title;  // the game's name in the title
    };
    const Case cases[] = {
        {"the executable", paths.executable(), "disc"},
        {"the game folder", paths.disc(), "disc"},
        {"a disc image", image, "disc.iso"},
    };
    int number = 0;
    for (const Case& c : cases) {
        Check check(std::string("drag and drop of ") + c.name +
                    " opens it as Open does: state 1, the title names the game");
        ToolSession tool;
        if (!check.Expect(tool.Start(paths.tool, paths.work + "\\drop" + std::to_string(number++), paths.probe),
                          "the tool did not start")) {
            continue;
        }
        check.Expect(tool.Drop(c.path), "the drop was not posted");
        ExpectMenuState(check, tool, 1);
        check.Expect(MessageBoxOf(tool) == nullptr, "a warning for a good drop");
        check.Expect(TextOf(tool.MainWindow()) == TitleWithGame(c.title),
                     "title " + Readable(TextOf(tool.MainWindow())));
        // A second drop, like Open once a game is open, does nothing.
        tool.Drop(c.path);
        Sleep(kQuietMilliseconds / 3);
        check.Expect(MessageBoxOf(tool) == nullptr, "a second drop was looked at");
        check.Expect(tool.Exit(), "no clean exit");
    }
    Check check("drag and drop of a text file: the warning that the file cannot be read, state 0, title unchanged");
    ToolSession tool;
    if (!check.Expect(tool.Start(paths.tool, paths.work + "\\drop-text", paths.probe), "the tool did not start"))
        return;
    const std::string text = tool.Folder() + "\\readme.txt";
    WriteBytes(text, {'h', 'e', 'l', 'l', 'o', '\r', '\n'});
    check.Expect(tool.Drop(text), "the drop was not posted");
    ExpectBoxAndClose(check, WaitForMessageBox(tool, kDialogMilliseconds), messages::kFileUnreadable, text);
    ExpectMenuState(check, tool, 0);
    check.Expect(TextOf(tool.MainWindow()) == kWindowTitle, "title " + Readable(TextOf(tool.MainWindow())));
    check.Expect(tool.Exit(), "no clean exit");
}

void CheckExitDuringJob(const Paths& paths) {
    Check check("closing the main window during a job stops the worker; the tool ends with exit code 0");
    ToolSession tool;
    if (!check.Expect(tool.Start(paths.tool, paths.work + "\\closing", paths.probe), "the tool did not start")) return;
    tool.Command(IDM_OPEN);
    check.Expect(ChooseInOpenDialog(tool, paths.executable()), "the Open dialog");
    tool.Command(IDM_FIRST_FIGHTER + kLongJobFighter);
    const std::string first = tool.Folder() + "\\" + kLongSheetPrefix + "000.BMP";
    check.Expect(WaitFor([&] { return SizeOfFile(first) > 0; }, kJobMilliseconds), "the job wrote nothing");
    PostMessageA(tool.MainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    const int code = tool.WaitForEnd(kJobMilliseconds);
    check.Expect(code == 0, "exit code " + std::to_string(code));
    // Had the worker not been stopped, the tool would have waited for the job's end.
    const auto written = Snapshot(tool, std::string(kLongSheetPrefix) + "*.BMP");
    check.Expect(written.size() < static_cast<std::size_t>(kLongFrameCount), "the job ran to its end");
    RemoveOutput(tool, std::string(kLongSheetPrefix) + "*.BMP");
}

int Run(const Paths& paths) {
    {
        Check check("fixture: the test disc");
        check.Expect(WriteTestDisc(paths.disc()), paths.disc());
    }
    CheckResources(paths.tool);
    {
        ToolSession tool;
        {
            Check check("start: the tool starts and its menu can be read");
            if (!check.Expect(tool.Start(paths.tool, paths.work + "\\main", paths.probe), "no main window")) {
                return 1;
            }
        }
        CheckStartWindow(tool);
        CheckMenuTree(tool);
        CheckAboutBox(tool, paths);
        CheckOpenCancelled(tool);
        CheckRefusals(tool, paths);
        CheckOpenAccepted(tool, paths);
        CheckMenusOnSmallScreen(tool, paths);
        CheckFighterJob(tool, paths);
        CheckPngOutput(tool);
        CheckPngPreview(tool, paths);
        CheckMissingFirstSheet(tool, paths);
        CheckVoiceJob(tool, paths);
        CheckCancelDuringWarning(tool);
        CheckCancelStorm(tool);
        CheckBackgroundColour(tool, paths);
        Check check("Exit ends the tool with exit code 0");
        check.Expect(tool.Exit(), "no clean exit");
    }
    CheckExitDuringJob(paths);
    CheckCancelLongJob(paths);
    CheckOutputFolder(paths);
    CheckAllJobs(paths);
    return FailedChecks() == 0 ? 0 : 1;
}

// A second session of the tool on a disc image of the test disc, which the
// run script makes after Run() wrote the disc. The fighter job writes into
// WORK_FOLDER\image; the script compares those files with the ones the first
// session wrote from the folder.
int RunFromImage(const Paths& paths, const std::string& image) {
    ToolSession tool;
    {
        Check check("start: the tool starts for the disc image");
        if (!check.Expect(tool.Start(paths.tool, paths.work + "\\image", paths.probe), "no main window")) return 1;
    }
    {
        Check check("Open offers disc images (*.iso) as the second file type");
        tool.Command(IDM_OPEN);
        const HWND dialog = WaitForDialogWith(tool, kFileNameCombo);
        if (check.Expect(dialog != nullptr, "no Open dialog")) {
            const HWND types = GetDlgItem(dialog, kFileTypeCombo);
            DWORD_PTR count = 0;
            SendMessageTimeoutA(types, CB_GETCOUNT, 0, 0, SMTO_BLOCK, kDialogMilliseconds, &count);
            check.Expect(count == 2, std::to_string(count) + " file types");
            // The list's items come back in UTF-16 from the dialog, whichever form is asked.
            wchar_t second[256] = {};
            SendMessageTimeoutW(types, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(second), SMTO_BLOCK,
                                kDialogMilliseconds, nullptr);
            char shiftJis[512] = {};
            WideCharToMultiByte(kShiftJisCodePage, 0, second, -1, shiftJis, sizeof shiftJis, nullptr, nullptr);
            check.Expect(std::strncmp(shiftJis, kImageFilterText, std::strlen(kImageFilterText)) == 0,
                         "second file type " + Readable(std::string(shiftJis)));
            Press(ChildById(dialog, IDCANCEL, "Button"));
            check.Expect(WaitFor([&] { return !IsWindow(dialog); }, kDialogMilliseconds), "the Open dialog stayed");
            ExpectMenuState(check, tool, 0);
        }
    }
    {
        Check check("Open accepts a disc image of the test disc: Open grayed, every Convert entry enabled (state 1)");
        tool.Command(IDM_OPEN);
        check.Expect(ChooseInOpenDialog(tool, image), "the Open dialog");
        Sleep(300);
        check.Expect(MessageBoxOf(tool) == nullptr, "a warning for a good disc image");
        ExpectMenuState(check, tool, 1);
        check.Expect(TextOf(tool.MainWindow()) == TitleWithGame("disc.iso"),
                     "title " + Readable(TextOf(tool.MainWindow())));
    }
    {
        Check check("fighter job from the disc image: the dialog closes by itself, frames written");
        const JobRecord record = FollowJob(tool, IDM_FIRST_FIGHTER + kSampleFighter);
        check.Expect(record.appeared, "no progress dialog");
        check.Expect(record.ended, "the dialog did not close");
        check.Expect(MessageBoxOf(tool) == nullptr, "a warning");
        check.Expect(!FilesIn(tool.Folder(), "P00_*.BMP").empty(), "no P00_ files written");
        Sleep(200);
        check.Expect(Screenshot(tool.MainWindow(), paths.shots + "\\image-main-window.bmp"), "no screenshot");
    }
    {
        Check check("Exit ends the tool with exit code 0");
        check.Expect(tool.Exit(), "no clean exit");
    }
    CheckDrops(paths, image);
    return FailedChecks() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qar::wine

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: qar_gui_driver TOOL_EXE PROBE_DLL WORK_FOLDER SCREENSHOT_FOLDER [DISC_IMAGE]\n");
        return 2;
    }
    qar::wine::Paths paths{argv[1], argv[2], argv[3], argv[4]};
    qar::wine::MakeFolder(paths.work);
    qar::wine::MakeFolder(paths.shots);
    if (argc == 6) return qar::wine::RunFromImage(paths, argv[5]);
    return qar::wine::Run(paths);
}
