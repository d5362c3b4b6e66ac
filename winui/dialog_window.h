#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// A dialog made from a template of the program's resources, whose messages go to one object.
// The main window, its pages and the small dialogs derive from it.
class DialogWindow {
public:
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND Handle() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }

    // A modeless dialog (a page: a child of parent); null when it could not be made.
    HWND Create(int templateId, HWND parent);
    // A modal dialog over owner; its end code, or -1 when it could not be made.
    INT_PTR RunModal(int templateId, HWND owner);

protected:
    DialogWindow() = default;
    virtual ~DialogWindow() = default;

    // A message of the dialog; true when handled (the result set with SetResult where the
    // message has one), false for the dialog manager's own handling. For WM_INITDIALOG, true
    // lets the dialog manager give the focus to the first control; false: the handler did.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // OK and Cancel end a modal dialog with their id; true when the command was one of them.
    bool EndOnOkOrCancel(WPARAM command);
    // The result of a handled notification or query.
    void SetResult(LRESULT result) { SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result); }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
};

// UTF-8 and the window's UTF-16.
std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);
// A control's text, and setting it only when it differs (so that a box keeps its cursor).
std::string WindowText(HWND window);
void SetWindowTextIfChanged(HWND window, const std::string& text);
