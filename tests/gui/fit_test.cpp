// Every caption of every window shows its whole text at the program's font; ctest runs this
// at the dialog font, with it a quarter larger (FIT_TEST_FONT_SCALE=1.25), under a desktop
// font of 14 points (FIT_TEST_DESKTOP_FONT=14), and on screens of its own (FIT_TEST_SCREEN):
// 800x600, and 1600x1200 at font DPI 192.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <thread>

#include "gui_fixture.h"
#include "own_display.h"
#include "ui/about_dlg.h"
#include "ui/add_links_dialog.h"
#include "ui/message_box.h"
#include "ui/multiple_down_page.h"
#include "ui/theme_dialog.h"
#include "ui_downloader_page.h"

namespace {

QString Path(const QWidget* widget) {
    QString path;
    for (const QWidget* at = widget; at; at = at->parentWidget())
        path.prepend(QLatin1Char('/') + (at->objectName().isEmpty() ? at->metaObject()->className()
                                                                    : at->objectName()));
    return path;
}

// A caption as it is shown: an & marks the Alt+letter (shown underlined), "&&" shows one &. A
// label marks a letter only when it has a buddy to take the focus.
QString Shown(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

// What a caption needs, measured from its font: the text, plus the margins its kind of widget
// draws around it. Widgets without a caption need nothing.
QSize Need(const QWidget* widget) {
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap()) return {};
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            return label->sizeHint();
        const int margins = 2 * (label->margin() + label->frameWidth());
        const QString text = label->buddy() ? Shown(label->text()) : label->text();
        return QSize(metrics.horizontalAdvance(text), metrics.height()) + QSize(margins, margins);
    }
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        const QString text = Shown(button->text());
        // A caption with less than 4 pixels on either side touches the button's frame.
        return text.isEmpty() ? QSize()
                              : QSize(metrics.horizontalAdvance(text) + 8, metrics.height());
    }
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
        auto* button = static_cast<const QAbstractButton*>(widget);
        const int indicator =
            widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) +
            widget->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
        return {indicator + metrics.horizontalAdvance(Shown(button->text())), metrics.height()};
    }
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
        const int arrow = widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
        return {widest + arrow + 8, metrics.height()};
    }
    if (qobject_cast<const QLineEdit*>(widget)) return {0, metrics.height() + 2};
    return {};
}

// Fails for every visible caption whose text is wider or taller than its widget, every
// wrapped label whose text does not fit and carries no tooltip, and every caption that
// overlaps or touches a sibling control.
void CheckCaptions(QWidget* window) {
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) || widget->isWindow()) continue;
        const QSize need = Need(widget);
        QVERIFY2(need.width() <= widget->width() && need.height() <= widget->height(),
                 qPrintable(QStringLiteral("%1 needs %2x%3 and has %4x%5")
                                .arg(Path(widget))
                                .arg(need.width())
                                .arg(need.height())
                                .arg(widget->width())
                                .arg(widget->height())));
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
            const bool whole = label->heightForWidth(label->width()) <= label->height();
            QVERIFY2(whole || !label->toolTip().isEmpty(),
                     qPrintable(Path(widget) + " cuts its text"));
        }
        if (need.isEmpty() && !qobject_cast<QLabel*>(widget)) continue;
        if (!need.isValid() || need.width() == 0) continue;
        const QRect touch = widget->geometry().adjusted(-1, -1, 1, 1);
        for (QObject* object : widget->parentWidget()->children()) {
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling == widget || !sibling->isVisibleTo(window) ||
                sibling->isWindow() || qobject_cast<QGroupBox*>(sibling))
                continue;
            QVERIFY2(!touch.intersects(sibling->geometry()),
                     qPrintable(Path(widget) + " touches " + Path(sibling)));
        }
    }
}

// Every column of the grid shows the whole of every cell's text, with no scroll bar across.
void CheckGrid(QTableView* grid) {
    QVERIFY2(!grid->horizontalScrollBar()->isVisible(), "the grid scrolls across");
    const QFontMetrics metrics = grid->fontMetrics();
    const int viewportRight = grid->viewport()->width();
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        const int width = grid->columnWidth(column);
        QVERIFY2(grid->columnViewportPosition(column) + width <= viewportRight,
                 qPrintable(QStringLiteral("column %1 runs past the grid").arg(column)));
        QVERIFY(metrics.horizontalAdvance(
                    grid->model()->headerData(column, Qt::Horizontal).toString()) +
                    8 <=
                width);
        for (int row = 0; row < Rows(grid); ++row) {
            const QString text = Cell(grid, row, column);
            if (text.isEmpty()) continue;
            QVERIFY2(metrics.horizontalAdvance(text) + 8 <= width,
                     qPrintable(QStringLiteral("column %1 cuts \"%2\" (%3 px in %4)")
                                    .arg(column)
                                    .arg(text)
                                    .arg(metrics.horizontalAdvance(text))
                                    .arg(width)));
        }
    }
}

}  // namespace

class FitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

