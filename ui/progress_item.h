#pragma once

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>
#include <cstdint>

class QAbstractItemView;
class QFontMetrics;
class QPainter;

// True on every cell of a download row whose job has ended; such a row is drawn in the skin's
// FinishedText colour, so that it is told from a running one at a glance.
inline constexpr int kRowEndedRole = Qt::UserRole + 1;

// True on a "Progress" cell while its download's length is unknown: the cell shows a busy bar
// instead of a percentage that would only ever read 0.
inline constexpr int kProgressBusyRole = Qt::UserRole + 2;

// The row's RowState (as an int); an ended row's "Progress" cell shows the state's mark in the
// state's colour instead of a bar.
inline constexpr int kRowStateRole = Qt::UserRole + 3;

// The drawing of a download row's "Progress" cell: its value (a 32-bit integer, the cell's display
// data) as "v%" followed by a bar in the space the text leaves; while busy, a busy bar alone.
class CProgressItem final {
public:
    explicit CProgressItem(std::int32_t value = 0, bool busy = false)
        : m_value(value), m_busy(busy) {}

    std::int32_t Value() const { return m_value; }
    void SetValue(std::int32_t value) { m_value = value; }
    bool Busy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }

    // Where the text, the bar's frame and its filled part go in a cell rectangle.
    struct Layout {
        QString text;
        QRect textRect;
        QRect frame;
        QRect filled;
        bool hasBar = false;
    };
    Layout Arrange(const QRect& cell, const QFontMetrics& metrics) const;

    // Draws the value into the cell; the background has been filled already. A busy bar is
    // drawn again on animated (the widget the painter draws on) while it stays busy.
    void OnDrawValue(QPainter* painter, const QRect& cell, const QColor& textColour,
                     const QWidget* animated = nullptr) const;
    // On a selected row the bar sits on its own well of the unselected row's colour, outlined in
    // the selection's text colour: the skin's bar is blue, as a selection is.
    void SetWell(const QColor& well, const QColor& outline) {
        m_well = well;
        m_outline = outline;
    }

    std::int32_t m_nTotal = 100;  // the value that counts as full

private:
    std::int32_t m_value;
    bool m_busy;
    QColor m_well;
    QColor m_outline;
};

// Text cells of the download rows: ended rows in the skin's FinishedText colour; a text cut
// short by its column (a long failure cause, a long title) shows whole as a tooltip.
class RowTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Paints the cells of a Bar column as CProgressItem draws them and never makes an editor for them.
class ProgressItemDelegate final : public RowTextDelegate {
public:
    explicit ProgressItemDelegate(QAbstractItemView* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    QAbstractItemView* m_grid;
};
