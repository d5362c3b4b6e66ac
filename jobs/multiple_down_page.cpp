#include "jobs/multiple_down_page.h"

#include <QHeaderView>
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
#include "ui/sheet_state.h"
#include "ui_multiple_down_page.h"

namespace {

constexpr int kGridId = 1024;
constexpr int kRowHeaderWidth = 30;
constexpr int kGapBelowButtons = 6;
constexpr int kJobRole = Qt::UserRole;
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
    if (const int linked = RowOfJob(job); linked >= 0) {
        m_grid->item(linked, kColumnVideo)->setText(text);
        return;
    }
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    auto* title = new QTableWidgetItem(text);
    title->setData(kJobRole, QVariant::fromValue<qulonglong>(job));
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

void MultipleDownPage::AddLinkRow(const QString& link, JobId job, bool waiting) {
    AddJobRow(link, job);
    if (const int row = RowOfJob(job); row >= 0 && waiting)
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

void MultipleDownPage::EndJobRow(JobId job) {
    const int row = RowOfJob(job);
    if (row < 0)
        return;
    ShowTransfer(row, std::nullopt);
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->item(row, column)->setData(kRowEndedRole, true);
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
