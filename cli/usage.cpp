/*
 * Describes the command line in constant tables of options, jobs and texts, and turns the typed
 * value of an option into a field of an Invocation. FindOption picks the row for an argument and
 * tells whether a value is joined to it by '='; the row's function then checks the value and
 * stores it, or returns false with the reason in `error`. The rows of --help and --version hold
 * nullptr there, so a caller must handle them before calling through a row. The parsers write
 * their result only once the whole value is accepted, so a refused value leaves the Invocation as
 * it was.
 */
#include "cli/usage.h"

#include <iterator>

#include "audio/loop_render.h"
#include "cli/cli_texts.h"

namespace qar::cli {
namespace {

// Two digits for each of red, green and blue. ParseColour wants exactly this many after the
// optional '#', so a short form such as FFF is refused rather than widened to FFFFFF.
constexpr std::size_t kColourDigits = 6;
// Two digits in this base give at most 15 * 16 + 15 = 255, which just fits the std::uint8_t that
// ParseColour casts each channel to.
constexpr int kHexBase = 16;
// The base for --jobs, --loops and --fade. A leading zero does not switch to octal: "010" is ten.
constexpr int kDecimalBase = 10;
// Bounds the text of --jobs and of --loops before any arithmetic, so the number built up is at
// most 999 and cannot overflow. If kMaxWorkers or kMaxLoopPasses were raised past 999, this would
// have to grow too, or the parsers would refuse numbers that their error messages offer.
constexpr std::size_t kMaxWorkerDigits = 3;  // "008" is 8 workers

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, so that
// the caller can tell a bad character from the valid digit 0. It compares character codes
// directly, so the locale has no part in what is accepted.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The letters carry on where the decimal digits end: 'c' gives 'c' - 'a' + 10 = 12. This
    // relies on a to f having consecutive codes, as they have in ASCII.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // A space, a sign or a second '#' ends here. The result must be tested before it is used in a
    // sum, because -1 would quietly lower the channel.
    return -1;
}

// RRGGBB in hexadecimal, with or without a leading '#'.
bool ParseColour(std::string_view text, Rgb& colour) {
    // Only one '#' is dropped: "##12345" keeps its second one, which then fails as a digit. The
    // test for empty comes first because front() on an empty view is undefined.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // The exact length is also what keeps the loop in bounds: text[i] exists for every i, and i /
    // 2 stays between 0 and 2.
    if (text.size() != kColourDigits) return false;
    // The channels must start at zero because the loop builds each one up from its previous value.
    int channels[3] = {};
    for (std::size_t i = 0; i < kColourDigits; ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0) return false;
        // Digits 0 and 1 make red, 2 and 3 green, 4 and 5 blue. For 1A2B3C, red is 1 and then 1 *
        // 16 + 10 = 26, green is 2 * 16 + 11 = 43 and blue is 3 * 16 + 12 = 60.
        channels[i / 2] = channels[i / 2] * kHexBase + digit;
    }
    // Stored only after six good digits, so a failure above leaves the caller's colour alone, be
    // it the default or that of an earlier --background. The casts lose nothing, since no channel
    // can exceed 255.
    colour = Rgb{static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                 static_cast<std::uint8_t>(channels[2])};
    return true;
}

// --jobs N: a whole number from 1 to kMaxWorkers in decimal.
bool ParseWorkers(std::string_view text, unsigned& workers) {
    // The limit counts characters, not the size of the number: "008" passes as 8, while "0008" is
    // refused although it has the same value. An empty text has to be refused here because the
    // loop would not run for it.
    if (text.empty() || text.size() > kMaxWorkerDigits) return false;
    unsigned value = 0;
    for (char c : text) {
        // Signs, spaces and decimal points are refused along with letters, so "+4", " 4" and "4.0"
        // are all errors. No part of the text is ever skipped or ignored.
        if (c < '0' || c > '9') return false;
        // Each step shifts the digits so far by one place and adds the next: "12" gives 1, then 1
        // * 10 + 2 = 12. The length check above keeps this at 999 or less.
        value = value * kDecimalBase + static_cast<unsigned>(c - '0');
    }
    // The range is tested on the finished number, which is why "0" and "000" pass the digit loop
    // and fail only here. Zero is no way to ask for the default number of workers; leaving the
    // option out is.
    if (value < 1 || value > kMaxWorkers) return false;
    // The only write to the caller's variable. After a refusal it still holds what it held before,
    // so the number of workers never changes to a half-read value.
    workers = value;
    return true;
}

// --loops N: a whole number of passes from 1 to kMaxLoopPasses in decimal.
bool ParseLoops(std::string_view text, unsigned& loops) {
    // Shares its digit limit with ParseWorkers, so a change to that constant reaches both options.
    // As there, leading zeros count as characters: "005" is 5 passes and "0005" is refused.
    if (text.empty() || text.size() > kMaxWorkerDigits) return false;
    unsigned value = 0;
    for (char c : text) {
        // Only whole passes can be asked for: "2.5" stops at the '.', unlike a value of --fade,
        // where a fraction is allowed.
        if (c < '0' || c > '9') return false;
        // The sum is unsigned and at most 999 here, so a large number cannot wrap around and slip
        // into the accepted range.
        value = value * kDecimalBase + static_cast<unsigned>(c - '0');
    }
    // At least one pass is required, so "0" is an error and not a way to leave the loop out or to
    // switch the rendering off.
    if (value < 1 || value > kMaxLoopPasses) return false;
    // Reached only with a number from 1 to kMaxLoopPasses, so the code that reads this field after
    // a successful parse can count on that range for a value that came from --loops.
    loops = value;
    return true;
}

