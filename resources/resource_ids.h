// Resource and command ids shared by the resource script and the shell.
#pragma once

// Menu MYAPP: File, Convert and Option commands.
#define IDM_OPEN 201
#define IDM_EXIT 202
// The fighter entries run from IDM_FIRST_FIGHTER (fighter 0) to IDM_LAST_FIGHTER
// (fighter 47), then Gallery, Other and Voice: 51 Convert entries in all.
#define IDM_FIRST_FIGHTER 203
#define IDM_LAST_FIGHTER 250
#define IDM_GALLERY 251
#define IDM_OTHER 252
#define IDM_VOICE 253
#define IDM_FIRST_CONVERT IDM_FIRST_FIGHTER
#define IDM_LAST_CONVERT IDM_VOICE
// Convert, すべて: every job in turn, below the 51 entries of one job each.
#define IDM_ALL 254
#define IDM_OUTPUT 900
#define IDM_VERSION 901
// Option: pictures as PNG (a check item), and the output folder.
#define IDM_PNG 902
#define IDM_OUTPUT_FOLDER 903

// Dialog INFOBOX: the progress text; its button is IDCANCEL.
#define IDC_PROGRESS_TEXT 450
// Dialog INFOBOXALL, that of すべて: INFOBOX's, and the progress in the whole run.
#define IDC_RUN_PROGRESS_TEXT 451
// The main window's line that tells what the last job wrote.
#define IDC_CLOSING_LINE 460
