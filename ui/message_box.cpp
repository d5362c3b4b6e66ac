#include "ui/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>

#include "app/prompter.h"

namespace {

// The title bar's buttons (close, maximise, minimise) and the window's icon, each about as wide
// as the bar is high, and the room around them.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleBarMargin = 24;

}  // namespace

int TitleBarWidth(const QWidget& window, const QString& title) {
    // Window managers draw titles bold, often a little larger than the program's own text.
    QFont font = window.font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title) * 5 / 4;
    const int bar =
        std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                 QFontMetrics(font).height() + 8);
    return text + kTitleBarButtons * bar + kTitleBarMargin;
}

bool ProgramIsActive() {
    return QApplication::activeWindow() != nullptr;
}

QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                            QMessageBox::StandardButtons buttons, const QString& name,
                            Qt::WindowModality modality, bool activate,
                            const QString& informative) {
    const QString caption = QString::fromUtf8(kPromptCaption.data(), kPromptCaption.size());
    auto* box = new QMessageBox(icon, caption, text, buttons, parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(modality);
    // Set first: it lays the box out anew.
    if (!informative.isEmpty()) box->setInformativeText(informative);
    // A short text makes a box narrower than its title; the box sizes itself to its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(TitleBarWidth(*box, caption), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (!activate || !ProgramIsActive()) box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->show();
    return box;
}
