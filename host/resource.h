// Resource identifiers shared by VeldanPad.rc and the dialog code.
#pragma once

// Dialogs count up from 101, and each group's controls start a new hundred, so no value repeats.
#define IDD_FIND        101
#define IDC_WHAT        1001
#define IDC_WITH        1002
#define IDC_WITHLABEL   1003
#define IDC_HEX         1004
#define IDC_CASE        1005
#define IDC_UP          1006
#define IDC_DOWN        1007
#define IDC_FINDNEXT    1008
#define IDC_REPLACE     1009
#define IDC_HINT        1010

#define IDD_GOTO        102
#define IDC_GOTO_TEXT   1101
#define IDC_GOTO_HINT   1102

// Continuing the pattern, a further dialog would take 104 and controls from 1301.
#define IDD_BOOKMARKS   103
#define IDC_BM_LIST     1201
#define IDC_BM_GO       1202
