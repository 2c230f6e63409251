/*
 * Loads an executable as plain data and compares its Japanese menu, two dialogs and icon group
 * with expected values written out in the code. CheckResources opens the module, runs the checks
 * one after another and frees the module at the end. For a dialog or icon, ResourceBytes copies
 * the resource out and a TemplateReader walks the copy. ParseDialog turns a dialog's bytes into a
 * DialogTemplate, the same type that holds the expected values, so CheckDialog compares the two
 * field by field. Results go through Check objects, whose Expect also decides whether a check can
 * go on.
 */
#include "tests/wine/resource_check.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/wine/driver_support.h"

namespace qar::wine {
namespace {

constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
// MAKELANGID puts the sublanguage above the low ten bits: (1 << 10) | 0x11 = 1041.
static_assert(kJapanese == 1041);
constexpr WORD kOrdinalMark = 0xFFFF;
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kNoId = 0xFFFF;  // -1, the id of controls nobody addresses
constexpr DWORD kAboutBoxStyle = 0x00C800C0;
// DS_SETFONT has to be part of this: the style is compared whole, and ParseDialog reads a font
// only when that bit is set.
constexpr DWORD kProgressStyle = WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
constexpr WORD kFontPoints = 9;
constexpr wchar_t kFontName[] = L"ＭＳ ゴシック";

// The expected tables fill this by position, so reordering the fields silently shifts their
// values.
struct ControlTemplate {
    DWORD style;
    DWORD extendedStyle;
    short x, y, cx, cy;
    WORD id;
    WORD classAtom;  // 0 when the class is named
    std::wstring className;
    std::wstring text;  // a named text, or "#n" for an ordinal
};

// One dialog, either parsed from the executable or written out as the expected value. It is also
// filled by position; points and font stay 0 and empty when a parsed template carries no font.
struct DialogTemplate {
    DWORD style;
    DWORD extendedStyle;
    short x, y, cx, cy;
    std::wstring caption;
    WORD points = 0;
    std::wstring font;
    std::vector<ControlTemplate> controls;
};

// A bounded reader over one resource's bytes.
class TemplateReader {
public:
    // Keeps only the pointer, so the bytes must outlive the reader.
    TemplateReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    // Failure is sticky: once a read has run past the end this stays false, so a caller may read
    // many fields and ask once afterwards.
    bool ok() const { return ok_; }
    WORD Word() {
        WORD value = 0;
        Read(&value, sizeof value);
        return value;
    }
    DWORD Dword() {
        DWORD value = 0;
        Read(&value, sizeof value);
        return value;
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring String() {
        std::wstring text;
        // A failed Word returns 0 and clears ok_, so a string without its terminator ends the loop
        // at the end of the bytes instead of running on.
        for (WORD c = Word(); ok_ && c != 0; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }
    // A name or ordinal field: 0 for none, 0xFFFF and a number, or a string.
    std::wstring NameOrOrdinal(WORD& ordinal) {
        ordinal = 0;
        const WORD first = Word();
        if (first == 0) return {};
        if (first == kOrdinalMark) {
            ordinal = Word();
            return L"#" + std::to_wstring(ordinal);
        }
        // The word already read is the first character of the string, so it is put back in front
        // of the rest.
        std::wstring text(1, static_cast<wchar_t>(first));
        return text + String();
    }
    // Rounds up to a multiple of four counted from the start of the resource: 30 becomes 32, and
    // 32 stays. This may step past the end; the next Read then fails.
    void AlignDword() { position_ = (position_ + 3) & ~std::size_t{3}; }

private:
    void Read(void* out, std::size_t count) {
        // Nothing is copied unless all of the bytes are there. The caller's value keeps its
        // initial 0 and the position does not move.
        if (!ok_ || position_ + count > size_) {
            ok_ = false;
            return;
        }
        std::memcpy(out, bytes_ + position_, count);
        position_ += count;
    }
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// Returns a copy, so the result does not depend on the module staying loaded. Empty when the
// resource is not found or cannot be locked.
std::optional<std::vector<std::uint8_t>> ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    const HRSRC found = FindResourceExA(module, type, name, language);
    if (found == nullptr) return std::nullopt;
    const HGLOBAL loaded = ::LoadResource(module, found);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (bytes == nullptr) return std::nullopt;
    return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module, found));
}

// Reads the fields strictly in their stored order, since each one starts where the last ended.
// Returns nothing for a template that is cut short or that names a menu or a dialog class of its
// own.
std::optional<DialogTemplate> ParseDialog(const std::vector<std::uint8_t>& bytes) {
    TemplateReader reader(bytes.data(), bytes.size());
    DialogTemplate dialog{};
    dialog.style = reader.Dword();
    dialog.extendedStyle = reader.Dword();
    const WORD count = reader.Word();
    dialog.x = reader.Short();
    dialog.y = reader.Short();
    dialog.cx = reader.Short();
    dialog.cy = reader.Short();
    WORD ordinal = 0;
    // An ordinal comes back as "#n", so a numbered menu is turned down just like a named one.
    if (!reader.NameOrOrdinal(ordinal).empty()) return std::nullopt;  // no menu
    if (!reader.NameOrOrdinal(ordinal).empty()) return std::nullopt;  // the default dialog class
    dialog.caption = reader.String();
    // The point size and font name are present only under this style bit; reading them without it
    // would take the first control's bytes for a font.
    if ((dialog.style & DS_SETFONT) != 0) {
        dialog.points = reader.Word();
        dialog.font = reader.String();
    }
    for (WORD i = 0; i < count && reader.ok(); ++i) {
        // Each control starts on a four-byte boundary, while the strings before it may end on any
        // even offset.
        reader.AlignDword();
        ControlTemplate control{};
        control.style = reader.Dword();
        control.extendedStyle = reader.Dword();
        control.x = reader.Short();
        control.y = reader.Short();
        control.cx = reader.Short();
        control.cy = reader.Short();
        control.id = reader.Word();
        control.className = reader.NameOrOrdinal(control.classAtom);
        WORD textOrdinal = 0;
        control.text = reader.NameOrOrdinal(textOrdinal);
        const WORD extra = reader.Word();
        for (WORD skip = 0; skip < extra; ++skip) reader.Word();
        dialog.controls.push_back(control);
    }
    // Covers every read above, including a last control that was pushed with zeros in its missing
    // fields.
    if (!reader.ok()) return std::nullopt;
    return dialog;
}

// A class may be stored as an atom or by name. A stored 0x0080 matches kButtonAtom directly; a
// stored "Button" leaves classAtom at 0 and matches "BUTTON" through the comparison that ignores
// case.
bool SameClass(const ControlTemplate& control, WORD atom, const wchar_t* name) {
    return control.classAtom == atom || _wcsicmp(control.className.c_str(), name) == 0;
}

void CheckDialog(HMODULE module, const char* name, const DialogTemplate& want) {
    Check check(std::string("resource: dialog ") + name + " template (Japanese, styles, places, font, texts)");
    const auto bytes = ResourceBytes(module, RT_DIALOG, name, kJapanese);
    if (!check.Expect(bytes.has_value(), "no Japanese dialog resource")) return;
    const auto got = ParseDialog(*bytes);
    if (!check.Expect(got.has_value(), "the template does not parse")) return;
    check.Expect(got->style == want.style, "style " + std::to_string(got->style));
    check.Expect(got->extendedStyle == WS_EX_DLGMODALFRAME, "extended style " + std::to_string(got->extendedStyle));
    check.Expect(got->x == want.x && got->y == want.y && got->cx == want.cx && got->cy == want.cy, "place or size");
    check.Expect(got->caption == want.caption, "caption " + Readable(got->caption));
    check.Expect(got->points == kFontPoints && got->font == kFontName, "font " + Readable(got->font));
    // The loop below indexes both lists by the same i, so it must not run when their lengths
    // differ.
    if (!check.Expect(got->controls.size() == want.controls.size(), "control count")) return;
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
        const ControlTemplate& a = got->controls[i];
        const ControlTemplate& b = want.controls[i];
        const std::string which = "control " + std::to_string(i) + ": ";
        check.Expect(a.style == b.style, which + "style " + std::to_string(a.style));
        check.Expect(a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy, which + "place or size");
        check.Expect(a.id == b.id, which + "id " + std::to_string(a.id));
        check.Expect(SameClass(a, b.classAtom, b.className.c_str()), which + "class");
        // Case is ignored here, so "MYAPP" also passes for "MyApp"; the caption above must match
        // exactly.
        check.Expect(_wcsicmp(a.text.c_str(), b.text.c_str()) == 0, which + "text " + Readable(a.text));
    }
}

void CheckIconGroup(HMODULE module) {
    Check check("resource: icon group MYAPP holds a 32 x 32 and a 16 x 16 icon of 16 colours");
    const auto group = ResourceBytes(module, RT_GROUP_ICON, "MYAPP", kJapanese);
    // Six bytes cover the three header words, so the count below is a real value and not the 0 of
    // a failed read.
    if (!check.Expect(group.has_value() && group->size() >= 6, "no Japanese icon group")) return;
    TemplateReader reader(group->data(), group->size());
    reader.Word();
    reader.Word();
    const WORD count = reader.Word();
    check.Expect(count == 2, "icon count " + std::to_string(count));
    std::vector<int> sides;
    for (WORD i = 0; i < count && reader.ok(); ++i) {
        // Width and height are one byte each, read together as a little-endian word: 32 x 32 gives
        // 0x2020, with the width in the low byte. The colour count below is the low byte of its
        // word in the same way.
        const WORD widthHeight = reader.Word();
        const WORD coloursReserved = reader.Word();
        reader.Word();  // planes
        const WORD bits = reader.Word();
        reader.Dword();  // bytes
        const WORD iconId = reader.Word();
        const int side = widthHeight & 0xFF;
        sides.push_back(side);
        check.Expect((widthHeight >> 8) == side && (coloursReserved & 0xFF) == 16 && bits == 4,
                     "icon " + std::to_string(i) + " is not square, 16 colours, 4 bits");
        // The group entry only describes the icon; its id leads to the RT_ICON resource that holds
        // the image.
        const auto image = ResourceBytes(module, RT_ICON, MAKEINTRESOURCEA(iconId), kJapanese);
        BITMAPINFOHEADER header{};
        if (check.Expect(image.has_value() && image->size() >= sizeof header, "icon image missing")) {
            std::memcpy(&header, image->data(), sizeof header);
            // An icon's header counts the colour rows and the mask rows together, so a side of 32
            // has a biHeight of 64.
            check.Expect(header.biWidth == side && header.biHeight == 2 * side && header.biBitCount == 4,
                         "icon image header");
        }
    }
    // Order counts: the 32 icon must come before the 16 one.
    check.Expect(sides == std::vector<int>{32, 16}, "icon sizes");
}

}  // namespace

