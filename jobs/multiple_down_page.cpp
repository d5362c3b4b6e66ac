#include "jobs/multiple_down_page.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <QPushButton>
#include <QTableWidget>

#include "jobs/add_links_dialog.h"
#include "jobs/download_job.h"
#include "jobs/job_queue.h"
#include "jobs/progress_item.h"
#include "ui/contrast.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui_multiple_down_page.h"

namespace {

constexpr int kGridId = 1024;
constexpr int kRowHeaderWidth = 30;
constexpr int kGapBelowButtons = 6;
constexpr int kJobRole = Qt::UserRole;
// The row's facts live on its title cell, so that they go with the row.
constexpr int kUrlRole = Qt::UserRole + 10;
constexpr int kKindRole = Qt::UserRole + 11;
constexpr int kQualityRole = Qt::UserRole + 12;
constexpr int kFileRole = Qt::UserRole + 13;
constexpr int kCompletedRole = Qt::UserRole + 14;
constexpr int kButtonPadding = 8;
// The usual texts the columns are sized for: the widest progress text of a download, and a
// percentage with room for a bar beside it.
const char* const kWidestSpeedText = "Downloading..   Read 9999.99 MBytes (99999.9 KB/s)";
const char* const kWidestPercentage = "100%";
const char* const kWidestSize = "1023.9 MB";
const char* const kWidestTimeLeft = "99:59:59 (1023.9 KB/s)";
constexpr int kProgressBarRoom = 60;
// A title column narrower than this many average characters says too little to be useful.
constexpr int kShortestTitle = 24;
// Set on a row's "Time left" cell while it shows a download under way.
constexpr int kTransferringRole = Qt::UserRole + 3;
constexpr int kTransferRefreshMs = 1000;

// What a cell adds around its text: the style's focus margin on either side, and a little air.
int CellPadding(const QWidget* grid) {
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 6;
}

struct ColumnWidths {
    int speed;
    int progress;
    int size;
    int timeLeft;
    int shortestTitle;
};

// As wide as the widest of its usual texts and its heading.
int TextColumnWidth(const QFontMetrics& metrics, int padding, const QString& heading, const char* widest) {
    return std::max(metrics.horizontalAdvance(heading) + 2 * padding,
                    metrics.horizontalAdvance(QString::fromLatin1(widest)) + padding);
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
                               {colours.color(QPalette::Base), colours.color(QPalette::Window)}, kEdgeContrast));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

ColumnWidths ColumnWidthsFor(const QWidget* grid) {
    const QFontMetrics metrics = grid->fontMetrics();
    const int padding = CellPadding(grid);
    const int progress = std::max(metrics.horizontalAdvance(QStringLiteral("Progress")) + 2 * padding,
                                  metrics.horizontalAdvance(QString::fromLatin1(kWidestPercentage)) +
                                      kProgressBarRoom + padding);
    return {metrics.horizontalAdvance(QString::fromLatin1(kWidestSpeedText)) + padding, progress,
            TextColumnWidth(metrics, padding, QStringLiteral("Size"), kWidestSize),
            TextColumnWidth(metrics, padding, QStringLiteral("Time left"), kWidestTimeLeft),
            metrics.averageCharWidth() * kShortestTitle + padding};
}

}  // namespace

MultipleDownPage::MultipleDownPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MultipleDownPage>()) {
    m_ui->setupUi(this);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &MultipleDownPage::OnStopRow);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &MultipleDownPage::OnDeleteRow);
    connect(m_ui->btnOpen, &QPushButton::clicked, this, &MultipleDownPage::OnOpenFolder);
    m_transferTimer = new QTimer(this);
    m_transferTimer->setInterval(kTransferRefreshMs);
    connect(m_transferTimer, &QTimer::timeout, this, &MultipleDownPage::RefreshTransfers);
    connect(m_ui->btnAddLinks, &QPushButton::clicked, this, &MultipleDownPage::OnAddLinks);
}

MultipleDownPage::~MultipleDownPage() = default;

void MultipleDownPage::OnSetActive() {
    if (!m_bInitialised)
        OnInitDialog();
    g_nLastDownloadPage = kTabMulti;
}

