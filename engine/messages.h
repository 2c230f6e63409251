// The fixed warning texts, Shift-JIS (code page 932) as the tool shows them;
// the UTF-8 text stands beside each. The engine passes these pointers to
// ShowWarning; front ends that speak English look the text up in kTexts.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace qar::messages {

// "ファイルが見つかりません." (the file is not found)
inline constexpr char kFileNotFound[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1.";
// "ファイルが読めません." (the file cannot be read)
inline constexpr char kFileUnreadable[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1.";
// "バージョンが違います." (wrong version of the game)
inline constexpr char kWrongVersion[] =
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7.";
// "パレットファイルが読めません." (a palette file cannot be read)
inline constexpr char kPaletteUnreadable[] =
    "\x83\x70\x83\x8c\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1.";
// "ファイルが書けません." (the file cannot be written)
inline constexpr char kFileUnwritable[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8f\x91\x82\xaf\x82\xdc\x82\xb9\x82\xf1.";
// "ディスクがいっぱいです." (the disk is full): the one warning of a run that a
// full disk stops, with the path of the file that did not fit.
inline constexpr char kDiskFull[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7.";

// "作業スレッドを減らしました." (fewer workers than asked): the system refused
// a thread, memory or descriptors for more; the caption tells how many run.
inline constexpr char kFewerWorkers[] =
    "\x8d\xec\x8b\xc6\x83\x58\x83\x8c\x83\x62\x83\x68\x82\xf0\x8c\xb8\x82\xe7\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";
// Warnings about a disc image read in place; the caption names the image and,
// where one is concerned, the path inside it.
// "ディスクイメージが途中で切れています." (the disc image is cut short)
inline constexpr char kImageCutShort[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xaa\x93\x72\x92\x86\x82\xc5\x90\xd8\x82\xea"
    "\x82\xc4\x82\xa2\x82\xdc\x82\xb7.";
// "ディレクトリレコードが壊れています." (a directory record is damaged)
inline constexpr char kImageBadRecord[] =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x83\x8c\x83\x52\x81\x5b\x83\x68\x82\xaa\x89\xf3\x82\xea\x82\xc4"
    "\x82\xa2\x82\xdc\x82\xb7.";
// "ディレクトリが循環しています." (a directory contains itself or a parent)
inline constexpr char kImageLoop[] =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x8f\x7a\x8a\xc2\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7.";
// "パスの階層が深すぎます." (the path has too many levels)
inline constexpr char kImageTooDeep[] =
    "\x83\x70\x83\x58\x82\xcc\x8a\x4b\x91\x77\x82\xaa\x90\x5b\x82\xb7\x82\xac\x82\xdc\x82\xb7.";
// "エクステントが範囲外です." (an extent lies outside what an image can address)
inline constexpr char kImageExtentOverflow[] =
    "\x83\x47\x83\x4e\x83\x58\x83\x65\x83\x93\x83\x67\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7.";
// "ディスクイメージが壊れています." (the disc image is damaged)
inline constexpr char kImageDamaged[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
    "\x82\xb7.";

// Refusals of an output folder before any job, with the folder as caption.
// "出力先フォルダのパスが長すぎます." (the output folder's path is too long)
inline constexpr char kOutputFolderTooLong[] =
    "\x8f\x6f\x97\xcd\x90\xe6\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xcc\x83\x70\x83\x58\x82\xaa\x92\xb7\x82\xb7"
    "\x82\xac\x82\xdc\x82\xb7.";
// "出力先フォルダを作れません." (the output folder cannot be created)
inline constexpr char kOutputFolderNotAFolder[] =
    "\x8f\x6f\x97\xcd\x90\xe6\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x8d\xec\x82\xea\x82\xdc\x82\xb9\x82\xf1.";
// "出力先フォルダに書き込めません." (the output folder cannot be written)
inline constexpr char kOutputFolderReadOnly[] =
    "\x8f\x6f\x97\xcd\x90\xe6\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1.";

// What a path given as the game was, where it is no game: told by the command
// line in place of "ファイルが読めません." or "バージョンが違います." for the
// path itself, with the path as caption. (The Windows tool keeps those two.)
// "このフォルダにはゲームがありません。ゲームフォルダには DVKT_418.06 (またはそれを指す SYSTEM.CNF) と
// DATA/DEF.PAL、DATA/FRONT.PAL が要ります." (a folder given as the game holds no game)
inline constexpr char kNoGameInFolder[] =
    "\x82\xb1\x82\xcc\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xc9\x82\xcd\x83\x51\x81\x5b\x83\x80\x82\xaa"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\x83\x51\x81\x5b\x83\x80\x83\x74\x83\x48\x83\x8b"
    "\x83\x5f\x82\xc9\x82\xcd DVKT_418.06 (\x82\xdc\x82\xbd\x82\xcd\x82\xbb\x82\xea\x82\xf0\x8e\x77"
    "\x82\xb7 SYSTEM.CNF) \x82\xc6 DATA/DEF.PAL\x81\x41"
    "DATA/FRONT.PAL \x82\xaa\x97\x76\x82\xe8\x82\xdc\x82\xb7.";
// "ゲームの DATA フォルダです。その一つ上のフォルダを指定してください." (the game's DATA folder was given for the game
// folder)
inline constexpr char kDataFolderGiven[] =
    "\x83\x51\x81\x5b\x83\x80\x82\xcc DATA \x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xc5\x82\xb7\x81\x42"
    "\x82\xbb\x82\xcc\x88\xea\x82\xc2\x8f\xe3\x82\xcc\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x8e\x77"
    "\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2.";
// "ゲームの実行ファイル (5,485,144 バイト) でも ISO 9660 のディスクイメージでもありません." (a file given as the game
// is neither)
inline constexpr char kNeitherGameNorImage[] =
    "\x83\x51\x81\x5b\x83\x80\x82\xcc\x8e\xc0\x8d\x73\x83\x74\x83\x40\x83\x43\x83\x8b (5,485,144 \x83\x6f"
    "\x83\x43\x83\x67) \x82\xc5\x82\xe0 ISO 9660 \x82\xcc\x83\x66\x83\x42\x83\x58\x83\x4e\x83\x43\x83\x81"
    "\x81\x5b\x83\x57\x82\xc5\x82\xe0\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1.";
// "2,352 バイトのセクタの生のディスクイメージです。2,048 バイトのセクタの ISO イメージにしてから指定してください." (a
// raw disc image was given)
inline constexpr char kRawDiscImage[] =
    "2,352 \x83\x6f\x83\x43\x83\x67\x82\xcc\x83\x5a\x83\x4e\x83\x5e\x82\xcc\x90\xb6\x82\xcc\x83\x66"
    "\x83\x42\x83\x58\x83\x4e\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xc5\x82\xb7\x81\x42"
    "2,048 \x83\x6f\x83\x43\x83\x67\x82\xcc\x83\x5a\x83\x4e\x83\x5e\x82\xcc ISO \x83\x43\x83\x81\x81\x5b"
    "\x83\x57\x82\xc9\x82\xb5\x82\xc4\x82\xa9\x82\xe7\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe"
    "\x82\xb3\x82\xa2.";

// Notes: what the tool converts quietly all the same, told through ShowNote
// (never a warning: files and exit status stay as they are), with the game
// file as caption.
// "サイズが不明なシートをP35_Bとして変換しました." (a sheet of unknown size is
// converted as P35_B)
inline constexpr char kNoteUnknownSheet[] =
    "\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73\x96\xbe\x82\xc8\x83\x56\x81\x5b\x83\x67\x82\xf0"
    "P35_B\x82\xc6\x82\xb5\x82\xc4\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";
// "シートから画像が得られませんでした." (the sheet gave no picture)
inline constexpr char kNoteNoPicture[] =
    "\x83\x56\x81\x5b\x83\x67\x82\xa9\x82\xe7\x89\xe6\x91\x9c\x82\xaa\x93\xbe\x82\xe7\x82\xea\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd.";
// "データの外にあるフレームを飛ばしました." (frames lying outside the sheet's
// data were skipped)
inline constexpr char kNoteFramesSkipped[] =
    "\x83\x66\x81\x5b\x83\x5e\x82\xcc\x8a\x4f\x82\xc9\x82\xa0\x82\xe9\x83\x74\x83\x8c\x81\x5b\x83\x80"
    "\x82\xf0\x94\xf2\x82\xce\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";
// "パレットファイルが領域より短いです." (the palette file is shorter than its
// area; the rest of the area keeps what it held)
inline constexpr char kNoteShortPalette[] =
    "\x83\x70\x83\x8c\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x97\xcc\x88\xe6\x82\xe6"
    "\x82\xe8\x92\x5a\x82\xa2\x82\xc5\x82\xb7.";
// "ファイル名の表が正しくないため、番号で名前を付けました." (an archive's table
// of names lies: its entries are named by number)
inline constexpr char kNoteNamesIgnored[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x95\x5c\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xc8"
    "\x82\xa2\x82\xbd\x82\xdf\x81\x41\x94\xd4\x8d\x86\x82\xc5\x96\xbc\x91\x4f\x82\xf0\x95\x74\x82\xaf"
    "\x82\xdc\x82\xb5\x82\xbd"
    ".";

// Each fixed text with its English counterpart. A new message needs its row
// here; a front end shows a text without a row in Japanese.
struct Text {
    const char* shiftJis;
    const char* english;
};
inline constexpr Text kTexts[] = {
    {kFileNotFound, "file not found"},
    {kFileUnreadable, "cannot read the file"},
    {kWrongVersion, "wrong version of the game executable"},
    {kPaletteUnreadable, "cannot read the palette file"},
    {kFileUnwritable, "cannot write the file"},
    {kDiskFull, "the disk is full"},
    {kFewerWorkers, "fewer workers than asked: the system refused more"},
    {kImageCutShort, "the disc image is cut short"},
    {kImageBadRecord, "a directory record of the disc image is damaged"},
    {kImageLoop, "a directory of the disc image contains itself or a parent"},
    {kImageTooDeep, "the path has more than eight levels"},
    {kImageExtentOverflow, "an extent lies outside what a disc image can address"},
    {kImageDamaged, "the disc image is damaged"},
    {kOutputFolderTooLong, "the output folder's path is too long for the names it would hold"},
    {kOutputFolderNotAFolder, "cannot create the output folder"},
    {kOutputFolderReadOnly, "the output folder cannot be written"},
    {kNoGameInFolder,
     "no game in this folder: a game folder holds DVKT_418.06 (or the SYSTEM.CNF that names it), DATA/DEF.PAL and "
     "DATA/FRONT.PAL"},
    {kDataFolderGiven, "this is the game's DATA folder: give the folder above it, which holds DVKT_418.06 and DATA"},
    {kNeitherGameNorImage, "neither the game executable (5,485,144 bytes) nor an ISO 9660 disc image"},
    {kRawDiscImage,
     "a raw disc image of 2,352-byte sectors, not an ISO 9660 image: make it an ISO image of 2,048-byte sectors first"},
    {kNoteUnknownSheet, "a sheet of unknown size, converted as P35_B"},
    {kNoteNoPicture, "the sheet gave no picture"},
    {kNoteFramesSkipped, "frames skipped: they lie outside the sheet's data"},
    {kNoteShortPalette, "the palette file is shorter than its area"},
    {kNoteNamesIgnored, "the archive's table of names does not hold: its entries are named by number"},
};

// The English counterpart of a fixed text, or nullptr for a text without a row.
constexpr const char* EnglishText(std::string_view shiftJis) {
    for (const Text& row : kTexts) {
        if (shiftJis == row.shiftJis) return row.english;
    }
    return nullptr;
}

namespace detail {
constexpr bool PlainAscii(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < ' ' || c > '~') return false;
    }
    return true;
}
constexpr bool RowsAreSound() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        if (!PlainAscii(kTexts[i].english)) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (std::string_view(kTexts[i].shiftJis) == kTexts[j].shiftJis) return false;
        }
    }
    return true;
}
}  // namespace detail
// English texts are printable ASCII (a plain terminal shows them), and no
// Shift-JIS text has two rows.
static_assert(detail::RowsAreSound());

}  // namespace qar::messages
