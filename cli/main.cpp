// qarconv: the command-line converter. Parses the command line and runs one
// of its commands; see kHelpText for the whole of its behaviour.
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace {

constexpr char kVersion[] = QAR_VERSION;

constexpr char kHelpText[] =
    "Usage:\n"
    "  qarconv convert --game PATH [--out DIR] [--format bmp|png] [--background RRGGBB]\n"
    "                  [--layout flat|tree] [--sheets] [--jobs N] [--catalogue] [-q|--quiet] JOB...\n"
    "  qarconv list --game PATH [the options of convert] JOB...\n"
    "  qarconv sample-disc DIR\n"
    "  qarconv --help | --version\n"
    "\n"
    "convert turns the game's files into BMP pictures and WAV sounds.\n"
    "  --game PATH         the game's main executable (DVKT_418.06 on the disc), the\n"
    "                      game folder, or an ISO 9660 disc image of the game (any name;\n"
    "                      read in place). In a folder or image the executable is the\n"
    "                      file SYSTEM.CNF's BOOT2 line names, else DVKT_418.06. It is\n"
    "                      accepted by its exact size (5,485,144 bytes); its folder\n"
    "                      must hold DATA/DEF.PAL and DATA/FRONT.PAL. Names below it are\n"
    "                      matched without regard to case.\n"
    "  --out DIR           the folder the files are written into, created when missing\n"
    "                      (default: the current folder). Files of the same name are\n"
    "                      replaced. Names follow the game's files: fighter 10's first\n"
    "                      sheet gives P0A_A000.BMP, P0A_A001.BMP and so on.\n"
    "  --format bmp|png    bmp (the default) writes BMP files, translucent pictures\n"
    "                      flattened; png writes each picture under its BMP name with\n"
    "                      .PNG in place of .BMP, flattening nothing: 16- and 256-colour\n"
    "                      pictures keep their palette (alpha in a tRNS chunk when an\n"
    "                      entry is translucent), true colour becomes RGBA. A picture\n"
    "                      of width or height 0 has no PNG form and is not written.\n"
    "  --background RRGGBB the colour, in hexadecimal, that translucent pictures are\n"
    "                      flattened onto (default: FFFFFF, white). It does not apply\n"
    "                      to PNG output.\n"
    "  --layout flat|tree  flat (the default) writes every job's files into DIR, where\n"
    "                      a later job may replace an earlier one's files of the same\n"
    "                      name; tree gives each job a folder of its own below DIR:\n"
    "                      fighters/NN/ (N in two decimal digits), gallery/, other/,\n"
    "                      voice/.\n"
    "  --sheets            also write, for each fighter sheet, one sprite atlas and its\n"
    "                      map beside the frame files: Pnn_A.PNG and Pnn_A.json (B for\n"
    "                      the DATA/OBJ2 sheet), named after the sheet's game file\n"
    "                      (fighter 47's first sheet, whose frames take the names of\n"
    "                      fighter 25's, has P2F_A). The atlas is an 8-bit palette PNG\n"
    "                      whose 128 entries are the sheet's 8 palettes of 16 colours;\n"
    "                      a frame's index i under palette p is stored as i + 16 x p.\n"
    "                      Each frame is trimmed to the box of its pixels that are not\n"
    "                      index 0 and packed, the tallest first, on shelves of at most\n"
    "                      2048 pixels with a 1-pixel gap (a wider frame gets a shelf\n"
    "                      of its own width). The map is JSON: \"frames\" keyed by frame\n"
    "                      name (P00_A000), each with \"frame\" {x,y,w,h} in the atlas,\n"
    "                      \"rotated\" false, \"trimmed\", \"spriteSourceSize\" {x,y,w,h}\n"
    "                      (the box within the frame), \"sourceSize\" {w,h} and\n"
    "                      \"palette\" (0-7); a frame of index 0 alone has zero sizes.\n"
    "                      \"meta\" holds \"image\", \"size\" {w,h}, \"format\"\n"
    "                      (\"indexed8\"), \"scale\" and \"source\" (the game file).\n"
    "                      list tells the atlas and the map as two more files, each\n"
    "                      with its \"bytes\".\n"
    "  --jobs N            convert with N workers side by side, 1 to 256 (default: one\n"
    "                      per processor the process may use but one from 5\n"
    "                      processors on, at most 14, and at most 8 for BMP files,\n"
    "                      which gain nothing from more). The result is\n"
    "                      exactly that of --jobs 1: the same files, the same messages\n"
    "                      in the same order, the same exit status. Each worker costs\n"
    "                      its own working memory, about 83 MB of address space that\n"
    "                      becomes resident only as it is used; files appear under\n"
    "                      their names, whole, in the order of --jobs 1 (until then\n"
    "                      they have no name). list prints in the same order.\n"
    "  --catalogue         when the run is over, write index.html into DIR: one page\n"
    "                      with every file the run left on disk, in run order and\n"
    "                      grouped by job (the other screens by their game file), each\n"
    "                      picture as a thumbnail and each sound as a player, with a\n"
    "                      filter by job and one by name. It opens from the disk in any\n"
    "                      browser and fetches nothing but those files. A run that is\n"
    "                      stopped (a full disk, an interrupt) writes no page.\n"
    "  -q, --quiet         print only warnings and errors: no progress, notes, summary.\n"
    "\n"
    "JOB, run in the order given:\n"
    "  fighter:N   both sprite sheets of fighter N (0 to 47): DATA/OBJ/Pnn.GRC and\n"
    "              DATA/OBJ2/Pnn.GRC, nn being N in two hexadecimal digits\n"
    "  fighter:N-M the fighters N to M (N <= M) in order\n"
    "  fighters    all 48 fighters in order\n"
    "  gallery     the gallery pictures\n"
    "  other       the other screens and menus\n"
    "  voice       the voice archive, one WAV file per stream\n"
    "  all         every job: the 48 fighters, gallery, other, voice\n"
    "\n"
    "Progress goes to standard error: on a terminal one line rewritten in place,\n"
    "showing the job, the file's place as (index/total) and the file being read;\n"
    "otherwise one plain line per step. With several workers the terminal's line\n"
    "begins with the run's own progress, [units done/units known]. Each warning is\n"
    "printed as\n"
    "  qarconv: warning: MESSAGE: PATH\n"
    "and the conversion goes on; nothing waits for input. A refusal that ends the\n"
    "run is printed as \"qarconv: error: ...\". What is converted quietly all the\n"
    "same (a sheet of unknown size, frames skipped, a short palette file) is told\n"
    "as \"qarconv: note: MESSAGE: PATH\", which changes neither the files nor the\n"
    "exit status (--quiet hides notes). The last line is a summary:\n"
    "  qarconv: N files written (X.Y MB), W warnings, S.S s\n"
    "(MB being 1,000,000 bytes), with \", R replaced\" after the size when R files were\n"
    "written over a file of the same name written earlier in the run, and \", K\n"
    "skipped\" when K pictures or streams made no file and no warning (a picture\n"
    "of width or height 0 as PNG, a row of the voice archive that is no ADX stream), and\n"
    "\", N notes\" after the warnings of a run that gave notes. Messages are in English, or in "
    "Japanese when the\n"
    "first of LC_ALL, LC_MESSAGES and LANG that is set starts with \"ja\" (on\n"
    "Windows: when the user's display language is Japanese).\n"
    "\n"
    "list runs the jobs as convert would and writes nothing: it prints one JSON\n"
    "object per file that convert would write, in the order written, on standard\n"
    "output (JSON Lines), with the same warnings and exit status as convert:\n"
    "  {\"job\":\"fighter:0\",\"source\":\"DATA/OBJ/P00.GRC\",\"file\":\"P00_A000.BMP\",\n"
    "   \"width\":32,\"height\":64,\"bits\":4,\"translucent\":false,\n"
    "   \"path\":\"P00_A000.BMP\",\"bytes\":1142}\n"
    "  {\"job\":\"voice\",\"source\":\"DATA/ZDX/QAR98BGM.AFS\",\"file\":\"QAR9800_.WAV\",\n"
    "   \"channels\":1,\"rate\":22050,\"samples\":22080,\"path\":\"QAR9800_.WAV\",\n"
    "   \"bytes\":44204}\n"
    "bits is the BMP's bits per pixel (4, 8 or 24, also with --format png), translucent\n"
    "tells an alpha below 254 in the picture's palette or pixels, samples counts the\n"
    "WAV's sample frames. path is the file below DIR with the layout's folders and\n"
    "'/' between them (fighters/00/P00_A000.BMP with --layout tree), bytes the size\n"
    "the file would have (for PNG, deflated in memory to be measured). Each object\n"
    "is on one line.\n"
    "\n"
    "sample-disc writes a synthetic game tree below DIR (created when missing) that\n"
    "exercises every format the converter reads, and prints the path of its game\n"
    "executable on standard output, ready for convert --game.\n"
    "\n"
    "Exit status:\n"
    "  0  everything was converted without a warning (sample-disc: the tree was written)\n"
    "  1  a warning was shown (a full disk ends the run with one); or the working\n"
    "     memory (about 83 MB) could not be had, or the sample disc could not be written\n"
    "  2  bad usage, a refused game folder (wrong executable, missing palette file)\n"
    "     or an output folder that cannot be used (read-only, not a folder, or a path\n"
    "     too long for the names it would hold), refused before anything is created\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace qar::cli;
#ifdef SIGXFSZ
    // A file past the process's size limit is then a write that fails, told
    // and handled like a full disk, rather than an end without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    Invocation invocation;
    std::string error;
    if (!ParseCommandLine(argc, argv, invocation, error)) {
        std::fprintf(stderr, "qarconv: error: %s\nTry 'qarconv --help' for more information.\n", error.c_str());
        return kExitUsage;
    }
    switch (invocation.action) {
        case Action::Help: std::fputs(kHelpText, stdout); return FinishStandardOutput(kExitClean);
        case Action::Version: std::printf("qarconv %s\n", kVersion); return FinishStandardOutput(kExitClean);
        case Action::Convert: return RunConvertCommand(invocation);
        case Action::List: return RunListCommand(invocation);
        case Action::SampleDisc: return RunSampleDiscCommand(invocation);
    }
    return kExitUsage;
}
