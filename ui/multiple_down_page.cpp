#include "ui/multiple_down_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/settings.h"
#include "ui/add_links_dialog.h"
#include "ui/contrast.h"
#include "ui/grid_table_model.h"
#include "ui/progress_item.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui_multiple_down_page.h"

namespace {

constexpr int kGridId = 1024;
constexpr int kRowHeaderWidth = 30;
constexpr int kGapBelowButtons = 6;
constexpr int kButtonPadding = 8;
// A bar column leaves room for a bar beside its widest text.
constexpr int kProgressBarRoom = 60;
// A title column narrower than this many average characters says too little to be useful.
constexpr int kShortestTitle = 24;
constexpr int kTransferRefreshMs = 1000;
constexpr int kRowsInSight = 3;

// What a cell adds around its text: the style's focus margin on either side, and a little air.
int CellPadding(const QWidget* grid) {
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 6;
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each column as wide as the widest of its usual texts and its heading; the one without usual
// texts (the title) no narrower than a title of useful length.
std::vector<int> ColumnWidthsFor(const QWidget* grid) {
    const QFontMetrics metrics = grid->fontMetrics();
    const int padding = CellPadding(grid);
    std::vector<int> widths;
    for (const GridColumn& column : GridColumns()) {
        int usual = column.widest.empty() ? metrics.averageCharWidth() * kShortestTitle
                                          : metrics.horizontalAdvance(Text(column.widest));
        if (column.shape == CellShape::Bar) usual += kProgressBarRoom;
        widths.push_back(std::max(metrics.horizontalAdvance(Text(column.heading)) + 2 * padding,
                                  usual + padding));
    }
    return widths;
}

// The skin draws a menu as dark as the grid it opens over, with an edge darker still: the row
// menu gets a light edge, so that it is plain where it ends.
class EdgedMenu final : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void paintEvent(QPaintEvent* event) override {
        QMenu::paintEvent(event);
        const QPalette& colours = palette();
        // WCAG's least contrast for the outline of a control, on any tint of the skin.
        constexpr double kEdgeContrast = 3.0;
        QPainter painter(this);
        painter.setPen(Legible(colours.color(QPalette::Mid), colours.color(QPalette::WindowText),
                               {colours.color(QPalette::Base), colours.color(QPalette::Window)},
                               kEdgeContrast));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The grid; while it has no rows it says in its middle that links can be dropped on it.
class DownloadGrid final : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void paintEvent(QPaintEvent* event) override {
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() > 0) return;
        // A hint is meant to be read: the skin's placeholder colour, pulled toward the text's
        // colour where it would stand out less than ordinary text must (WCAG's 4.5:1).
        constexpr double kHintContrast = 4.5;
        const QPalette& colours = palette();
        QPainter painter(viewport());
        painter.setPen(Legible(colours.color(QPalette::PlaceholderText),
                               colours.color(QPalette::Text), {colours.color(QPalette::Base)},
                               kHintContrast));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8),
                         Qt::AlignCenter | Qt::TextWordWrap, Text(kEmptyGridHint));
    }
};

}  // namespace

MultipleDownPage::MultipleDownPage(GridModel& rows, TransferSource transfers, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::MultipleDownPage>()),
      m_rows(rows),
      m_transfers(std::move(transfers)) {
    m_ui->setupUi(this);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &MultipleDownPage::OnStopRow);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &MultipleDownPage::OnDeleteRow);
    connect(m_ui->btnOpen, &QPushButton::clicked, this, &MultipleDownPage::OnOpenFolder);
    m_transferTimer = new QTimer(this);
    m_transferTimer->setInterval(kTransferRefreshMs);
    connect(m_transferTimer, &QTimer::timeout, this, &MultipleDownPage::FollowTransfers);
    connect(m_ui->btnAddLinks, &QPushButton::clicked, this, &MultipleDownPage::OnAddLinks);
    // The rows exist before the grid that shows them: jobs add rows before the tab is first shown.
    m_model = new GridTableModel(m_rows, this);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_rows.Transferring() && !m_transferTimer->isActive()) m_transferTimer->start();
    });
}

MultipleDownPage::~MultipleDownPage() = default;

void MultipleDownPage::OnSetActive() {
    if (!m_bInitialised) OnInitDialog();
    g_nLastDownloadPage = kTabMulti;
}