// --fade SECONDS: seconds in decimal with at most three digits after a '.',
// up to kMaxFadeMilliseconds, as milliseconds.
constexpr std::size_t kMaxSecondDigits = 3;
// Three places reach exactly one millisecond, the unit of the result. A fourth digit would have a
// scale of 1 / 10 = 0 in whole numbers and be lost without a word, so the parser refuses it
// instead.
constexpr std::size_t kMaxFractionDigits = 3;
// Serves both directions: ParseFade multiplies typed seconds by it, and the error message of
// --fade divides the limit by it to speak in seconds again.
constexpr std::uint32_t kMillisecondsPerSecond = 1000;
// Reads the seconds in whole-number arithmetic, with no floating point, so every accepted value is
// exact to the millisecond and the locale's decimal sign plays no part. The text is split at its
// first '.', the left part is scaled to milliseconds, and each digit on the right adds its share.
// "2.5" gives 2 * 1000 + 5 * 100 = 2500.
bool ParseFade(std::string_view text, std::uint32_t& milliseconds) {
    // Without a '.' this is npos, and substr(0, npos) then yields the whole text as the seconds.
    // With several, as in "1.2.3", the split is at the first and the second stays in the fraction,
    // where it is refused as a character that is no digit.
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    // The case without a '.' needs its own branch: npos + 1 wraps to 0, so substr would return the
    // whole text and "5" would be read as 5 seconds and 5 tenths.
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // Seconds are required, so ".5" has to be typed as "0.5". Three digits on each side keep the
    // largest possible value at 999,999 milliseconds, far inside 32 bits, before the real limit is
    // tested.
    if (whole.empty() || whole.size() > kMaxSecondDigits || fraction.size() > kMaxFractionDigits) return false;
    // Refuses a '.' with nothing after it, as in "3.". Both "3" and "3." leave the fraction empty,
    // so only the position of the '.' can tell them apart.
    if (dot != std::string_view::npos && fraction.empty()) return false;
    std::uint32_t value = 0;
    for (char c : whole) {
        // A sign is refused here like any other character that is no digit, so a negative length
        // cannot be given and the unsigned result needs no further check for it.
        if (c < '0' || c > '9') return false;
        value = value * kDecimalBase + static_cast<std::uint32_t>(c - '0');
    }
    std::uint32_t scale = kMillisecondsPerSecond;
    // The seconds become milliseconds before the fraction is read, so that its digits can be added
    // in the same unit. The variable scale goes on from here as the weight of the place last read.
    value *= scale;
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        // Divided before it is used, so the first digit after the '.' counts 100, the second 10
        // and the third 1. "0.125" adds 100, 20 and 5 to make 125, and "0.5" adds 500 because
        // missing places count as zero.
        scale /= kDecimalBase;
        value += static_cast<std::uint32_t>(c - '0') * scale;
    }
    // Tested on the sum and not on the seconds alone, so that a fraction cannot carry the value
    // past the limit: if the whole seconds equal the maximum, "000" is the only three-digit
    // fraction that still passes. Zero is accepted, unlike for --jobs and --loops.
    if (value > kMaxFadeMilliseconds) return false;
    // Written last, so a refused text leaves the earlier length in place.
    milliseconds = value;
    return true;
}

// One of two words, or the error that names both.
template <typename T>
bool ParseChoice(std::string_view option, std::string_view value, std::string_view first, std::string_view second,
                 T firstValue, T secondValue, T& chosen, std::string& error) {
    // The words must match exactly, in case and in length: "PNG" and "pn" are both refused. On a
    // match `error` is left untouched, and on a mismatch `chosen` is.
    if (value == first || value == second) {
        // One of the two words is known to match here, so testing the first is enough to decide.
        // The two values and the field share the type T, so a row cannot mix the values of two
        // different enumerations.
        chosen = value == first ? firstValue : secondValue;
        return true;
    }
    // Joins the two words with the "or" of the message language, because the error pattern takes
    // the pair as a single argument. The views are copied into strings first, since
    // std::string_view has no operator+ to join them with.
    const std::string both = std::string(first) + std::string(texts::kOr.In(MessageLanguage())) + std::string(second);
    // Say fills the pattern by index: {0} is the option, {1} the pair of words and {2} the text
    // that was typed. Changing the order of this list would change what each placeholder in the
    // pattern shows.
    error = Say(texts::kBadChoice, {option, both, value});
    return false;
}

