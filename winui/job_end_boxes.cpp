/*
 * Shows the end of a job through the window. ShowBox queues the box and posts kShowBox, so the box
 * opens only after the caller has returned. The window's handler then calls OnShowBox, which opens
 * the oldest queued box. Notify goes straight to the tray balloon. UserIsHere is true only when
 * the foreground window belongs to this process.
 */
#include "winui/job_end_boxes.h"

#include "app/prompter.h"
#include "winui/dialog_window.h"
#include "winui/shell_open.h"
#include "winui/tray_notice.h"

bool JobEndBoxes::UserIsHere() const {
    // The program's own boxes count as the program.
    DWORD process = 0;
    const HWND foreground = GetForegroundWindow();
    if (foreground) GetWindowThreadProcessId(foreground, &process);
    return foreground && process == GetCurrentProcessId();
}

void JobEndBoxes::ShowBox(const JobEndBox& box, bool activate) {
    // Without a window, or for a box of kind None, nothing is queued or posted.
    if (!m_window || box.kind == JobEndBox::Kind::None) return;
    m_waiting.push_back({box, activate});
    PostMessageW(m_window, kShowBox, 0, 0);
}

void JobEndBoxes::Notify(const JobEndNotice& notice) {
    if (m_tray) m_tray->Show(notice);
}

void JobEndBoxes::OnShowBox() {
    if (m_waiting.empty() || !m_window) return;
    const Waiting waiting = std::move(m_waiting.front());
    m_waiting.pop_front();
    const JobEndBox& box = waiting.box;
    UINT flags = MB_OK | MB_ICONINFORMATION;
    // Only a completion box asks a question; its Yes opens the job's folder in the shell.
    if (box.kind == JobEndBox::Kind::Completion) flags = MB_YESNO | MB_ICONINFORMATION;
    if (box.kind == JobEndBox::Kind::Failure) flags = MB_OK | MB_ICONERROR;
    // Only a user who is in the program has the box brought to the front.
    if (waiting.activate) flags |= MB_SETFOREGROUND;
    // The job's line goes under the text after a blank line, and only when there is one.
    const std::string text = box.job.empty() ? box.text : box.text + "\n\n" + box.job;
    const int answer =
        MessageBoxW(m_window, Wide(text).c_str(), Wide(kPromptCaption).c_str(), flags);
    if (box.kind == JobEndBox::Kind::Completion && answer == IDYES)
        ShellOpen(ShellVerb::Explore, box.folder, m_window);
}