void MultipleDownPage::OnInitDialog() {
    m_bInitialised = true;
    // Sized to their captions; never wider than the style would have them, never into the
    // next button.
    for (QPushButton* button : {m_ui->btnStop, m_ui->btnOpen, m_ui->btnDelete, m_ui->btnAddLinks}) {
        const int fit = button->fontMetrics().horizontalAdvance(
                            QString(button->text()).remove(QLatin1Char('&'))) +
                        2 * kButtonPadding;
        button->resize(std::max(fit, std::min(button->width(), button->sizeHint().width())),
                       button->height());
    }

    // The grid fills the page below the buttons; the page stands in for the sheet's client area.
    QRect area = rect();
    area.setTop(m_ui->btnStop->geometry().bottom() + 1 + kGapBelowButtons);

    m_grid = new DownloadGrid(this);
    m_grid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    m_grid->setAccessibleName(tr("Downloads"));
    m_grid->setFrameShape(QFrame::Box);
    m_grid->setGeometry(area);
    m_grid->setModel(m_model);
    // Every column but the title as wide as its usual texts, or as the user left it last; the
    // title takes what is left.
    const std::vector<int> widths = ColumnWidthsFor(m_grid);
    const int narrowest = *std::min_element(widths.begin(), widths.end());
    QHeaderView* header = m_grid->horizontalHeader();
    header->setMinimumSectionSize(narrowest);
    const std::vector<int>& kept = g_settings.ColumnWidths;
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        const auto at = static_cast<std::size_t>(column);
        if (GridColumns()[at].widest.empty())
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        else
            m_grid->setColumnWidth(column,
                                   at < kept.size() ? std::max(kept[at], narrowest) : widths[at]);
        if (GridColumns()[at].shape == CellShape::Bar)
            m_grid->setItemDelegateForColumn(column, new ProgressItemDelegate(m_grid));
    }
    m_usualSpeedWidth = widths[kColumnSpeed];
    m_shortestTitle = m_grid->fontMetrics().averageCharWidth() * kShortestTitle;
    m_userSizedColumns = !kept.empty();
    // What the user makes of the columns is kept for the next start.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int column) {
        if (m_fittingColumns) return;
        // The title's width follows the grid's: the room for the others may have changed.
        if (header->sectionResizeMode(column) == QHeaderView::Stretch) {
            QMetaObject::invokeMethod(this, &MultipleDownPage::FitColumns, Qt::QueuedConnection);
            return;
        }
        m_userSizedColumns = true;
        std::vector<int> now;
        for (int each = 0; each < header->count(); ++each) now.push_back(header->sectionSize(each));
        g_settings.ColumnWidths = std::move(now);
    });
    m_grid->verticalHeader()->setFixedWidth(kRowHeaderWidth);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control, as everywhere else; the arrows move between rows.
    m_grid->setTabKeyNavigation(false);
    // Whole rows are chosen, one at a time: Stop and Delete act on a row, not a cell.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setItemDelegate(new RowTextDelegate(m_grid));
    m_grid->setWordWrap(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &MultipleDownPage::OnGridMenu);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_rows.CanOpenFile(index.row())) OpenRowFile(index.row());
    });
    m_grid->show();
    // Below this the page scrolls: it keeps its buttons and a few rows in sight.
    setMinimumSize(m_ui->btnAddLinks->geometry().right() + 1 + kGapBelowButtons,
                   area.top() + header->sizeHint().height() +
                       kRowsInSight * m_grid->verticalHeader()->defaultSectionSize() +
                       2 * m_grid->frameWidth());
}

int MultipleDownPage::GridWidthNeeded() const {
    const std::vector<int> widths = ColumnWidthsFor(this);
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    int columns = 0;
    for (const int width : widths) columns += width;
    return frame + kRowHeaderWidth + columns +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void MultipleDownPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_grid) return;
    m_grid->setGeometry(m_grid->x(), m_grid->y(), width() - m_grid->x(), height() - m_grid->y());
    FitColumns();
}