// THE TABLE OF OPTIONS. To add an option, add a row here, in the order the
// synopsis shows it (flags after the options that take a value, --quiet
// last): its name, its one-letter form ("-x", or {}), the name of its value
// ({} for a flag), the words it takes (for the completion; {} for any), how
// bash completes that value, where it is taken, what it does to the
// Invocation, and its text for --help and the manual in English and Japanese
// (UTF-8, one paragraph each, wrapped when shown), then what the manual adds
// in both ({} for nothing). Its usage errors go into cli/cli_texts.h. The
// parser, --help, the manual page and the completion then all know it, and
// tests/scripts/install.sh checks that they agree.
constexpr OptionRow kOptions[] = {
    {"--game",
     {},
     "PATH",
     {},
     Completion::File,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string&) {
         // Accepts every text, even an empty one, and never sets an error: whether there is a game
         // at this path is not looked into while the command line is read. If the option is given
         // again, the later path replaces the earlier one.
         invocation.gamePath = value;
         return true;
     },
     {"The game: its main executable (DVKT_418.06 on the disc), the game folder that holds it, or an ISO 9660 disc "
      "image of the game (any name: an image is told by its signature), read in place. In a folder or an image the "
      "executable is the file that SYSTEM.CNF names on its BOOT2 line, else DVKT_418.06. It is accepted by its exact "
      "size (5,485,144 bytes), and the game must hold DATA/DEF.PAL and DATA/FRONT.PAL. Names below it are matched "
      "without regard to case.",
      "ゲーム: その実行ファイル (ディスクの DVKT_418.06)、それを含むゲームフォルダ、またはゲームの ISO 9660 "
      "ディスクイメージ (名前は問いません。イメージはその署名で見分けます) で、その場で読みます。フォルダや"
      "イメージでは、SYSTEM.CNF の BOOT2 行が指すファイルが実行ファイルで、なければ DVKT_418.06 です。実行ファイルは"
      "ちょうどの大きさ (5,485,144 バイト) で受け付け、ゲームには DATA/DEF.PAL と DATA/FRONT.PAL が要ります。"
      "その下の名前は大文字と小文字を区別せずに探します。"},
     {"Names inside an image are matched without the ;1 of their version, and messages name a file inside an image "
      "as IMAGE:DATA/OBJ/P00.GRC.",
      "イメージの中の名前はバージョンの ;1 を除いて探し、メッセージはイメージの中のファイルを "
      "IMAGE:DATA/OBJ/P00.GRC のように示します。"}},
    {"--out",
     "-o",
     "DIR",
     {},
     Completion::Folder,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // An empty folder name, as from an unset shell variable in -o "$DIR", is refused
         // outright. On POSIX, AbsolutePath turns an empty path into the current folder, so a
         // mistake of this kind could otherwise pass for a deliberate choice.
         if (value.empty()) {
             // The message names the long form whichever form was typed, because the function
             // receives the value alone and not the argument it came with. The other rows with a
             // short form and a checked value do the same.
             error = Say(texts::kOutNeedsFolder, {"--out"});
             return false;
         }
         // Stored as typed. The folder is neither created nor made absolute here, so reading the
         // command line has no effect on the disk.
         invocation.outputFolder = value;
         return true;
     },
     {"The folder the files are written into, created when missing (default: the current folder). Files of the same "
      "name are replaced. Names follow the game's files: fighter 10's first sheet gives P0A_A000.BMP, P0A_A001.BMP "
      "and so on.",
      "ファイルを書き込むフォルダで、なければ作ります (既定: カレントフォルダ)。同じ名前のファイルは置き換えます。"
      "名前はゲームのファイルに倣います: ファイター 10 の最初のシートは P0A_A000.BMP、P0A_A001.BMP …となります。"},
     {}},
    {"--format",
     "-f",
     "bmp|png",
     "bmp png",
     Completion::Choices,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // The two words appear twice in this row, here and in the list for the completion, and
         // both places have to change together. The order counts as well: the first word goes with
         // the first enumerator, so "bmp" selects PictureFormat::Bmp.
         return ParseChoice("--format", value, "bmp", "png", PictureFormat::Bmp, PictureFormat::Png, invocation.format,
                            error);
     },
     {"bmp (the default) writes BMP files, translucent pictures flattened; png writes each picture under its BMP "
      "name with .PNG in place of .BMP, flattening nothing: 16- and 256-colour pictures keep their whole palette "
      "(each entry's alpha in a tRNS chunk when an entry is translucent), true colour becomes RGBA. A picture of "
      "width or height 0 has no PNG form and is not written.",
      "bmp (既定) は BMP ファイルを書き、半透明の画像は背景と合成します。png は各画像を BMP の名前の .BMP を "
      ".PNG に代えて書き、何も合成しません: 16 色と 256 色の画像はパレットをそのまま持ち (半透明の色があれば各色の"
      "アルファを tRNS チャンクに)、フルカラーは RGBA になります。幅か高さが 0 の画像は PNG にできず、書きません。"},
     {}},
    {"--png-compression",
     {},
     "fast|best",
     "fast best",
     Completion::Choices,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // Only records the choice and does not look at --format. Either option may therefore come
         // first on the command line, and this one is also accepted when the pictures end up as
         // BMP files.
         return ParseChoice("--png-compression", value, "fast", "best", PngCompression::Fast, PngCompression::Best,
                            invocation.pngCompression, error);
     },
     {"How hard PNG files are compressed: fast (the default) deflates each picture in one quick pass; best searches "
      "its rows for the smallest stream, for files to keep (about a tenth smaller, in some thirty times the time). "
      "The pixels, palettes and chunks are the same either way; the sprite atlases, list's \"bytes\" and the "
      "catalogue's sizes follow it.",
      "PNG ファイルをどこまで圧縮するか: fast (既定) は各画像を一度の速い処理で圧縮し、best は保存用に行を調べて"
      "最も小さいストリームを探します (約1割小さく、時間は30倍ほど)。画素、パレット、チャンクはどちらでも同じで、"
      "スプライトアトラス、list の \"bytes\"、カタログの大きさもこれに従います。"},
     {}},
    {"--background",
     {},
     "RRGGBB",
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // ParseColour writes straight into the Invocation, which is sound because it does so only
         // on success: a bad value leaves the colour at its default or at the one given before.
         if (ParseColour(value, invocation.background)) return true;
         // ParseColour returns no reason for a refusal, so a wrong length and a wrong character
         // get the same message, with the typed text shown as {1}.
         error = Say(texts::kBadColour, {"--background", value});
         return false;
     },
     {"The colour, in hexadecimal and with or without a leading #, that translucent pictures are flattened onto "
      "(default: FFFFFF, white). It does not apply to PNG output.",
      "半透明の画像を合成する背景の色で、16進数で書きます (先頭の # はあってもなくても構いません。既定: FFFFFF、"
      "白)。PNG の出力には使いません。"},
     {}},
    {"--layout",
     {},
     "flat|tree",
     "flat tree",
     Completion::Choices,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // A pair of words like --format, with the same rule: "flat" and "tree" here must stay
         // equal to the words of the row's completion list. "--layout Tree" is an error, since
         // case counts.
         return ParseChoice("--layout", value, "flat", "tree", Layout::Flat, Layout::Tree, invocation.layout, error);
     },
     {"flat (the default) writes every job's files into DIR, where a later job may replace an earlier one's files of "
      "the same name (fighter 47's first sheet has the names of fighter 25's); tree gives each job a folder of its "
      "own below DIR: fighters/NN/ for fighter N (two decimal digits), gallery/, other/, voice/ and sounds/, below "
      "which the sounds job keeps the game's folders (an archive's sounds in a folder of the archive's name).",
      "flat (既定) はすべてのジョブのファイルを DIR に書き、後のジョブが前のジョブの同じ名前のファイルを置き換える"
      "ことがあります (ファイター 47 の最初のシートはファイター 25 と同じ名前です)。tree はジョブごとに DIR の下に"
      "フォルダを作ります: ファイター N は fighters/NN/ (10進数2桁)、それに gallery/、other/、voice/、sounds/ です "
      "(sounds/ の下にはゲームのフォルダをそのまま作り、アーカイブの音はアーカイブの名前のフォルダに入れます)。"},
     {}},
    {"--jobs",
     "-j",
     "N",
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // Success returns at once and leaves `error` alone, so the two lines below run only for a
         // refusal. The field keeps its former value then.
         if (ParseWorkers(value, invocation.workers)) return true;
         // The limit is taken from the constant, so the message follows if kMaxWorkers changes;
         // the numbers in the help text below are typed out and do not. The temporary string from
         // std::to_string lives until this statement ends, by which time Say has copied its
         // characters.
         error = Say(texts::kBadWorkers, {"--jobs", std::to_string(kMaxWorkers), value});
         return false;
     },
     {"Convert with N workers side by side, 1 to 256 (default: one per processor the process may use but one from 5 "
      "processors on, at most 12, and at most 8 when BMP files are written, which gain nothing from more). The "
      "result is exactly that of --jobs 1: the same files byte for byte, the same messages in the same order, the "
      "same exit status. Each worker holds working memory of its own, about 83 MB of address space that becomes "
      "resident only as it is used.",
      "N 個のワーカーで並べて変換します。1 から 256 まで (既定: プロセスが使えるプロセッサ1個に1個、プロセッサが"
      "5個以上なら1個を残し、最大 12、BMP ファイルを書くときは増やしても速くならないので最大 8)。結果は --jobs 1 "
      "とまったく同じです: 同じファイルを1バイトも違わずに書き、同じメッセージを同じ順に出し、同じ終了ステータス"
      "を返します。ワーカーはそれぞれ作業用メモリを持ち、約 83 MB のアドレス空間を使いますが、実メモリになるのは使う"
      "分だけです。"},
     {"Where two files share a name, the one that a single worker writes last wins. Until a file's turn comes it is "
      "kept whole without a name in its folder and then takes its name with one link; none is left behind, whatever "
      "ends the run, except on a file system without such files (FAT, exFAT, NTFS), where a killed run leaves a few "
      "under hidden names that the next run into the folder removes. Fewer workers than asked, when the system "
      "refuses threads, memory or descriptors for more, are told once. list prints in the order of --jobs 1.",
      "二つのファイルが同じ名前になるときは、ワーカーが一つのときに最後に書くほうが残ります。ファイルは順番が来るまで"
      "名前のないまま丸ごとフォルダに置き、リンク一つで名前を付けます。実行が何で終わってもファイルは残りませんが、"
      "そのようなファイルを持たないファイルシステム (FAT、exFAT、NTFS) では、強制終了した実行が隠した名前のファイルを"
      "いくつか残し、そのフォルダへの次の実行がそれを消します。システムがスレッド、メモリ、ディスクリプタを拒んで"
      "頼んだ数より少ないワーカーになったときは一度だけ知らせます。list は --jobs 1 の順に出します。"}},
    {"--loops",
     {},
     "N",
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // Only the number of passes is stored. Whether --fade was given too is not asked here, so
         // the two options can stand in either order.
         if (ParseLoops(value, invocation.loops)) return true;
         // Gives the upper limit as {1} and the typed text as {2}, the same order as for --jobs.
         // The limit comes from kMaxLoopPasses, while the help text below states it in words of
         // its own.
         error = Say(texts::kBadLoops, {"--loops", std::to_string(kMaxLoopPasses), value});
         return false;
     },
     {"Write each looped stream (of voice and sounds) as a listener plays it: its intro, its loop N times (1 to 100) "
      "and a fade of --fade seconds over the loop's continuation, with no smpl chunk; the samples before the fade are "
      "the stream's own, sample for sample. Streams without a loop are written as they are. list tells the rendered "
      "length.",
      "ループするストリーム (voice と sounds) を聴くときのように書きます: イントロ、ループを N 回 (1 から 100)、"
      "そしてループの続きに --fade 秒のフェードをかけたもので、smpl チャンクは付けません。フェードまでのサンプルは"
      "ストリームそのものです。ループのないストリームはそのまま書きます。list は書き出す長さを示します。"},
     {"The fade is linear in amplitude and ends at zero: fade sample i of n is the loop's sample times (n - 1 - i) / "
      "n, rounded toward zero.",
      "フェードは振幅に比例して 0 まで下がります: n 個のうち i 番目のフェードのサンプルは、ループのサンプルに "
      "(n - 1 - i) / n を掛けて 0 の方向に丸めたものです。"}},
    {"--fade",
     {},
     "SECONDS",
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view value, Invocation& invocation, std::string& error) {
         // The value goes in as seconds and is stored as milliseconds: "--fade 1.25" stores 1250.
         if (ParseFade(value, invocation.fadeMilliseconds)) {
             // Remembers that the option was typed at all. The length alone cannot tell, because
             // "--fade 10" stores the same number as the default of 10 seconds. It is set only
             // after the value was accepted, so a refused fade does not count as given.
             invocation.fadeGiven = true;
             return true;
         }
         // The limit is turned back into seconds, the unit the user types. The division drops any
         // remainder, so kMaxFadeMilliseconds should stay a multiple of 1000 for the message to
         // tell the exact limit.
         error = Say(texts::kBadFade, {"--fade", std::to_string(kMaxFadeMilliseconds / kMillisecondsPerSecond), value});
         return false;
     },
     {"The length of the fade of --loops, in seconds with at most three decimals, 0 to 600 (default: 10).",
      "--loops のフェードの長さ (秒、小数点以下3桁まで、0 から 600、既定: 10)。"},
     {}},
    {"--sheets",
     {},
     {},
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view, Invocation& invocation, std::string&) {
         // A flag takes no value, so the first parameter is left unnamed and whatever is passed
         // there is ignored. Giving the flag twice does no harm, as it only sets the same field
         // again, and there is no form that sets it back to false.
         invocation.sheets = true;
         return true;
     },
     {"Also write, for each fighter sheet, one sprite atlas and its map beside the frame files: Pnn_A.PNG and "
      "Pnn_A.json for DATA/OBJ/Pnn.GRC, Pnn_B for DATA/OBJ2/Pnn.GRC, named after the sheet's game file (fighter 47's "
      "first sheet, whose frames take the names of fighter 25's, has P2F_A). The atlas is an 8-bit palette PNG whose "
      "128 entries are the sheet's 8 palettes of 16 colours; a frame's index i under palette p is stored as "
      "i + 16 x p. Each frame is trimmed to the box of its pixels that are not index 0 and packed, the tallest first, "
      "on shelves of at most 2048 pixels with a 1-pixel gap (a wider frame gets a shelf of its own width). The map "
      "is JSON: \"frames\" keyed by frame name (P00_A000), each with \"frame\" {x,y,w,h} in the atlas, \"rotated\" "
      "false, \"trimmed\", \"spriteSourceSize\" {x,y,w,h} (the box within the frame), \"sourceSize\" {w,h} and "
      "\"palette\" (0-7); a frame of index 0 alone has zero sizes. \"meta\" holds \"image\", \"size\" {w,h}, "
      "\"format\" (\"indexed8\"), \"scale\" and \"source\" (the game file). list tells the atlas and the map as two "
      "more files, each with its \"bytes\".",
      "ファイターのシートごとに、スプライトアトラスとそのマップをフレームのファイルの横にも書きます: "
      "DATA/OBJ/Pnn.GRC には Pnn_A.PNG と Pnn_A.json、DATA/OBJ2/Pnn.GRC には Pnn_B で、シートのゲームファイルに"
      "倣って名付けます (ファイター 47 の最初のシートはフレームがファイター 25 の名前を取りますが、アトラスは "
      "P2F_A です)。アトラスは 8 ビットのパレット PNG で、その 128 色はシートの 16 色のパレット 8 個です。パレット "
      "p のもとでのフレームの番号 i は i + 16 x p として持ちます。各フレームは番号 0 でない画素を囲む矩形に切り詰め、"
      "高いものから順に、幅 2048 画素までの棚に 1 画素の隙間を空けて詰めます (それより幅の広いフレームはその幅の棚"
      "を一つ使います)。マップは JSON で、\"frames\" はフレームの名前 (P00_A000) ごとに、アトラス内の \"frame\" "
      "{x,y,w,h}、\"rotated\" (false)、\"trimmed\"、\"spriteSourceSize\" {x,y,w,h} (フレーム内の矩形)、"
      "\"sourceSize\" {w,h}、\"palette\" (0-7) を持ちます。番号 0 だけのフレームは大きさが 0 です。\"meta\" は "
      "\"image\"、\"size\" {w,h}、\"format\" (\"indexed8\")、\"scale\"、\"source\" (ゲームファイル) を持ちます。"
      "list はアトラスとマップをさらに二つのファイルとして示し、それぞれの \"bytes\" も示します。"},
     {"The atlas's palettes are converted as the frames' palettes are (tRNS as PNG output writes it), so the file "
      "holds the game's data alone. A frame is rebuilt exactly by filling its sourceSize with index 0 of its palette "
      "and pasting its box at spriteSourceSize. An atlas without a single pixel is not written; its map is. The "
      "atlas is PNG with either --format.",
      "アトラスのパレットはフレームのパレットと同じように変換する (tRNS は PNG の出力と同じ) ので、ファイルは"
      "ゲームのデータだけを持ちます。フレームは、sourceSize をそのパレットの番号 0 で埋め、矩形を "
      "spriteSourceSize の位置に貼れば元どおりになります。画素が一つもないアトラスは書きませんが、そのマップは"
      "書きます。アトラスはどちらの --format でも PNG です。"}},
    {"--opaque-sprites",
     {},
     {},
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view, Invocation& invocation, std::string&) {
         // Set without regard to the format, so it is accepted before or after --format and also
         // with BMP output, where according to the text below it changes nothing.
         invocation.opaqueSprites = true;
         return true;
     },
     {"With --format png, keep index 0 of the fighter frames and atlases opaque, as the game's palettes have it. "
      "Without it a fighter frame's PNG, whose figure is drawn on index 0, makes that index transparent with a tRNS "
      "chunk (in an atlas, entries 0, 16, ..., 112), every other entry as it is, so that a game engine or a browser "
      "shows the figure alone; list then tells the frames and atlases translucent. BMP files are the same either "
      "way.",
      "--format png のとき、ファイターのフレームとアトラスの番号 0 をゲームのパレットのとおり不透明のままにします。"
      "指定しなければ、番号 0 の上に描かれたファイターのフレームの PNG は tRNS チャンクでその番号を透明にし "
      "(アトラスでは 0、16、…、112)、ほかの番号はそのままにするので、ゲームエンジンやブラウザには人物だけが"
      "見えます。list はそのときフレームとアトラスを半透明と示します。BMP ファイルはどちらでも同じです。"},
     {}},
    {"--catalogue",
     {},
     {},
     {},
     Completion::Nothing,
     Scope::ConvertOnly,
     [](std::string_view, Invocation& invocation, std::string&) {
         // This row's scope is ConvertOnly, while the other options that store something have
         // Scope::Run. The function itself does not know which command is being run, so that
         // restriction has to be applied by the code that reads the row's scope.
         invocation.catalogue = true;
         return true;
     },
     {"When the run is over, write index.html into DIR: one page with every file the run left on disk, in run order "
      "and grouped by job (the other screens by their game file), each picture as a thumbnail and each sound as a "
      "player, with a filter by job and one by name. It opens from the disk in any browser and fetches nothing but "
      "those files. A run that is stopped (a full disk, an interrupt) writes no page.",
      "実行が終わったら DIR に index.html を書きます: 実行がディスクに残したすべてのファイルを、実行の順に、ジョブ"
      "ごとに (その他の画面はゲームファイルごとに) まとめた一つのページで、画像はサムネイル、音声はプレーヤーとして"
      "示し、ジョブと名前で絞り込めます。どのブラウザでもディスクから開け、それらのファイルのほかは何も取りに行き"
      "ません。止まった実行 (ディスクがいっぱい、割り込み) はページを書きません。"},
     {"The page is self-contained (its style and script inside it). Pictures are scaled without smoothing, on a "
      "checkerboard where they are translucent, with their width, height, bits, game file and size, each a link to "
      "the file; sounds show their channels, rate, duration and the loop that the stream's header tells, if any. "
      "The Windows build writes the same page byte for byte. Where a later file replaced an earlier one of the same "
      "name, the page shows the later one, at its place in the run; an older page is left as it was by a stopped "
      "run.",
      "ページはそれだけで完結します (スタイルとスクリプトを中に持ちます)。画像は滑らかにせずに拡大縮小し、半透明の"
      "ものは市松模様の上に、幅、高さ、ビット数、ゲームファイル、大きさとともに示し、それぞれファイルへのリンク"
      "です。音声はチャンネル数、レート、長さと、ストリームのヘッダーが示すループがあればそれを示します。Windows "
      "版も1バイトも違わず同じページを書きます。後のファイルが前の同じ名前のファイルを置き換えたときは、ページは"
      "後のほうを実行の中のその位置に示します。止まった実行は前のページをそのまま残します。"}},
    {"--quiet",
     "-q",
     {},
     {},
     Completion::Nothing,
     Scope::Run,
     [](std::string_view, Invocation& invocation, std::string&) {
         // Like the other flags it cannot fail, so it leaves `error` alone and returns true. The
         // field takes effect only where it is read later; messages about the command line itself
         // do not consult it here.
         invocation.quiet = true;
         return true;
     },
     {"Print only warnings and errors: no progress, no notes, no summary.",
      "警告とエラーだけを出します: 進み具合、備考、まとめは出しません。"},
     {}},
    {"--help",
     "-h",
     {},
     {},
     Completion::Nothing,
     Scope::Alone,
     nullptr,
     {"Print this help and exit; given anywhere on the command line, it wins over everything else.",
      "このヘルプを出して終わります。コマンドラインのどこにあっても、ほかのすべてに優先します。"},
     {}},
    {"--version",
     {},
     {},
     {},
     Completion::Nothing,
     Scope::Alone,
     nullptr,
     {"Print the version and exit; a build from a git checkout adds its commit (\"qarconv 1.0.0 (commit "
      "0123456789ab)\"), \"-dirty\" after it when tracked files had changes.",
      "バージョンを出して終わります。git のチェックアウトからのビルドはコミットも添えます (\"qarconv 1.0.0 (commit "
      "0123456789ab)\")。追跡中のファイルに変更があったときは \"-dirty\" が付きます。"},
     {}},
};

