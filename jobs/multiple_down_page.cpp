#include "jobs/multiple_down_page.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <QPushButton>
#include <QTableWidget>

#include "jobs/download_job.h"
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
constexpr int kProgressBarRoom = 60;
// A title column narrower than this many average characters says too little to be useful.
constexpr int kShortestTitle = 24;

// What a cell adds around its text: the style's focus margin on either side, and a little air.
int CellPadding(const QWidget* grid) {
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 6;
}

struct ColumnWidths {
    int speed;
    int progress;
    int shortestTitle;
};

ColumnWidths ColumnWidthsFor(const QWidget* grid) {
    const QFontMetrics metrics = grid->fontMetrics();
    const int padding = CellPadding(grid);
    const int progress = std::max(metrics.horizontalAdvance(QStringLiteral("Progress")) + 2 * padding,
                                  metrics.horizontalAdvance(QString::fromLatin1(kWidestPercentage)) +
                                      kProgressBarRoom + padding);
    return {metrics.horizontalAdvance(QString::fromLatin1(kWidestSpeedText)) + padding, progress,
            metrics.averageCharWidth() * kShortestTitle + padding};
}

}  // namespace

MultipleDownPage::MultipleDownPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MultipleDownPage>()) {
    m_ui->setupUi(this);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &MultipleDownPage::OnStopRow);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &MultipleDownPage::OnDeleteRow);
    connect(m_ui->btnOpen, &QPushButton::clicked, this, &MultipleDownPage::OnOpenFolder);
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
    for (QPushButton* button : {m_ui->btnStop, m_ui->btnOpen, m_ui->btnDelete}) {
        const int fit = button->fontMetrics().horizontalAdvance(button->text()) + 2 * kButtonPadding;
        button->resize(std::max(fit, std::min(button->width(), button->sizeHint().width())), button->height());
    }

    // The grid fills the page below the buttons; the page stands in for the sheet's client area.
    QRect area = rect();
    area.setTop(m_ui->btnStop->geometry().bottom() + 1 + kGapBelowButtons);

    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    m_grid->setFrameShape(QFrame::Box);
    m_grid->setGeometry(area);
    m_grid->setHorizontalHeaderLabels({tr("Video"), tr("Speed"), tr("Progress")});
    // Speed and Progress as wide as their usual texts; the title takes what is left.
    const ColumnWidths widths = ColumnWidthsFor(m_grid);
    m_grid->setColumnWidth(kColumnSpeed, widths.speed);
    m_grid->setColumnWidth(kColumnProgress, widths.progress);
    m_grid->horizontalHeader()->setSectionResizeMode(kColumnVideo, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setMinimumSectionSize(std::min(widths.shortestTitle, widths.progress));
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
    return frame + kRowHeaderWidth + widths.shortestTitle + widths.speed + widths.progress +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void MultipleDownPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_grid)
        m_grid->setGeometry(m_grid->x(), m_grid->y(), width() - m_grid->x(), height() - m_grid->y());
}

void MultipleDownPage::AddJobRow(const QString& text, JobId job) {
    if (!m_grid)
        return;
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    auto* title = new QTableWidgetItem(text);
    title->setData(kJobRole, QVariant::fromValue<qulonglong>(job));
    auto* status = new QTableWidgetItem();
    for (QTableWidgetItem* item : {title, status})
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_grid->setItem(row, kColumnVideo, title);
    m_grid->setItem(row, kColumnSpeed, status);
    m_grid->setItem(row, kColumnProgress, new CProgressItem(0));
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

void MultipleDownPage::UpdateJobRow(const QString& text, int percentage, JobId job) {
    const int row = RowOfJob(job);
    if (row < 0 || RowEnded(row))
        return;
    m_grid->item(row, kColumnSpeed)->setText(text);
    if (percentage != -1)
        static_cast<CProgressItem*>(m_grid->item(row, kColumnProgress))->SetValue(percentage);
}

void MultipleDownPage::ShowJobStatus(const JobStatus& status) {
    UpdateJobRow(QString::fromStdString(status.Shown()), status.percent, status.job);
}

void MultipleDownPage::EndJobRow(JobId job) {
    const int row = RowOfJob(job);
    if (row < 0)
        return;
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

void MultipleDownPage::OnStopRow() {
    const int row = SelectedRow();
    if (row >= 0)
        StopJob(RowJob(row));
}

void MultipleDownPage::OnDeleteRow() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    StopJob(RowJob(row));
    m_grid->removeRow(row);
}

void MultipleDownPage::OnOpenFolder() {
    emit openFolderRequested();
}