void MultipleDownPage::FitColumns() {
    // Until the user sizes the columns, the status text gives up room on a narrow grid, down to
    // a third of its usual width, so that the title keeps a useful length; the texts it no
    // longer holds end in an ellipsis, whole in their tooltips.
    if (m_userSizedColumns) return;
    QHeaderView* header = m_grid->horizontalHeader();
    int others = 0;
    for (int column = 0; column < header->count(); ++column)
        if (column != kColumnSpeed && header->sectionResizeMode(column) != QHeaderView::Stretch)
            others += header->sectionSize(column);
    const int room = m_grid->viewport()->width() - others - m_shortestTitle;
    const int speed = std::clamp(room, m_usualSpeedWidth / 3, m_usualSpeedWidth);
    if (speed == header->sectionSize(kColumnSpeed)) return;
    m_fittingColumns = true;
    m_grid->setColumnWidth(kColumnSpeed, speed);
    m_fittingColumns = false;
}

void MultipleDownPage::FollowTransfers() {
    if (m_transfers) m_rows.RefreshTransfers(m_transfers);
    if (!m_transfers || !m_rows.Transferring()) m_transferTimer->stop();
}

std::unique_ptr<QMenu> MultipleDownPage::RowMenu(int row) {
    std::unique_ptr<QMenu> menu = std::make_unique<EdgedMenu>(this);
    menu->setObjectName("rowMenu");
    const RowMenuState state = m_rows.Menu(row);
    const auto add = [&](const QString& text, bool enabled, auto action) {
        QAction* item = menu->addAction(text, this, action);
        item->setEnabled(enabled);
    };
    // The row is found again when chosen: rows above it may have gone meanwhile.
    const JobId job = row >= 0 && row < m_rows.RowCount() ? m_rows.Row(row).job : 0;
    add(tr("Stop"), state.stop, [this, job] { m_rows.Stop(m_rows.RowOf(job)); });
    menu->addSeparator();
    add(tr("Open file"), state.openFile, [this, job] { OpenRowFile(m_rows.RowOf(job)); });
    add(tr("Open folder"), state.openFolder, [this, job] { OpenRowFolder(m_rows.RowOf(job)); });
    add(tr("Copy address"), state.copyAddress, [this, job] { CopyRowAddress(m_rows.RowOf(job)); });
    add(tr("Download again"), state.downloadAgain,
        [this, job] { m_rows.DownloadAgain(m_rows.RowOf(job)); });
    menu->addSeparator();
    add(tr("Remove finished rows"), state.removeFinished, [this] { m_rows.RemoveFinished(); });
    return menu;
}

void MultipleDownPage::OnGridMenu(const QPoint& position) {
    const int row = m_grid->rowAt(position.y());
    if (row >= 0) m_grid->selectRow(row);
    RowMenu(row)->exec(m_grid->viewport()->mapToGlobal(position));
}

void MultipleDownPage::OpenRowFile(int row) {
    if (const std::optional<std::string> file = m_rows.FileToOpen(row))
        ShellOpen(ShellVerb::OpenFile, QString::fromStdString(*file));
}

void MultipleDownPage::OpenRowFolder(int row) {
    if (const std::optional<std::string> folder = m_rows.FolderToOpen(row))
        ShellOpen(ShellVerb::Explore, QString::fromStdString(*folder));
}

void MultipleDownPage::CopyRowAddress(int row) {
    if (const std::optional<std::string> url = m_rows.AddressToCopy(row))
        QApplication::clipboard()->setText(QString::fromStdString(*url));
}

int MultipleDownPage::SelectedRow() const {
    if (!m_grid) return -1;
    const int row = m_grid->currentIndex().row();
    if (row < 0 || !m_grid->selectionModel()->isRowSelected(row, QModelIndex())) return -1;
    return row;
}

void MultipleDownPage::OnStopRow() {
    m_rows.Stop(SelectedRow());
}

void MultipleDownPage::OnDeleteRow() {
    m_rows.Delete(SelectedRow());
    // The row below moves up into the place: it keeps the focus but is not chosen, so that a
    // second Delete removes nothing the user did not pick.
    if (m_grid) m_grid->selectionModel()->clearSelection();
}

void MultipleDownPage::OnOpenFolder() {
    emit openFolderRequested();
}

void MultipleDownPage::OnAddLinks() {
    AddLinksDialog dialog(this);
    dialog.setObjectName(QStringLiteral("addLinks"));
    if (dialog.exec() == QDialog::Accepted) m_rows.AddLinks(dialog.Links().toStdString());
}