private slots:
    void initTestCase() {
        // A desktop whose font is larger than the program's usual 8 points: the program takes it.
        const int desktopPoints = qEnvironmentVariableIntValue("FIT_TEST_DESKTOP_FONT");
        if (desktopPoints > 0) {
            QFont desktop = QApplication::font();
            desktop.setPointSize(desktopPoints);
            QApplication::setFont(desktop);
        }
        env = std::make_unique<GuiFixture>();
        if (desktopPoints > 0) QCOMPARE(QApplication::font().pointSize(), desktopPoints);
        bool given = false;
        const double scale = qEnvironmentVariable("FIT_TEST_FONT_SCALE").toDouble(&given);
        if (given) UseDialogFont(scale);
        qInfo("font: %s", qPrintable(QApplication::font().toString()));
    }
    void cleanup() { QVERIFY(DrainJobs()); }
    void cleanupTestCase() { env.reset(); }

    void mainPageInBothKinds() {
        auto window = env->OpenWindow();
        QTRY_VERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        CheckCaptions(window.get());
        window->MainPage().OnTypeVideo();
        CheckCaptions(window.get());
    }

    void statusLineShowsALongFailureWhole() {
        auto window = env->OpenWindow();
        QLabel* line = window->MainPage().Form().stStatus;
        const QString failure(
            "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server");
        window->MainPage().SetStatusText(failure);
        QCOMPARE(line->text(), failure);
        QVERIFY(line->heightForWidth(line->width()) <= line->height());
        // Longer than the line can hold: cut short, whole in the tooltip.
        const QString endless = failure + " " + failure + " " + failure + " " + failure;
        window->MainPage().SetStatusText(endless);
        QVERIFY(line->heightForWidth(line->width()) <= line->height());
        QVERIFY(line->text().endsWith(QChar(0x2026)));
        QCOMPARE(line->toolTip(), endless);
        window->MainPage().SetStatusText("Ready.");
        QVERIFY(line->toolTip().isEmpty());
    }

    void multiplePageWithUsualTexts() {
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        AddJobRow(page, "Evening Tone.mp4", JobId(1));
        UpdateJobRow(page, "Downloading..   Read 31.9 KBytes (5.3 KB/s)", 12, 1,
                     TransferFigures{272793, 32666, 5427.2, 44, std::nullopt});
        AddJobRow(page, "Colour Bars Live.mp4", JobId(2));
        UpdateJobRow(page, "Downloading..   Read 1023.99 MBytes (25312.4 KB/s)", 99, 2,
                     TransferFigures{1073689395, 1073689394, 1048524.0, 359999, std::nullopt});
        AddJobRow(page, "Unknown Length.mp4", JobId(3));
        UpdateJobRow(page, "Downloading..   Read 1023.99 MBytes (25312.4 KB/s)", -1, 3,
                     TransferFigures{0, 1073689394, 1048524.0, std::nullopt, std::nullopt});
        QCOMPARE(Cell(page.Grid(), 1, MultipleDownPage::kColumnSize), QString("1023.9 MB"));
        QCOMPARE(Cell(page.Grid(), 1, MultipleDownPage::kColumnTimeLeft),
                 QString("99:59:59 (1023.9 KB/s)"));
        QApplication::processEvents();
        CheckCaptions(window.get());
        if (page.width() >= page.GridWidthNeeded()) {
            CheckGrid(page.Grid());
        } else {
            // A screen too narrow for every column: the status texts give way, the titles show
            // whole, and nothing scrolls across.
            QTableView* grid = page.Grid();
            QVERIFY(!grid->horizontalScrollBar()->isVisible());
            const int title = grid->columnWidth(MultipleDownPage::kColumnVideo);
            for (int row = 0; row < Rows(grid); ++row)
                QVERIFY(grid->fontMetrics().horizontalAdvance(
                            Cell(grid, row, MultipleDownPage::kColumnVideo)) +
                            8 <=
                        title);
        }
        // The grid fills the page below the buttons.
        QCOMPARE(page.Grid()->geometry().right(), page.rect().right());
        QCOMPARE(page.Grid()->geometry().bottom(), page.rect().bottom());
    }

    void themeDialog() {
        ThemeDialog theme;
        theme.show();
        QVERIFY(QTest::qWaitForWindowExposed(&theme));
        CheckCaptions(&theme);
    }

    void aboutBox() {
        CAboutDlg about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        CheckCaptions(&about);
    }

    void addLinksDialog() {
        AddLinksDialog links;
        links.show();
        QVERIFY(QTest::qWaitForWindowExposed(&links));
        CheckCaptions(&links);
    }

    void jobMessageBoxes() {
        auto window = env->OpenWindow();
        JobHost* host = window->MainPage().Host();
        std::thread asking([host] {
            host->Ask(Question::Completion, "Job completed successfully. Open the directory?");
        });
        std::thread telling([host] { host->Tell("Download canceled by user."); });
        for (const char* name : {"jobQuestion", "jobMessage"}) {
            QTRY_VERIFY(!OpenBoxes(name).empty());
            CheckCaptions(OpenBoxes(name).front());
            // A short text does not make the box narrower than its title needs.
            QMessageBox* box = OpenBoxes(name).front();
            QVERIFY(box->width() >= TitleBarWidth(*box, box->windowTitle()));
            OpenBoxes(name).front()->close();
        }
        asking.join();
        telling.join();
    }
};

int main(int argc, char** argv) {
    const OwnDisplay display(qEnvironmentVariable("FIT_TEST_SCREEN").toStdString());
    QApplication application(argc, argv);
    FitTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "fit_test.moc"