// THE TABLE OF JOBS, in the order of --help and of `all`. A job of its own
// is a JobKind::Single row with its JobCommand; `all` runs every fighter and
// then every Single row in this order.
constexpr JobRow kJobs[] = {
    {"fighter:N",
     JobKind::Fighter,
     JobCommand::FirstFighter,
     {"both sprite sheets of fighter N (0 to 47): DATA/OBJ/Pnn.GRC and DATA/OBJ2/Pnn.GRC, nn being N in two "
      "hexadecimal digits",
      "ファイター N (0 から 47) のスプライトシート二つ: DATA/OBJ/Pnn.GRC と DATA/OBJ2/Pnn.GRC (nn は N の16進数"
      "2桁)"}},
    {"fighter:N-M",
     JobKind::FighterRange,
     JobCommand::FirstFighter,
     {"the fighters N to M (N <= M) in order", "ファイター N から M まで (N <= M) を順に"}},
    {"fighters",
     JobKind::Fighters,
     JobCommand::FirstFighter,
     {"all 48 fighters in order", "48 人のファイターすべてを順に"}},
    {"gallery", JobKind::Single, JobCommand::Gallery, {"the gallery pictures", "ギャラリーの画像"}},
    {"other", JobKind::Single, JobCommand::Other, {"the other screens and menus", "その他の画面とメニュー"}},
    {"voice",
     JobKind::Single,
     JobCommand::Voice,
     {"the voice archive, one WAV file per stream", "ボイスのアーカイブ (ストリームごとに WAV ファイル一つ)"}},
    {"all",
     JobKind::All,
     JobCommand::FirstFighter,
     {"every job: the 48 fighters, gallery, other, voice", "すべてのジョブ: 48 人のファイター、gallery、other、voice"}},
    {"sounds",
     JobKind::ByName,
     JobCommand::Sounds,
     {"every other AFS archive and every standalone ADX stream of the game, one WAV file per stream, named from the "
      "archive's name directory or by its stem and the entry number; asked for by name alone: 'all sounds' takes "
      "everything",
      "ボイス以外のすべての AFS アーカイブと単独の ADX ストリーム (ストリームごとに WAV "
      "ファイル一つ、名前はアーカイブの"
      "ファイル名の表か、アーカイブ名とエントリ番号から)。名前を指定したときだけ実行します: 'all sounds' "
      "ですべてです"}},
};

