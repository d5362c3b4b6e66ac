/*
 * Shows questions and messages as message boxes over the window. Each call hands m_window's Call a
 * lambda that receives the window and a promise; the lambda opens a box without waiting and sets
 * the promise when the box finishes. A window whose quiet property is set, as while it closes,
 * gets no box: a question answers No and a message counts as shown.
 */
#include "ui/gui_prompter.h"

#include <QWidget>

#include "ui/message_box.h"
#include "ui/shell_open.h"

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Opens a box over the window and returns at once; the box deletes itself when closed.
QMessageBox* OpenBox(QObject* window, QMessageBox::Icon icon, const QString& text,
                     QMessageBox::StandardButtons buttons, const QString& name,
                     Qt::WindowModality modality) {
    // A window that is not a widget gives a null owner.
    return OpenMessageBox(qobject_cast<QWidget*>(window), icon, text, buttons, name, modality);
}

bool IsQuiet(const QObject* window) {
    return window->property(GuiPrompter::kQuietProperty).toBool();
}

}  // namespace

QMessageBox::Icon GuiPrompter::IconOf(Question question) {
    switch (question) {
        case Question::Choice:
            return QMessageBox::Question;
        // Completion and NewVersion take the information icon though they offer Yes and No.
        case Question::Completion:  // an information box with Yes and No
        case Question::NewVersion:
            return QMessageBox::Information;
    }
    // Reached only for a value outside the enumerators.
    return QMessageBox::Question;
}

bool GuiPrompter::Ask(Question question, std::string_view text) {
    return m_window
        ->Call<bool>([text = Text(text), icon = IconOf(question), boxes = m_boxes](QObject* window,
                                                                                   auto promise) {
            if (IsQuiet(window)) {
                promise->set_value(false);
                return;
            }
            QMessageBox* box = OpenBox(window, icon, text, QMessageBox::Yes | QMessageBox::No,
                                       boxes.questionName, boxes.modality);
            QObject::connect(box, &QDialog::finished, box, [box, promise] {
                // Only Yes answers true; any other ending of the box answers false.
                promise->set_value(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
            });
        })
        .value_or(false);
}

void GuiPrompter::Tell(std::string_view text) {
    m_window->Call<bool>([text = Text(text), boxes = m_boxes](QObject* window, auto promise) {
        if (IsQuiet(window)) {
            promise->set_value(true);
            return;
        }
        QMessageBox* box = OpenBox(window, QMessageBox::Information, text, QMessageBox::Ok,
                                   boxes.messageName, boxes.modality);
        QObject::connect(box, &QDialog::finished, box, [promise] { promise->set_value(true); });
    });
}

void GuiPrompter::Open(Place place, const std::string& target) {
    m_window->Call<bool>([place, target = QString::fromStdString(target)](QObject*, auto promise) {
        // Folder opens with Explore, any other place with Open; the promise is set at once.
        ShellOpen(place == Place::Folder ? ShellVerb::Explore : ShellVerb::Open, target);
        promise->set_value(true);
    });
}
