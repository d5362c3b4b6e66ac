#pragma once

#include <QRect>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>

#include <cstdint>

class QFontMetrics;
class QPainter;
class QTableWidget;

// Set on every cell of a download row whose job has ended; such a row is drawn in the skin's
// FinishedText colour, so that it is told from a running one at a glance.
inline constexpr int kRowEndedRole = Qt::UserRole + 1;

// Set on a "Progress" cell while its download's length is unknown: the cell shows a busy bar
// instead of a percentage that would only ever read 0.
inline constexpr int kProgressBusyRole = Qt::UserRole + 2;

// The "Progress" cell of a download row: its value (a 32-bit integer in the display role) drawn
// as "v%" followed by a bar in the space the text leaves; while busy, a busy bar alone.
class CProgressItem final : public QTableWidgetItem {
public:
    static constexpr int kType = QTableWidgetItem::UserType + 1;

    explicit CProgressItem(std::int32_t value = 0);

    std::int32_t Value() const;
    void SetValue(std::int32_t value);
    bool Busy() const;
    void SetBusy(bool busy);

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

    std::int32_t m_nTotal = 100;  // the value that counts as full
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

// Paints CProgressItem cells and never makes an editor for them.
class ProgressItemDelegate final : public RowTextDelegate {
public:
    explicit ProgressItemDelegate(QTableWidget* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    QTableWidget* m_grid;
};