void MultipleDownPage::OnInitDialog() {
    m_bInitialised = true;
    // Sized to their captions; never wider than the style would have them, never into the
    // next button.
    for (QPushButton* button : {m_ui->btnStop, m_ui->btnOpen, m_ui->btnDelete, m_ui->btnAddLinks}) {
        const int fit = button->fontMetrics().horizontalAdvance(button->text()) + 2 * kButtonPadding;
        button->resize(std::max(fit, std::min(button->width(), button->sizeHint().width())), button->height());
    }

    // The grid fills the page below the buttons; the page stands in for the sheet's client area.
    QRect area = rect();
    area.setTop(m_ui->btnStop->geometry().bottom() + 1 + kGapBelowButtons);

    m_grid = new QTableWidget(0, 5, this);
    m_grid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    m_grid->setFrameShape(QFrame::Box);
    m_grid->setGeometry(area);
    m_grid->setHorizontalHeaderLabels({tr("Video"), tr("Speed"), tr("Progress"), tr("Size"), tr("Time left")});
    // Every column but the title as wide as its usual texts; the title takes what is left.
    const ColumnWidths widths = ColumnWidthsFor(m_grid);
    m_grid->setColumnWidth(kColumnSpeed, widths.speed);
    m_grid->setColumnWidth(kColumnProgress, widths.progress);
    m_grid->setColumnWidth(kColumnSize, widths.size);
    m_grid->setColumnWidth(kColumnTimeLeft, widths.timeLeft);
    m_grid->horizontalHeader()->setSectionResizeMode(kColumnVideo, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setMinimumSectionSize(
        std::min({widths.shortestTitle, widths.progress, widths.size, widths.timeLeft}));
    m_grid->verticalHeader()->setFixedWidth(kRowHeaderWidth);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are chosen, one at a time: Stop and Delete act on a row, not a cell.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setItemDelegate(new RowTextDelegate(m_grid));
    m_grid->setItemDelegateForColumn(kColumnProgress, new ProgressItemDelegate(m_grid));
    m_grid->setWordWrap(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &MultipleDownPage::OnGridMenu);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (RowHasFile(row))
            OpenRowFile(row);
    });
    m_grid->show();
}

int MultipleDownPage::GridWidthNeeded() const {
    const ColumnWidths widths = ColumnWidthsFor(this);
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return frame + kRowHeaderWidth + widths.shortestTitle + widths.speed + widths.progress + widths.size +
           widths.timeLeft + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void MultipleDownPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_grid)
        m_grid->setGeometry(m_grid->x(), m_grid->y(), width() - m_grid->x(), height() - m_grid->y());
}

void MultipleDownPage::AddJobRow(const QString& text, JobId job) {
    if (!m_grid)
        return;
    // The job waits for its row meanwhile, so what it was asked to do is still its own. A link's
    // row is made when the link is given, before its job holds a slot, and learns it here.
    const auto noteRequest = [job](QTableWidgetItem* title) {
        if (const std::optional<JobRequest> request = RequestOfJob(job)) {
            title->setData(kUrlRole, QString::fromStdString(request->url));
            title->setData(kKindRole, request->kind);
            title->setData(kQualityRole, request->quality);
        }
    };
    if (const int linked = RowOfJob(job); linked >= 0) {
        m_grid->item(linked, kColumnVideo)->setText(text);
        noteRequest(m_grid->item(linked, kColumnVideo));
        return;
    }
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    auto* title = new QTableWidgetItem(text);
    title->setData(kJobRole, QVariant::fromValue<qulonglong>(job));
    noteRequest(title);
    auto* status = new QTableWidgetItem();
    auto* size = new QTableWidgetItem();
    auto* timeLeft = new QTableWidgetItem();
    for (QTableWidgetItem* item : {title, status, size, timeLeft})
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_grid->setItem(row, kColumnVideo, title);
    m_grid->setItem(row, kColumnSpeed, status);
    m_grid->setItem(row, kColumnProgress, new CProgressItem(0));
    m_grid->setItem(row, kColumnSize, size);
    m_grid->setItem(row, kColumnTimeLeft, timeLeft);
}

void MultipleDownPage::AddLinkRow(const QString& link, JobId job, int kind, int quality, bool waiting) {
    AddJobRow(link, job);
    // What it was asked for, so that a link whose page cannot be read can be asked for again.
    const int row = RowOfJob(job);
    if (row < 0)
        return;
    QTableWidgetItem* title = m_grid->item(row, kColumnVideo);
    title->setData(kUrlRole, link);
    title->setData(kKindRole, kind == 1 ? 1 : 0);
    title->setData(kQualityRole, quality);
    if (waiting)
        m_grid->item(row, kColumnSpeed)->setText(tr("Waiting"));
}

