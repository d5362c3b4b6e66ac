/*
 * Binds each dialog made from a resource template to its C++ object. The object pointer travels as
 * the creation parameter and is stored in the window's user slot at WM_INITDIALOG. Every later
 * message goes through the skin painter first and then to the object's OnMessage. Also holds the
 * UTF-8 and UTF-16 text helpers the dialogs share.
 */
#include "winui/dialog_window.h"

#include "platform/utf16.h"
#include "winui/skin_paint.h"

HWND DialogWindow::Create(int templateId, HWND parent) {
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent,
                              &DialogWindow::Procedure, reinterpret_cast<LPARAM>(this));
}

INT_PTR DialogWindow::RunModal(int templateId, HWND owner) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner,
                           &DialogWindow::Procedure, reinterpret_cast<LPARAM>(this));
}

bool DialogWindow::EndOnOkOrCancel(WPARAM command) {
    if (LOWORD(command) != IDOK && LOWORD(command) != IDCANCEL) return false;
    EndDialog(m_window, LOWORD(command));
    return true;
}

INT_PTR CALLBACK DialogWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find no object yet and return FALSE, which leaves
    // them to the dialog manager's default handling.
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_window = window;
    }
    if (!self) return FALSE;
    // Every dialog in the skin's colours, its push buttons and trackbars drawn from its pictures.
    if (INT_PTR skinned = FALSE; SkinDialogMessage(window, message, wParam, lParam, skinned))
        return skinned;
    const bool handled = self->OnMessage(message, wParam, lParam);
    // After WM_NCDESTROY the window is gone, so the slot and m_window are cleared and Handle()
    // returns null from then on.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_window = nullptr;
    }
    return handled ? TRUE : FALSE;
}

std::wstring Wide(std::string_view text) {
    return platform::Utf8ToWide(text);
}

std::string Utf8(std::wstring_view text) {
    return platform::WideToUtf8(text);
}

std::string WindowText(HWND window) {
    // The extra character leaves room for the terminating zero that GetWindowTextW writes; the
    // resize then drops it, along with any shortfall.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

void SetWindowTextIfChanged(HWND window, const std::string& text) {
    if (WindowText(window) != text) SetWindowTextW(window, Wide(text).c_str());
}