void CheckResources(const std::string& executable) {
    // As a data file the executable is mapped for its resources without running any of its code.
    const HMODULE module = LoadLibraryExA(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    {
        Check check("resource: the executable loads as data");
        // Returning here leaves nothing to free, as the module is null.
        if (!check.Expect(module != nullptr, executable)) return;
    }
    {
        Check check("resource: menu MYAPP is Japanese");
        check.Expect(FindResourceExA(module, RT_MENU, "MYAPP", kJapanese) != nullptr, "no Japanese menu MYAPP");
    }
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kText = kChild | WS_GROUP | SS_LEFT;
    constexpr DWORD kDefaultButton = kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON;
    // Controls are compared by index, so these lists must keep the order in which the template
    // stores them.
    CheckDialog(module, "ABOUTBOX",
                DialogTemplate{kAboutBoxStyle,
                               WS_EX_DLGMODALFRAME,
                               20,
                               6,
                               226,
                               44,
                               L"ﾊﾞｰｼﾞｮﾝ情報",
                               kFontPoints,
                               kFontName,
                               {
                                   {kChild | SS_ICON, 0, 3, 2, 16, 16, kNoId, kStaticAtom, L"STATIC", L"MyApp"},
                                   {kText, 0, 28, 4, 190, 8, kNoId, kStaticAtom, L"STATIC",
                                    L"PS2版 THE BRAVADEL'98 BMP/WAV Converter"},
                                   {kText, 0, 102, 14, 108, 8, kNoId, kStaticAtom, L"STATIC", L"Version0.10"},
                                   {kDefaultButton, 0, 150, 26, 56, 14, IDOK, kButtonAtom, L"BUTTON", L"OK"},
                               }});
    CheckDialog(module, "INFOBOX",
                DialogTemplate{kProgressStyle,
                               WS_EX_DLGMODALFRAME,
                               20,
                               6,
                               87,
                               43,
                               L"Process...",
                               kFontPoints,
                               kFontName,
                               {
                                   {kText, 0, 24, 8, 50, 14, IDC_PROGRESS_TEXT, kStaticAtom, L"STATIC", L"(----/----)"},
                                   {kDefaultButton, 0, 20, 24, 50, 14, IDCANCEL, kButtonAtom, L"BUTTON", L"処理中断"},
                               }});
    CheckIconGroup(module);
    // Must stay last, because every check above looks resources up through this handle.
    FreeLibrary(module);
}

}  // namespace qar::wine
