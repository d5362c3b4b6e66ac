/*
 * Shows a job's end on the desktop. ShowBox opens a box over the page without waiting for it, and
 * after a completed job that box asks whether to open the job's folder. Notify hands the notice's
 * fields, turned from UTF-8, to the desktop notifier.
 */
#include "ui/job_end_boxes.h"

#include <QMessageBox>

#include "ui/desktop_notifier.h"
#include "ui/message_box.h"
#include "ui/shell_open.h"

namespace {

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool JobEndBoxes::UserIsHere() const {
    return ProgramIsActive();
}

void JobEndBoxes::ShowBox(const JobEndBox& box, bool activate) {
    // No box once the page is destroyed (the QPointer turns null) or when the box's kind asks for
    // none.
    if (!m_page || box.kind == JobEndBox::Kind::None) return;
    const bool question = box.kind == JobEndBox::Kind::Completion;
    const QMessageBox::Icon icon =
        box.kind == JobEndBox::Kind::Failure ? QMessageBox::Critical : QMessageBox::Information;
    // Nothing waits for the answer, and the window stays usable meanwhile.
    QMessageBox* shown =
        OpenMessageBox(m_page, icon, Text(box.text),
                       question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                       question ? QStringLiteral("jobQuestion") : QStringLiteral("jobMessage"),
                       Qt::NonModal, activate, Text(box.job));
    if (!question) return;
    // The answer is read only when the box finishes, long after this call returns, so the folder
    // is captured by value; only Yes opens it.
    QObject::connect(shown, &QDialog::finished, shown, [shown, folder = Text(box.folder)] {
        if (shown->standardButton(shown->clickedButton()) == QMessageBox::Yes)
            ShellOpen(ShellVerb::Explore, folder);
    });
}

void JobEndBoxes::Notify(const JobEndNotice& notice) {
    m_notifier.Show({Text(notice.summary), Text(notice.body), Text(notice.folder),
                     Text(notice.category), notice.failed});
}
