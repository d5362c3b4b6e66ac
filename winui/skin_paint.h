#pragma once

#include <windows.h>

#include <commctrl.h>

// The skin on the common controls, through the custom drawing they offer their parent: push
// buttons from the skin's button pictures (normal, hot, pressed, disabled; a ring for the focus),
// trackbars from its slider groove, fill and thumb. A dialog procedure hands on NM_CUSTOMDRAW:
// true with the reply when it was one of these controls.
bool SkinCustomDraw(const NMHDR& header, LRESULT& result);

// A dialog procedure's skin messages: WM_CTLCOLOR* in the skin's colours and the custom drawing
// above (WM_NOTIFY; the dialog's reply set). True with what the procedure returns when it was one.
bool SkinDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

// Paints the tab control (the sheet) with the skin from now on: its pane and tabs from the skin's
// pictures, each tab marked in its own colour of the skin's tab colours.
void SkinTabControl(HWND tabs);

// Fills area with the skin's picture, or colour where the picture is missing.
void SkinFill(HDC dc, const RECT& area, COLORREF colour);
