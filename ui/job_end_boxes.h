#pragma once

#include <QPointer>
#include <QWidget>

#include "presenters/job_end_report.h"

class DesktopNotifier;

// The desktop window's side of a job's end: its box over the Main page, which the window opens
// and leaves open without waiting for it, and the desktop's notification.
class JobEndBoxes final : public JobEndView {
public:
    JobEndBoxes(QWidget* page, DesktopNotifier& notifier) : m_page(page), m_notifier(notifier) {}

    bool UserIsHere() const override;
    void ShowBox(const JobEndBox& box, bool activate) override;
    void Notify(const JobEndNotice& notice) override;

private:
    QPointer<QWidget> m_page;
    DesktopNotifier& m_notifier;
};
