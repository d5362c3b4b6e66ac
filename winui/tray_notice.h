#pragma once

#include <windows.h>

#include <string>

#include "presenters/job_end_notice.h"

// A job's end told by a balloon of an icon in the notification area, for the user who is in
// another window. The icon is there only while a balloon is; a click on the balloon opens the
// job's folder.
class TrayNotice final {
public:
    // The icon's callback message to the window, handed to OnMessage.
    static constexpr UINT kMessage = WM_APP + 3;

    TrayNotice(HWND window, HICON icon) : m_window(window), m_icon(icon) {}
    ~TrayNotice() { Remove(); }
    TrayNotice(const TrayNotice&) = delete;
    TrayNotice& operator=(const TrayNotice&) = delete;

    void Show(const JobEndNotice& notice);
    void OnMessage(LPARAM event);
    void Remove();

private:
    HWND m_window;
    HICON m_icon;
    bool m_added = false;
    std::string m_folder;
};