void MultipleDownPage::CancelWaitingRow(JobId job) {
    if (const int row = RowOfJob(job); row >= 0) {
        m_grid->item(row, kColumnSpeed)->setText(QStringLiteral("Download canceled by user."));
        EndJobRow(job);
    }
}

JobId MultipleDownPage::RowJob(int row) const {
    const QTableWidgetItem* title = m_grid ? m_grid->item(row, kColumnVideo) : nullptr;
    return title ? title->data(kJobRole).toULongLong() : 0;
}

bool MultipleDownPage::RowEnded(int row) const {
    const QTableWidgetItem* title = m_grid ? m_grid->item(row, kColumnVideo) : nullptr;
    return title && title->data(kRowEndedRole).toBool();
}

int MultipleDownPage::RowOfJob(JobId job) const {
    if (!m_grid || job == 0)
        return -1;
    for (int row = m_grid->rowCount() - 1; row >= 0; --row)
        if (RowJob(row) == job)
            return row;
    return -1;
}

void MultipleDownPage::UpdateJobRow(const QString& text, int percentage, JobId job,
                                    const std::optional<TransferFigures>& transfer) {
    const int row = RowOfJob(job);
    if (row < 0 || RowEnded(row))
        return;
    m_grid->item(row, kColumnSpeed)->setText(text);
    ShowTransfer(row, transfer);
    if (percentage != -1)
        static_cast<CProgressItem*>(m_grid->item(row, kColumnProgress))->SetValue(percentage);
}

void MultipleDownPage::ShowJobStatus(const JobStatus& status) {
    UpdateJobRow(QString::fromStdString(status.Shown()), status.percent, status.job, status.transfer);
}

void MultipleDownPage::ShowTransfer(int row, const std::optional<TransferFigures>& transfer) {
    QTableWidgetItem* timeLeft = m_grid->item(row, kColumnTimeLeft);
    auto* progress = static_cast<CProgressItem*>(m_grid->item(row, kColumnProgress));
    if (!transfer) {
        // Over or waiting: a forecast would no longer be true. The size stays.
        timeLeft->setText(QString());
        timeLeft->setData(kTransferringRole, QVariant());
        progress->SetBusy(false);
        return;
    }
    m_grid->item(row, kColumnSize)->setText(QString::fromStdString(SizeCellText(*transfer)));
    timeLeft->setText(QString::fromStdString(ForecastText(*transfer)));
    timeLeft->setData(kTransferringRole, true);
    progress->SetBusy(transfer->size == 0);
    if (!m_transferTimer->isActive())
        m_transferTimer->start();
}

void MultipleDownPage::RefreshTransfers() {
    bool transferring = false;
    for (int row = 0; m_grid && row < m_grid->rowCount(); ++row) {
        if (!m_grid->item(row, kColumnTimeLeft)->data(kTransferringRole).toBool())
            continue;
        const std::optional<TransferFigures> transfer = CurrentTransfer(RowJob(row));
        ShowTransfer(row, transfer);
        transferring = transferring || transfer;
    }
    if (!transferring)
        m_transferTimer->stop();
}

void MultipleDownPage::EndJobRow(const JobFinish& finish) {
    const int row = RowOfJob(finish.job);
    if (row < 0)
        return;
    ShowTransfer(row, std::nullopt);
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->item(row, column)->setData(kRowEndedRole, true);
    QTableWidgetItem* title = m_grid->item(row, kColumnVideo);
    title->setData(kCompletedRole, finish.completed);
    if (!finish.files.empty())
        title->setData(kFileRole, QString::fromStdString(finish.files.front()));
}

MultipleDownPage::RowFacts MultipleDownPage::Facts(int row) const {
    RowFacts facts;
    const QTableWidgetItem* title = m_grid ? m_grid->item(row, kColumnVideo) : nullptr;
    if (!title)
        return facts;
    facts.url = title->data(kUrlRole).toString();
    facts.kind = title->data(kKindRole).isValid() ? title->data(kKindRole).toInt() : -1;
    facts.quality = title->data(kQualityRole).isValid() ? title->data(kQualityRole).toInt() : -1;
    facts.file = title->data(kFileRole).toString();
    facts.completed = title->data(kCompletedRole).toBool();
    return facts;
}

