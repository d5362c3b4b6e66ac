#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "app/prompter.h"
#include "ui/window_thread.h"

// The prompts as message boxes of one window of the desktop program, for the jobs (the Main
// page) and the update check (the main window) alike. The asking thread waits in each call until
// its box is closed; several boxes may be open at once. Once the window is gone, questions
// answer No and the rest do nothing.
class GuiPrompter final : public Prompter {
public:
    // How this prompter's boxes stand to their window, and the names tests find them by.
    struct Boxes {
        QString questionName;
        QString messageName;
        Qt::WindowModality modality;
    };
    // A job's boxes: modal to the page's window, which stays open beneath them.
    static Boxes JobBoxes() {
        return {QStringLiteral("jobQuestion"), QStringLiteral("jobMessage"), Qt::WindowModal};
    }
    // The update check's boxes: the window stays usable while the check waits.
    static Boxes UpdateBoxes() {
        return {QStringLiteral("updateBox"), QStringLiteral("updateBox"), Qt::NonModal};
    }

    GuiPrompter(std::shared_ptr<WindowThreadLink> window, Boxes boxes)
        : m_window(std::move(window)), m_boxes(std::move(boxes)) {}

    bool Ask(Question question, std::string_view text) override;
    void Tell(std::string_view text) override;
    void Open(Place place, const std::string& target) override;

    // A window with this property true gets no boxes: questions answer No and messages count
    // as read (the outcome is shown elsewhere, as while the window closes).
    static constexpr const char* kQuietProperty = "promptsQuiet";

    // The icon a question's box shows.
    static QMessageBox::Icon IconOf(Question question);

private:
    std::shared_ptr<WindowThreadLink> m_window;
    Boxes m_boxes;
};
