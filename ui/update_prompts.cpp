/*
 * Shows the update check's prompts as modeless message boxes on the window's thread through
 * WindowThreadLink::Call. AskYesNo and ShowMessage keep the promise until the box finishes, so the
 * checking thread waits for the user; OpenWebAddress fulfils it at once.
 */
#include "ui/update_prompts.h"

#include <QMessageBox>
#include <QWidget>

#include "ui/shell_open.h"

namespace {

// A modeless box: the window stays usable while the check waits for the answer.
QMessageBox* OpenBox(QObject* window, std::string_view text, QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(QMessageBox::Information,
                                QString::fromUtf8(kUpdateCaption.data(), static_cast<qsizetype>(kUpdateCaption.size())),
                                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                buttons, qobject_cast<QWidget*>(window));
    box->setObjectName("updateBox");
    // The box frees itself when closed, and the finished connections use it as context, so they go
    // with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

}  // namespace

bool GuiUpdatePrompter::AskYesNo(std::string_view text) {
    // A copy, because the view may not outlive the queued work on the window's thread.
    std::string copy(text);
    // An empty result, from a window that is gone or a dropped promise, answers No.
    return m_window
        ->Call<bool>([copy](QObject* window, auto promise) {
            QMessageBox* box = OpenBox(window, copy, QMessageBox::Yes | QMessageBox::No);
            QObject::connect(box, &QDialog::finished, box, [box, promise] {
                promise->set_value(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
            });
        })
        .value_or(false);
}

void GuiUpdatePrompter::ShowMessage(std::string_view text) {
    std::string copy(text);
    m_window->Call<bool>([copy](QObject* window, auto promise) {
        QMessageBox* box = OpenBox(window, copy, QMessageBox::Ok);
        QObject::connect(box, &QDialog::finished, box, [promise] { promise->set_value(true); });
    });
}

void GuiUpdatePrompter::OpenWebAddress(const std::string& address) {
    m_window->Call<bool>([address](QObject*, auto promise) {
        ShellOpen(ShellVerb::Open, QString::fromStdString(address));
        // Fulfilled at once: the caller waits only until the address is handed on.
        promise->set_value(true);
    });
}