// The texts around the options and jobs, by section in the order shown.
constexpr TextRow kTexts[] = {
    {Part::Description,
     Block::Paragraph,
     {},
     {"convert reads the game's files from its folder or its disc image and writes every picture it knows as a BMP "
      "or PNG file and every voice clip as a WAV file. Jobs run in the order given; nothing ever waits for input.",
      "convert はゲームのファイルをそのフォルダかディスクイメージから読み、知っている画像をすべて BMP か PNG の"
      "ファイルに、ボイスをすべて WAV ファイルに書きます。ジョブは指定した順に行い、入力を待つことはありません。"},
     false},
    {Part::Description,
     Block::Paragraph,
     {},
     {"list runs the jobs as convert would and writes nothing: it prints one JSON object per file that convert would "
      "write, in the order written, on standard output (JSON Lines), with the same warnings and exit status as "
      "convert.",
      "list は convert と同じようにジョブを行いますが何も書きません: convert が書くファイルごとに JSON "
      "オブジェクトを一つ、書く順に標準出力に出し (JSON Lines)、警告と終了ステータスは convert と同じです。"},
     false},
    {Part::Description,
     Block::Paragraph,
     {},
     {"sample-disc writes a synthetic game tree below DIR (created when missing) that exercises every format the "
      "converter reads, and prints the path of its game executable on standard output, ready for convert --game.",
      "sample-disc は、変換が読むすべての形式を含む合成のゲームを DIR の下に書き (DIR がなければ作ります)、その"
      "ゲームの実行ファイルのパスを標準出力に出します。そのまま convert --game に渡せます。"},
     false},
    {Part::Messages,
     Block::Paragraph,
     {},
     {"Progress goes to standard error: on a terminal one line rewritten in place, showing the job, the file's place "
      "as (index/total) and the file being read; otherwise one plain line per step. With several workers the "
      "terminal's line begins with the run's own progress, [units done/units known]. Each warning is printed as",
      "進み具合は標準エラー出力に出ます: 端末では一行を書き直し、ジョブ、ファイルの位置 (番号/総数)、読んでいる"
      "ファイルを示します。端末でなければ一歩ごとに一行です。ワーカーが複数なら、端末の行の先頭に実行全体の進み具合"
      "[終わった単位/わかっている単位] が付きます。警告は次のように出ます"},
     false},
    {Part::Messages, Block::Lines, {}, {"qarconv: warning: MESSAGE: PATH", "qarconv: 警告: メッセージ: パス"}, false},
    {Part::Messages,
     Block::Paragraph,
     {},
     {"and the conversion goes on; nothing waits for input. A refusal that ends the run is printed as \"qarconv: "
      "error: ...\". What is converted quietly all the same (a sheet of unknown size, frames skipped, a short palette "
      "file) is told as \"qarconv: note: MESSAGE: PATH\", which changes neither the files nor the exit status (--quiet "
      "hides notes). The last line is a summary, MB being 1,000,000 bytes:",
      "そして変換は続きます。入力を待つことはありません。実行を終わらせる拒否は \"qarconv: エラー: ...\" と出ます。"
      "それでも黙って変換したもの (大きさのわからないシート、飛ばしたフレーム、短いパレットファイル) は "
      "\"qarconv: 備考: メッセージ: パス\" と示し、ファイルも終了ステータスも変えません (--quiet で備考を隠します)。"
      "最後の行はまとめです (MB は 1,000,000 バイト):"},
     false},
    {Part::Messages,
     Block::Lines,
     {},
     {"qarconv: 2025 files written (98.0 MB), 0 warnings, 0.5 s",
      "qarconv: 2025 個のファイルを書きました (98.0 MB)、警告 0 件、0.5 秒"},
     false},
    {Part::Messages,
     Block::Paragraph,
     {},
     {"with \", R replaced\" after the size when R files were written over a file of the same name written earlier "
      "in the run, \", K skipped\" when K pictures or streams made no file and no warning (a picture of width or "
      "height 0 as PNG, a row of the voice archive that is no ADX stream), and \", N notes\" after the warnings of a "
      "run that gave notes; none of them changes the exit status. Messages are in English, or in Japanese when the "
      "first of LC_ALL, LC_MESSAGES and LANG that is set starts with \"ja\" (on Windows: when the user's display "
      "language is Japanese).",
      "実行中に先に書いた同じ名前のファイルに R 個を上書きしたときは大きさの後に \"、R 個を置き換え\" が、K 個の"
      "画像やストリームがファイルも警告も出さなかったとき (PNG での幅か高さが 0 の画像、ADX ストリームでない"
      "ボイスアーカイブの行) は \"、K 個を省略\" が、備考を出した実行では警告の後に \"、備考 N 件\" が付きます。"
      "どれも終了ステータスを変えません。メッセージは英語で、LC_ALL、LC_MESSAGES、LANG のうち最初に設定されている"
      "ものが \"ja\" で始まるときは日本語です (Windows では利用者の表示言語が日本語のとき)。"},
     false},
    {Part::Messages,
     Block::Paragraph,
     {},
     {"Only regular files are read: a pipe, a device or a folder in place of a game file is refused without "
      "waiting. No single game file makes the converter write more than 4,096 files or more than 1 GiB; a file that "
      "asks for more stops there with a warning, and a whole run writes at most 65,536 files and 16 GiB. A full disk, "
      "or the file size limit of the process, stops the run: the file that did not fit is removed and one warning "
      "names it. With one worker a file has no name until it is whole, so that even a killed run leaves only whole "
      "files; a link under an output name is replaced, never written through. SIGINT and SIGTERM remove the file "
      "being written. Control bytes and bytes that are not UTF-8 in a path or name are shown as \\xHH in messages. A "
      "boot name in SYSTEM.CNF that would lead out of the game is refused. Output on standard output "
      "that cannot be written ends with an error and exit status 1.",
      "読むのは通常のファイルだけです: ゲームファイルの代わりのパイプ、デバイス、フォルダは待たずに断ります。一つの"
      "ゲームファイルから書くのは 4,096 個、1 GiB までで、それより多くを求めるファイルは警告を出してそこで止まり、"
      "実行全体でも書くのは 65,536 個、16 GiB までです。ディスクがいっぱいになるか、プロセスのファイルサイズの上限"
      "に達すると実行は止まります: 入りきらなかったファイルを消し、それを示す警告を一つ出します。ワーカーが一つの"
      "ときはファイルは丸ごと書き終わるまで名前を持たないので、強制終了した実行でも丸ごとのファイルしか残りません。"
      "出力の名前にあるリンクは置き換え、その先に書くことはありません。SIGINT と SIGTERM は書いている途中の"
      "ファイルを消します。パスや名前の制御バイトと UTF-8 でないバイトはメッセージでは \\xHH と示します。"
      "SYSTEM.CNF の起動名がゲームの外を指すときは断ります。標準出力に書けないときはエラーを出し、終了ステータス 1 "
      "で終わります。"},
     true},
    {Part::Listing,
     Block::Paragraph,
     {},
     {"A line of list looks like this (each object is on one line):",
      "list の行は次のようになります (オブジェクトはそれぞれ一行です):"},
     false},
    {Part::Listing,
     Block::Lines,
     {},
     {"{\"job\":\"fighter:0\",\"source\":\"DATA/OBJ/P00.GRC\",\n"
      " \"file\":\"P00_A000.BMP\",\"width\":32,\"height\":64,\"bits\":4,\n"
      " \"translucent\":false,\"path\":\"P00_A000.BMP\",\"bytes\":1142}\n"
      "{\"job\":\"voice\",\"source\":\"DATA/ZDX/QAR98BGM.AFS\",\n"
      " \"file\":\"QAR9800_.WAV\",\"channels\":1,\"rate\":22050,\n"
      " \"samples\":22080,\"loop_start\":null,\"loop_end\":null,\n"
      " \"encoding\":\"adx\",\"path\":\"QAR9800_.WAV\",\"bytes\":44204}",
      {}},
     false},
    {Part::Listing,
     Block::Paragraph,
     {},
     {"A picture's line holds job, source (the game file below the game folder), file, width, height, bits (the "
      "BMP's bits per pixel: 4, 8 or 24, also with --format png) and translucent (an alpha below 254 in the "
      "picture's palette or pixels); a voice line holds job, source, file, channels, rate, samples (the WAV's sample "
      "frames), loop_start and loop_end (the loop's first and last sample frame, null without a loop) and encoding "
      "(adx). Every line ends with path, the file below DIR with the layout's folders and '/' between them "
      "(fighters/00/P00_A000.BMP with --layout tree), and bytes, the size the file would have (for PNG, deflated in "
      "memory to be measured).",
      "画像の行は job、source (ゲームフォルダの下のゲームファイル)、file、width、height、bits (BMP の1画素の"
      "ビット数: 4、8、24。--format png でも同じ)、translucent (画像のパレットか画素に 254 未満のアルファがある) "
      "を持ちます。ボイスの行は job、source、file、channels、rate、samples (WAV のサンプルフレーム数)、loop_start と "
      "loop_end (ループの最初と最後のサンプルフレーム。ループがなければ null)、encoding (adx) を持ちます。どの行も"
      "最後に path (DIR の下のファイルで、レイアウトのフォルダを '/' でつなぎます。--layout tree なら "
      "fighters/00/P00_A000.BMP) と bytes (ファイルの大きさ。PNG はメモリ内で圧縮して測ります) が付きます。"},
     false},
    {Part::ExitStatus,
     Block::Item,
     "0",
     {"everything was converted without a warning (sample-disc: the tree was written)",
      "すべてを警告なしに変換しました (sample-disc: ゲームを書きました)"},
     false},
    {Part::ExitStatus,
     Block::Item,
     "1",
     {"a warning was shown (a full disk ends the run with one); or the working memory (about 83 MB) could not be "
      "had, or the sample disc could not be written",
      "警告を出しました (ディスクがいっぱいなら警告を一つ出して終わります)。または作業用メモリ (約 83 MB) を確保"
      "できなかったか、サンプルディスクを書けませんでした"},
     false},
    {Part::ExitStatus,
     Block::Item,
     "2",
     {"bad usage, a refused game folder (wrong executable, missing palette file) or an output folder that cannot be "
      "used (read-only, not a folder, or a path too long for the names it would hold), refused before anything is "
      "created",
      "使い方の誤り、受け付けないゲームフォルダ (違う実行ファイル、パレットファイルがない)、または使えない出力先"
      "フォルダ (書き込めない、フォルダでない、名前が入らないほどパスが長い) で、何も作る前に断りました"},
     false},
    {Part::Environment,
     Block::Item,
     "LC_ALL, LC_MESSAGES, LANG",
     {"The first of these that is set and not empty chooses the language of the messages and of --help: Japanese "
      "when it starts with ja, English otherwise. On Windows the user's display language chooses.",
      "このうち最初に設定されていて空でないものが、メッセージと --help の言語を選びます: ja で始まれば"
      "日本語、そうでなければ英語です。Windows では利用者の表示言語で選びます。"},
     true},
    {Part::Examples,
     Block::Paragraph,
     {},
     {"Convert every job of the synthetic disc, one folder per job:",
      "合成のディスクのすべてのジョブを、ジョブごとの"
      "フォルダに変換します:"},
     false},
    {Part::Examples,
     Block::Lines,
     {},
     {"qarconv convert --game \"$(qarconv sample-disc /tmp/disc)\" \\\n    -o /tmp/out --layout tree all", {}},
     false},
    {Part::Examples,
     Block::Paragraph,
     {},
     {"Every picture of the gallery as PNG, palettes and alpha kept:",
      "ギャラリーのすべての画像を、パレットとアルファを保って PNG にします:"},
     false},
    {Part::Examples, Block::Lines, {}, {"qarconv convert --game /media/disc -f png -o /tmp/png gallery", {}}, false},
    {Part::Examples,
     Block::Paragraph,
     {},
     {"What the whole disc image holds, without writing a file:",
      "ディスクイメージの中身すべてを、ファイルを書かずに示します:"},
     false},
    {Part::Examples, Block::Lines, {}, {"qarconv list --game disc.iso all > disc.jsonl", {}}, false},
    {Part::Examples,
     Block::Paragraph,
     {},
     {"Fighters 24 to 26 with their atlases, without progress lines:",
      "ファイター 24 から 26 をアトラス付きで、進み具合の行を出さずに変換します:"},
     false},
    {Part::Examples,
     Block::Lines,
     {},
     {"qarconv convert -q --game /media/disc --sheets \\\n    -o /tmp/sheets fighter:24-26", {}},
     false},
    {Part::SeeAlso,
     Block::Paragraph,
     {},
     {"docs/formats.md of qarconv: its sections \"Sprite sheets\" (the atlas and its map, for --sheets), \"The "
      "catalogue page\" (--catalogue), \"Listing a disc\" (list) and \"Sounds\" (voice).",
      "qarconv の docs/formats.md: その節 \"Sprite sheets\" (--sheets のアトラスとマップ)、\"The catalogue page\" "
      "(--catalogue)、\"Listing a disc\" (list)、\"Sounds\" (voice)。"},
     true},
};

}  // namespace

