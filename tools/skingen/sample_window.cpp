/*
 * Builds a sample window that shows each kind of control the skin draws, for pictures of the skin.
 * MakeSkinSampleWindow puts three tabs in a window of the main window's size: a main page with
 * text field, radio buttons, check boxes, combo box, buttons, progress bar, slider and label, some
 * checked or disabled; a four-row download grid; and an empty converter page. The grid's progress
 * column is painted by ProgressDelegate, which draws the percentage and then the skin's bar
 * through SkinStyle::DrawProgressBar. Each widget ends up owned by the window through its layouts
 * and tabs, and the caller owns the window.
 */
#include "tools/skingen/sample_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/skin_style.h"

namespace {

// The grid's progress cells: text, then the skin's bar beside it.
class ProgressDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell holds the percentage as text, e.g. "62", which toInt reads back as 62.
        const int percent = index.data().toInt();
        const QString text = QStringLiteral("%1%").arg(percent);
        const QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
        // The bar starts 2 px after the text and is inset 4 px top and bottom and 2 px on the
        // right.
        QRect bar = textRect.adjusted(option.fontMetrics.horizontalAdvance(text) + 2, 4, -2, -4);
        // A cell too narrow for a bar wider than 10 px shows only the text.
        if (bar.width() > 10) {
            QRect filled = bar;
            // Integer scaling: a 100 px bar at 62 percent fills 62 px, and at 0 the filled
            // rectangle has no width.
            filled.setWidth(bar.width() * percent / 100);
            SkinStyle::DrawProgressBar(painter, bar, filled);
        }
    }
};

QWidget* MainPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* address = new QLineEdit(QStringLiteral("http://127.0.0.1:8080/watch?v=carbon"));
    layout->addWidget(address);

    auto* kinds = new QGroupBox(QStringLiteral("Type"));
    auto* kindsLayout = new QHBoxLayout(kinds);
    auto* music = new QRadioButton(QStringLiteral("MP3/Music"));
    music->setChecked(true);
    kindsLayout->addWidget(music);
    kindsLayout->addWidget(new QRadioButton(QStringLiteral("Video")));
    auto* keep = new QCheckBox(QStringLiteral("Get video as well"));
    keep->setChecked(true);
    kindsLayout->addWidget(keep);
    // Disabled controls are included so the skin's disabled look appears in the picture.
    auto* disabled = new QCheckBox(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    kindsLayout->addWidget(disabled);
    layout->addWidget(kinds);

    auto* quality = new QComboBox;
    quality->addItems(
        {QStringLiteral("44KHz MP3 (128kbps - if available)"), QStringLiteral("Original sound")});
    layout->addWidget(quality);

    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("Download and Convert!"));
    // The default button shows the skin's emphasised button.
    start->setDefault(true);
    buttons->addWidget(start);
    buttons->addWidget(new QPushButton(QStringLiteral("Stop")));
    auto* off = new QPushButton(QStringLiteral("Open"));
    off->setEnabled(false);
    buttons->addWidget(off);
    layout->addLayout(buttons);

    auto* progress = new QProgressBar;
    // A part-filled bar and slider show both the filled and the empty parts.
    progress->setValue(62);
    layout->addWidget(progress);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(40);
    layout->addWidget(slider);
    layout->addWidget(new QLabel(QStringLiteral("Ready.")));
    return page;
}

QWidget* GridPage() {
    auto* grid = new QTableWidget(4, 3);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Video"), QStringLiteral("Speed"), QStringLiteral("Progress")});
    // Full, partial and zero progress rows, so the bar is seen in every state.
    const int percents[] = {100, 62, 18, 0};
    for (int row = 0; row < 4; ++row) {
        grid->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Sample clip %1").arg(row + 1)));
        // Speeds fall by 200 per row: 900, 700, 500, 300 KB/s.
        grid->setItem(row, 1, new QTableWidgetItem(QStringLiteral("%1 KB/s").arg(900 - row * 200)));
        grid->setItem(row, 2, new QTableWidgetItem(QString::number(percents[row])));
    }
    // Parented to the grid, so the delegate is deleted with it; only column 2 uses it.
    grid->setItemDelegateForColumn(2, new ProgressDelegate(grid));
    grid->setColumnWidth(0, 162);
    grid->setColumnWidth(1, 120);
    grid->setColumnWidth(2, 160);
    return grid;
}

}  // namespace

QWidget* MakeSkinSampleWindow(int tab) {
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Melodrift"));
    auto* layout = new QVBoxLayout(window);
    auto* tabs = new QTabWidget;
    tabs->addTab(MainPage(), QStringLiteral("Main"));
    tabs->addTab(GridPage(), QStringLiteral("Multiple Downloading"));
    // The converter tab is left empty.
    tabs->addTab(new QWidget, QStringLiteral("Converter"));
    tabs->setCurrentIndex(tab);
    layout->addWidget(tabs);
    window->resize(560, 453);  // the main window's template, 373 x 279 dialog units
    return window;
}
