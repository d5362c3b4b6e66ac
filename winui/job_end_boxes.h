#pragma once

#include <windows.h>

#include <deque>

#include "presenters/job_end_report.h"

class TrayNotice;

// The Windows window's side of a job's end: its box, owned by the main window and opened once
// the handler that heard of the end has returned (nothing waits for the answer), and the
// notification area's balloon.
class JobEndBoxes final : public JobEndView {
public:
    // Posted to the window for each box; the window hands it to OnShowBox.
    static constexpr UINT kShowBox = WM_APP + 5;

    // The window and its balloon once they exist; none once the window is gone.
    void SetWindow(HWND window, TrayNotice* tray) {
        m_window = window;
        m_tray = tray;
    }

    bool UserIsHere() const override;
    void ShowBox(const JobEndBox& box, bool activate) override;
    void Notify(const JobEndNotice& notice) override;
    // Opens the oldest box that waits.
    void OnShowBox();

private:
    struct Waiting {
        JobEndBox box;
        bool activate = false;
    };
    HWND m_window = nullptr;
    TrayNotice* m_tray = nullptr;
    std::deque<Waiting> m_waiting;
};