// Kept outside the unnamed namespace for use by other files. A const object at namespace scope is
// visible in its own file alone unless it was declared extern before, so the declaration in the
// header has to say extern.
const Words kManualName{"convert the data files of a PS2 fighting game into BMP or PNG pictures and WAV sounds",
                        "PS2 の格闘ゲームのデータファイルを BMP か PNG の画像と WAV の音声に変換する"};

// The span refers to the table itself and copies nothing. Its length comes from the array's type,
// so a new row is seen by every reader of the span without a count to keep up to date, and the
// rows stay valid for the whole run.
std::span<const OptionRow> OptionRows() {
    return kOptions;
}

// The order of the rows carries meaning, so readers should walk them from front to back. They
// should also look at the kind before the command: the rows for one fighter, a range, all fighters
// and `all` hold JobCommand::FirstFighter alike, and only the Single and ByName rows name the job
// that they run.
std::span<const JobRow> JobRows() {
    return kJobs;
}

// Rows that follow each other belong together, as a paragraph ending in a colon and the lines it
// introduces do, so the order must be kept. Some rows, such as the example commands, have an empty
// Japanese text; Words::In returns it as it is, so falling back to the English one is up to the
// reader of the row.
std::span<const TextRow> TextRows() {
    return kTexts;
}

// Finds the row by its full long name, by its short form, or by "--name=value", and returns null
// for anything else; abbreviations such as "--form" are not completed. The pointer leads into the
// constant table, so it stays valid and must not be freed. When `joined` is true the value starts
// at name.size() + 1, which the caller has to cut out. The flags are matched with a joined value
// too, so "--quiet=1" returns its row with `joined` set, and the caller decides what to make of
// that.
const OptionRow* FindOption(std::string_view argument, bool& joined) {
    for (const OptionRow& option : kOptions) {
        // For "--out=pics" the name has 5 characters and argument[5] is '='. The size test comes
        // first so that this index always exists. Asking for '=' right after the name also keeps
        // one option from matching another that merely begins with the same letters. `joined` is
        // computed afresh for each row, so after an exact match it is false. "--out=" is joined as
        // well, with an empty value.
        joined = argument.size() > option.name.size() && argument.substr(0, option.name.size()) == option.name &&
                 argument[option.name.size()] == '=';
        // Rows without a short form hold an empty one, so it must be tested before the comparison:
        // otherwise an empty argument would equal it and be taken for --game, the first row. A
        // short form matches only when it stands alone, so "-oDIR" and "-o=DIR" are not found.
        if (joined || argument == option.name || (!option.shortName.empty() && argument == option.shortName)) {
            return &option;
        }
    }
    joined = false;
    // Null means only that the argument is no option of the table. It may still be a command or a
    // job, so no error is set here and the caller has to judge it.
    return nullptr;
}

}  // namespace qar::cli
