/*
 * Keeps marked controls tied to the form's right and bottom edges as it is resized. Each direct
 * child's "anchor" property is read into flags once, with its geometry and the form's size at that
 * moment; each later resize moves or grows the marked controls by how far the form's size has
 * moved from that first size. A control deleted meanwhile is skipped.
 */
#include "ui/form_anchors.h"

#include <QEvent>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {

const char* const kAnchorProperty = "anchor";

}  // namespace

// Words are split on "|", blanks dropped and each trimmed; unknown words add nothing and repeats
// are harmless: " width | bottom" gives 2|4 = 6.
unsigned FormAnchors::MarksOf(const QWidget* control) {
    unsigned marks = 0;
    const QStringList words =
        control->property(kAnchorProperty).toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QString mark = word.trimmed();
        if (mark == QLatin1String("right")) marks |= kRight;
        if (mark == QLatin1String("width")) marks |= kWidth;
        if (mark == QLatin1String("bottom")) marks |= kBottom;
        if (mark == QLatin1String("height")) marks |= kHeight;
    }
    return marks;
}

void FormAnchors::Follow(QWidget* form) {
    // The earlier follower goes first, so only one filter places the controls; on an unfollowed
    // form this deletes null and does nothing.
    delete form->findChild<FormAnchors*>(QString(), Qt::FindDirectChildrenOnly);
    new FormAnchors(form);
}

FormAnchors::FormAnchors(QWidget* form) : QObject(form), m_size(form->size()) {
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const unsigned marks = MarksOf(control);
        // Only marked, non-window children are recorded; the rest are never moved.
        if (marks != 0 && !control->isWindow())
            m_controls.push_back({control, control->geometry(), marks});
    }
    form->installEventFilter(this);
}

bool FormAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parent())
        Place(static_cast<QWidget*>(watched)->size());
    return QObject::eventFilter(watched, event);
}

void FormAnchors::Place(QSize size) {
    // Offsets are measured from the first size, not the last resize, so they never pile up: a form
    // recorded 400 wide with a "right" control at x 300 moves it to 400 at width 500.
    const int dx = size.width() - m_size.width();
    const int dy = size.height() - m_size.height();
    for (const Anchored& anchored : m_controls) {
        if (!anchored.control) continue;
        QRect place = anchored.place;
        if (anchored.marks & kRight) place.translate(dx, 0);
        // A "width" control 80 wide on a form shrunk by 100 would go to -20, so it is held at 1.
        if (anchored.marks & kWidth) place.setWidth(std::max(1, place.width() + dx));
        if (anchored.marks & kBottom) place.translate(0, dy);
        if (anchored.marks & kHeight) place.setHeight(std::max(1, place.height() + dy));
        anchored.control->setGeometry(place);
    }
}