bool MultipleDownPage::RowHasFile(int row) const {
    const QString file = Facts(row).file;
    return RowEnded(row) && !file.isEmpty() && QFileInfo(file).isFile();
}

std::unique_ptr<QMenu> MultipleDownPage::RowMenu(int row) {
    std::unique_ptr<QMenu> menu = std::make_unique<EdgedMenu>(this);
    menu->setObjectName("rowMenu");
    const bool known = row >= 0 && row < m_grid->rowCount();
    const RowFacts facts = known ? Facts(row) : RowFacts();
    const bool hasFile = known && RowHasFile(row);
    const auto add = [&](const QString& text, bool enabled, auto action) {
        QAction* item = menu->addAction(text, this, action);
        item->setEnabled(enabled);
    };
    // The row is found again when chosen: rows above it may have gone meanwhile.
    const JobId job = known ? RowJob(row) : 0;
    add(tr("Open file"), hasFile, [this, job] { OpenRowFile(RowOfJob(job)); });
    add(tr("Open folder"), hasFile, [this, job] { OpenRowFolder(RowOfJob(job)); });
    add(tr("Copy address"), !facts.url.isEmpty(), [this, job] { CopyRowAddress(RowOfJob(job)); });
    add(tr("Download again"), known && CanDownloadAgain(row), [this, job] { DownloadRowAgain(RowOfJob(job)); });
    menu->addSeparator();
    bool anyEnded = false;
    for (int other = 0; other < m_grid->rowCount() && !anyEnded; ++other)
        anyEnded = RowEnded(other);
    add(tr("Remove finished rows"), anyEnded, [this] { RemoveFinishedRows(); });
    return menu;
}

void MultipleDownPage::OnGridMenu(const QPoint& position) {
    const int row = m_grid->rowAt(position.y());
    if (row >= 0)
        m_grid->selectRow(row);
    RowMenu(row)->exec(m_grid->viewport()->mapToGlobal(position));
}

void MultipleDownPage::OpenRowFile(int row) {
    if (RowHasFile(row))
        ShellOpen(ShellVerb::OpenFile, Facts(row).file);
}

void MultipleDownPage::OpenRowFolder(int row) {
    if (RowHasFile(row))
        ShellOpen(ShellVerb::Explore, QFileInfo(Facts(row).file).absolutePath());
}

void MultipleDownPage::CopyRowAddress(int row) {
    const QString url = Facts(row).url;
    if (!url.isEmpty())
        QApplication::clipboard()->setText(url);
}

bool MultipleDownPage::CanDownloadAgain(int row) const {
    // Failed or cancelled: the job has ended without finishing.
    const RowFacts facts = Facts(row);
    return RowEnded(row) && !facts.completed && !facts.url.isEmpty() && facts.kind >= 0;
}

void MultipleDownPage::DownloadRowAgain(int row) {
    if (!CanDownloadAgain(row))
        return;
    const RowFacts facts = Facts(row);
    emit downloadAgainRequested(facts.url, facts.kind, facts.quality);
}

void MultipleDownPage::RemoveFinishedRows() {
    for (int row = m_grid->rowCount() - 1; row >= 0; --row)
        if (RowEnded(row))
            m_grid->removeRow(row);
}

int MultipleDownPage::SelectedRow() const {
    if (!m_grid)
        return -1;
    const int row = m_grid->currentRow();
    if (row < 0 || !m_grid->selectionModel()->isRowSelected(row, QModelIndex()))
        return -1;
    return row;
}

bool MultipleDownPage::TakeOutIfWaiting(int row) {
    return m_queue && m_queue->Remove(RowJob(row));
}

// A waiting row's job never runs: its row stays and says so, as a stopped job's row does.
void MultipleDownPage::OnStopRow() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (TakeOutIfWaiting(row))
        CancelWaitingRow(RowJob(row));
    else
        StopJob(RowJob(row));
}

void MultipleDownPage::OnDeleteRow() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (!TakeOutIfWaiting(row))
        StopJob(RowJob(row));
    m_grid->removeRow(row);
}

void MultipleDownPage::OnOpenFolder() {
    emit openFolderRequested();
}

void MultipleDownPage::OnAddLinks() {
    AddLinksDialog dialog(this);
    dialog.setObjectName(QStringLiteral("addLinks"));
    if (dialog.exec() == QDialog::Accepted)
        emit linksGiven(dialog.Links());
}
