// The command line's own texts, in English and Japanese (UTF-8), with {0},
// {1}, ... for what Say() puts in. The engine's texts (file warnings, notes,
// refusals of a game or an output folder) are in engine/messages.h; a text
// the engine could give another front end goes there, not here.
#pragma once

#include "cli/language.h"

namespace qar::cli::texts {

// Usage errors, each followed by kTryHelp.
inline constexpr Words kNoCommand{"no command given", "コマンドが指定されていません"};
// A call to Say() passes one list of values whichever language is shown, so both forms of a text
// must give {0}, {1} and so on the same meaning. Their order may differ.
inline constexpr Words kUnknownCommand{"unknown command '{0}'", "不明なコマンドです: '{0}'"};
inline constexpr Words kTryHelp{"Try 'qarconv --help' for more information.",
                                "詳しくは 'qarconv --help' を見てください。"};
inline constexpr Words kUnknownOption{"unknown option '{0}'", "不明なオプションです: '{0}'"};
// {0} is a whole message already filled in, not the bare word: "unknown job 'figther:3': did you
// mean fighter:3?" wraps kUnknownJob.
inline constexpr Words kDidYouMean{"{0}: did you mean {1}?", "{0} ({1} のことですか?)"};
inline constexpr Words kNeedsValue{"{0} needs a value", "{0} には値が要ります"};
inline constexpr Words kTakesNoValue{"{0} takes no value", "{0} は値を取りません"};
inline constexpr Words kOutNeedsFolder{"{0} needs a folder", "{0} にはフォルダを指定してください"};
inline constexpr Words kBadColour{"{0} takes a colour as RRGGBB in hexadecimal, not '{1}'",
                                  "{0} には色を16進数の RRGGBB で指定してください ('{1}' は使えません)"};
// The refused value is {2} here, because {1} holds the permitted choices; in kBadColour it is {1}.
inline constexpr Words kBadChoice{"{0} takes {1}, not '{2}'", "{0} には {1} を指定してください ('{2}' は使えません)"};
inline constexpr Words kOr{" or ", " か "};
// The upper limit comes from the caller as {1}, but the lower limit is written into both languages
// and must be changed here.
inline constexpr Words kBadWorkers{"{0} takes a number of workers from 1 to {1}, not '{2}'",
                                   "{0} にはワーカーの数を 1 から {1} までで指定してください ('{2}' は使えません)"};
inline constexpr Words kBadLoops{"{0} takes a number of passes from 1 to {1}, not '{2}'",
                                 "{0} にはループの回数を 1 から {1} までで指定してください ('{2}' は使えません)"};
inline constexpr Words kBadFade{
    "{0} takes seconds from 0 to {1}, with at most three decimals, not '{2}'",
    "{0} には秒数を 0 から {1} まで、小数点以下3桁までで指定してください ('{2}' は使えません)"};
// Raised only after every argument is read, so --fade may stand before --loops.
inline constexpr Words kFadeNeedsLoops{"--fade is the fade of --loops: give --loops N too",
                                       "--fade は --loops のフェードです: --loops N も指定してください"};
// {0} is the command as typed, convert or list, not an option.
inline constexpr Words kNeedsGame{"{0} needs --game PATH, the game's executable, folder or disc image",
                                  "{0} には --game PATH (ゲームの実行ファイル、フォルダ、ディスクイメージのどれか) "
                                  "が要ります"};
inline constexpr Words kNeedsJob{"{0} needs at least one JOB", "{0} には JOB を一つ以上指定してください"};
inline constexpr Words kConvertOnly{"list writes no file, so it takes no {0}: it is an option of convert",
                                    "list はファイルを書かないので {0} は使えません (convert のオプションです)"};
// One value fills both places: --version would give "--version stands alone: qarconv --version".
inline constexpr Words kAlone{"{0} stands alone: qarconv {0}", "{0} は単独で使います: qarconv {0}"};
// Also the answer to an empty folder name or one that begins with a dash.
inline constexpr Words kSampleDiscArgument{"sample-disc takes one argument, the folder to write the disc into",
                                           "sample-disc には引数を一つ、ディスクを書き込むフォルダを指定してください"};
// A refused job is followed by ": " and kJobList.
inline constexpr Words kBadJob{"bad job '{0}'", "ジョブが正しくありません: '{0}'"};
// Unlike kBadJob, this is followed by the job list only when no suggestion is found; otherwise
// kDidYouMean wraps it.
inline constexpr Words kUnknownJob{"unknown job '{0}'", "不明なジョブです: '{0}'"};
// {0} is the joined job names. The 47 is fixed in the text while the parser tests kFighterCount,
// so the two must change together.
inline constexpr Words kJobList{"jobs are {0} (N and M from 0 to 47, N <= M)",
                                "ジョブは {0} です (N と M は 0 から 47、N <= M)"};

// What the console prints.
inline constexpr Words kWarning{"warning", "警告"};
inline constexpr Words kError{"error", "エラー"};
inline constexpr Words kNote{"note", "備考"};
// The summary's pieces: "qarconv: {files}{replaced}{skipped}, {warnings}{notes}, S.S s".
inline constexpr Words kOneFileWritten{"1 file written ({0} MB)", "1 個のファイルを書きました ({0} MB)"};
// The count takes {0} and moves the size to {1}; kOneFileWritten has the size in {0}.
inline constexpr Words kFilesWritten{"{0} files written ({1} MB)", "{0} 個のファイルを書きました ({1} MB)"};
// Each optional piece brings its own leading comma, so leaving one out strands no separator.
inline constexpr Words kReplaced{", {0} replaced", "、{0} 個を置き換え"};
inline constexpr Words kSkipped{", {0} skipped", "、{0} 個を省略"};
inline constexpr Words kOneWarning{", 1 warning", "、警告 1 件"};
inline constexpr Words kWarnings{", {0} warnings", "、警告 {0} 件"};
inline constexpr Words kOneNote{", 1 note", "、備考 1 件"};
inline constexpr Words kNotes{", {0} notes", "、備考 {0} 件"};
inline constexpr Words kSeconds{", {0} s", "、{0} 秒"};

inline constexpr Words kNoWorkingMemory{"cannot obtain the working memory ({0} bytes)",
                                        "作業用のメモリ ({0} バイト) を確保できません"};
inline constexpr Words kNoCurrentFolder{"cannot tell the current folder", "カレントフォルダがわかりません"};
inline constexpr Words kCatalogueUnwritable{"cannot write the catalogue {0}", "カタログを書けません: {0}"};
inline constexpr Words kStandardOutput{"cannot write to standard output", "標準出力に書き込めません"};
inline constexpr Words kSampleDiscUnwritable{"cannot write the sample disc below {0}",
                                             "サンプルディスクを書けません: {0}"};
// Ends in a colon with no placeholder for the executable, so its path has to be printed after this
// text.
inline constexpr Words kSampleDiscWritten{"the sample disc is written below {0}; its game executable is:",
                                          "サンプルディスクを {0} に書きました。ゲームの実行ファイルはこれです:"};

}  // namespace qar::cli::texts
