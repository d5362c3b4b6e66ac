/*
 * Paints the grid's cells. Every cell takes the ended-row colour and a tooltip only when its text
 * is cut short. A running row's bar cell is laid out by CProgressItem::Arrange and drawn by
 * OnDrawValue. An ended row's bar cell shows only its end mark. ProgressItemDelegate::paint draws
 * the style's background first and then the value over it, so selection and hover look the same as
 * in the other columns.
 */
#include "ui/progress_item.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "presenters/grid_columns.h"
#include "ui/skin_manager.h"
#include "ui/skin_style.h"

// Ended rows take the skin's finished-text colour; when the skin gives no valid colour, the
// style's own stays.
void RowTextDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(kRowEndedRole).toBool()) return;
    const QColor finished = SkinManager::Current().Colour(SkinColour::FinishedText);
    if (finished.isValid()) option->palette.setColor(QPalette::Text, finished);
}

// Only tooltips for string cells are handled here; other events and other data go to the base
// delegate.
bool RowTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant shown = index.data(Qt::DisplayRole);
    if (event->type() != QEvent::ToolTip || shown.typeId() != QMetaType::QString)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Cut short exactly when the style would elide it: the text is wider than the text's room.
    QStyleOptionViewItem cell = option;
    // Filled so that cell.text and cell.fontMetrics match what the style will actually draw.
    initStyleOption(&cell, index);
    const QWidget* widget = view->viewport();
    const QRect room = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    const int margin =
        widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, widget) + 1;
    if (cell.fontMetrics.horizontalAdvance(cell.text) > room.width() - 2 * margin)
        QToolTip::showText(event->globalPos(), shown.toString(), view->viewport(), option.rect);
    else
        QToolTip::hideText();
    // The event is taken in both cases, so a fitting text never shows the base delegate's tooltip.
    return true;
}

// A busy item gets a bar frame inset 4 pixels and no text. Otherwise the percentage text comes
// first and the bar fills the rest of the cell after it.
CProgressItem::Layout CProgressItem::Arrange(const QRect& cell, const QFontMetrics& metrics) const {
    Layout layout;
    if (Busy()) {
        layout.frame = cell.adjusted(4, 4, -4, -4);
        layout.hasBar = layout.frame.width() > 10;
        return layout;
    }
    const std::int64_t value = Value();
    // A zero total would divide by zero; such a cell reads as empty.
    const std::int64_t total = m_nTotal != 0 ? m_nTotal : 1;
    // Integer division rounds down: a value of 199 out of 200 reads "99%", not "100%".
    const std::int64_t share = m_nTotal != 0 ? value * 100 / total : 0;
    layout.text = QStringLiteral("%1%").arg(share);
    layout.textRect = cell.adjusted(2, 0, -2, 0);

    QRect frame = layout.textRect;
    // The bar begins where the text ends, so a wider text such as "100%" leaves a shorter bar.
    frame.setLeft(frame.left() + metrics.horizontalAdvance(layout.text));
    frame.adjust(2, 4, -2, -4);
    layout.frame = frame;
    // A frame 10 pixels wide or less is too small to show anything, so the text stands alone.
    layout.hasBar = frame.width() > 10;
    if (layout.hasBar) {
        QRect filled = frame;
        // The filled part is the same share of the frame's width: with a frame 80 wide and 50 out
        // of 200, it is 20 pixels.
        filled.setWidth(static_cast<int>(frame.width() * (m_nTotal != 0 ? value : 0) / total));
        layout.filled = filled;
    }
    return layout;
}

void CProgressItem::OnDrawValue(QPainter* painter, const QRect& cell, const QColor& textColour,
                                const QWidget* animated) const {
    const Layout layout = Arrange(cell, painter->fontMetrics());
    // The well only exists for selected rows, where it sets the bar off from the highlight.
    if (layout.hasBar && m_well.isValid()) {
        painter->save();
        painter->fillRect(layout.frame.adjusted(-2, -2, 2, 2), m_well);
        painter->setPen(m_outline);
        // drawRect's pen reaches one pixel past the right and bottom edges, so that side is
        // adjusted by 1 rather than 2 and the outline matches the filled well.
        painter->drawRect(layout.frame.adjusted(-2, -2, 1, 1));
        painter->restore();
    }
    // A busy item shows only its moving bar, never a percentage.
    if (Busy()) {
        if (layout.hasBar) SkinStyle::DrawBusyBar(painter, layout.frame, animated);
        return;
    }
    painter->save();
    if (textColour.isValid()) painter->setPen(textColour);
    painter->drawText(layout.textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      layout.text);
    painter->restore();
    if (layout.hasBar) SkinStyle::DrawProgressBar(painter, layout.frame, layout.filled);
}

ProgressItemDelegate::ProgressItemDelegate(QAbstractItemView* grid)
    : RowTextDelegate(grid), m_grid(grid) {}

void ProgressItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The background as the view would draw it, then our own value on top.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Cleared so that the style paints only the panel; the value is drawn below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Passed to EndMarkColour as the colour the mark must stand on, which is the highlight when
    // the row is selected.
    const QColor rowColour =
        background.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    painter->save();
    painter->setFont(option.font);
    const auto state = static_cast<RowState>(index.data(kRowStateRole).toInt());
    if (state != RowState::Running) {
        // An ended row: its mark alone, in its state's colour.
        painter->setPen(QColor::fromRgba(EndMarkColour(state, rowColour.rgba())));
        painter->drawText(option.rect.adjusted(2, 0, -2, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromUtf8(EndMark(state).data(),
                                            static_cast<qsizetype>(EndMark(state).size())));
        painter->restore();
        return;
    }
    CProgressItem item(index.data(Qt::DisplayRole).toInt(), index.data(kProgressBusyRole).toBool());
    // On a selected row the bar sits in a base-coloured well outlined in the highlighted-text
    // colour.
    if (selected)
        item.SetWell(background.palette.color(group, QPalette::Base),
                     background.palette.color(group, QPalette::HighlightedText));
    const QColor colour =
        background.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    item.OnDrawValue(painter, option.rect, colour, m_grid->viewport());
    painter->restore();
}

// No editor is made for this column, even if an edit trigger fires.
QWidget* ProgressItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&,
                                            const QModelIndex&) const {
    return nullptr;
}
