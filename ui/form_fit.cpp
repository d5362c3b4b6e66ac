#include "ui/form_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kDialogFontPoints = 8.0;

int Scaled(int value, double factor) {
    return static_cast<int>(std::lround(value * factor));
}

// The widgets placed by hand inside the form: its children, and theirs inside group boxes and
// other plain containers, but not what a layout places.
template <class Visit>
void ForEachPlacedChild(QWidget* parent, Visit visit) {
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) continue;
        if (parent->layout() && parent->layout()->indexOf(child) >= 0) continue;
        visit(child);
        if (!child->layout() && !qobject_cast<QComboBox*>(child) &&
            !qobject_cast<QLineEdit*>(child))
            ForEachPlacedChild(child, visit);
    }
}

}  // namespace

void UseDialogFont(double scale) {
    // The desktop's font as the program found it, before any change of ours.
    static const QFont desktop = QApplication::font();
    QFont font = desktop;
    if (desktop.pointSizeF() > 0)
        font.setPointSizeF(std::max(kDialogFontPoints, desktop.pointSizeF()) * scale);
    else if (desktop.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(std::lround(desktop.pixelSize() * scale)));
    QApplication::setFont(font);
}

QSize CaptionNeed(const QWidget* widget) {
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap()) return {};
        return label->sizeHint();
    }
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        if (button->text().isEmpty()) return {};
        // The style's own hint adds a minimum width that has nothing to do with the caption.
        const int margin =
            widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) +
            widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        return {metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 4};
    }
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return widget->sizeHint();
    if (qobject_cast<const QComboBox*>(widget))
        return widget->sizeHint();  // wide enough for the longest entry
    if (qobject_cast<const QLineEdit*>(widget)) return {0, widget->minimumSizeHint().height()};
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty()) return {};
        return {metrics.horizontalAdvance(group->title()) + 2 * metrics.averageCharWidth(), 0};
    }
    return {};
}

FormStretch StretchNeeded(const QWidget* form) {
    FormStretch stretch;
    ForEachPlacedChild(const_cast<QWidget*>(form), [&stretch](QWidget* child) {
        if (child->isHidden()) return;
        const QSize need = CaptionNeed(child);
        if (need.width() > 0 && child->width() > 0)
            stretch.x = std::max(stretch.x, static_cast<double>(need.width()) / child->width());
        if (need.height() > 0 && child->height() > 0)
            stretch.y = std::max(stretch.y, static_cast<double>(need.height()) / child->height());
    });
    return stretch;
}

FormStretch Larger(FormStretch a, FormStretch b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

QSize Stretched(QSize size, FormStretch stretch) {
    return {Scaled(size.width(), stretch.x), Scaled(size.height(), stretch.y)};
}

void StretchForm(QWidget* form, FormStretch stretch) {
    if (stretch.x == 1.0 && stretch.y == 1.0) return;
    ForEachPlacedChild(form, [stretch](QWidget* child) {
        const QRect place = child->geometry();
        // Edges, not sizes, are scaled, so neighbours that touched still touch and gaps stay gaps.
        const int left = Scaled(place.x(), stretch.x);
        const int top = Scaled(place.y(), stretch.y);
        const int right = Scaled(place.x() + place.width(), stretch.x);
        const int bottom = Scaled(place.y() + place.height(), stretch.y);
        int width = right - left;
        // A check box or radio button answers clicks on its box and caption only: stretched past
        // them, it would hold a stretch of dead space that looks like part of it.
        if (qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child))
            width = std::min(width, std::max(place.width(), child->sizeHint().width()));
        child->setGeometry(left, top, width, bottom - top);
    });
    form->resize(Stretched(form->size(), stretch));
}
