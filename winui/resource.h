#pragma once

// Resource and control ids of the Windows window. The templates in melodrift.rc use these; the
// test program that drives the window finds its controls by the same numbers.

// Controls the program never looks up.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_THEME 130
#define IDD_MULTI_PAGE 131
#define IDD_MAIN_PAGE 132
#define IDD_CONVERTER_PAGE 133
#define IDD_MELODRIFT_DIALOG 102
#define IDD_ADD_LINKS 140

// Icon, banner picture, strings.
#define IDR_MAINFRAME 128
#define IDB_BANNER 129
#define IDS_ABOUTBOX 101

// The Main page.
#define IDC_QUALITY 1001
#define IDC_URL 1002
#define IDC_SAVE_FOLDER 1003
#define IDC_DOWNLOAD 1004
#define IDC_OPEN_FOLDER 1005
#define IDC_PROGRESS 1006
#define IDC_STATUS 1007
#define IDC_STOP 1009
#define IDC_HELP_BUTTON 1010
#define IDC_GET_VIDEO 1019
#define IDC_TYPE_MUSIC 1021
#define IDC_TYPE_VIDEO 1022
// The save-folder box's button that opens a folder chooser.
#define IDC_BROWSE_FOLDER 1032

// The main window.
#define IDC_UPDATE 1011
#define IDC_PROMO_LINK 1012
#define IDC_BANNER 1014
#define IDC_SKIN 1015
#define IDC_SHEET_FRAME 1023
// The tab control that stands for the sheet; made at start, not in the template.
#define IDC_SHEET 1031

// The theme dialog. Its Cancel button is no IDCANCEL: Escape and the close button send that, and
// they keep the tint, which Cancel puts back.
#define IDC_HUE 1017
#define IDC_SATURATION 1018
#define IDC_THEME_RESET 1029
#define IDC_THEME_CANCEL 1032

// The about box.
#define IDC_HOME_LINK 1020

// The Multiple Downloading page (its stop button shares 1009 with the Main page's); the grid, a
// ListView, is made at start, not in the template.
#define IDC_GRID 1024
#define IDC_DELETE 1026
#define IDC_OPEN_MULTI 1027
#define IDC_ADD_LINKS 1028

// The Add links dialog.
#define IDC_LINKS 1030
