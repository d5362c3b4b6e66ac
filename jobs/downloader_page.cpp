#include "jobs/downloader_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QElapsedTimer>

#include <algorithm>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/job_event.h"
#include "jobs/job_status.h"
#include "jobs/link_list.h"
#include "jobs/page_link.h"
#include "jobs/quality_lists.h"
#include "jobs/running_converters.h"
#include "net/web_grab.h"
#include "ui/gui_prompter.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui_downloader_page.h"

namespace {

const QString kCaption = QStringLiteral("Melodrift");
constexpr qint64 kCloseWaitMs = 1000;

}  // namespace

CDownloaderPage::CDownloaderPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CDownloaderPage>()), m_link(new PageLink(this)) {
    m_ui->setupUi(this);
    m_radioType = new QButtonGroup(this);
    m_radioType->addButton(m_ui->rbMusic, 0);
    m_radioType->addButton(m_ui->rbVideo, 1);

    connect(m_ui->btnDownload, &QPushButton::clicked, this, &CDownloaderPage::OnDownloadAndConvert);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &CDownloaderPage::OnStopJob);
    connect(m_ui->btnOpen, &QPushButton::clicked, this, &CDownloaderPage::OnOpenSaveFolder);
    connect(m_ui->rbMusic, &QAbstractButton::clicked, this, &CDownloaderPage::OnTypeMusic);
    connect(m_ui->rbVideo, &QAbstractButton::clicked, this, &CDownloaderPage::OnTypeVideo);
    connect(m_ui->chkGetVideo, &QAbstractButton::clicked, this, &CDownloaderPage::OnGetVideoAsWell);
    connect(m_ui->btnHelp, &QPushButton::clicked, this, &CDownloaderPage::HelpRequested);
    // A link dropped on the address box replaces its text; the window takes the drop.
    m_ui->edUrl->setAcceptDrops(false);
}

CDownloaderPage::~CDownloaderPage() { m_link->Detach(); }

JobHost* CDownloaderPage::Host() const { return m_link; }

void CDownloaderPage::OnSetActive() {
    if (!m_bInitialised)
        OnInitDialog();
    g_nLastDownloadPage = kTabMain;
}

void CDownloaderPage::OnInitDialog() {
    m_bInitialised = true;
    // The save-folder box: a button that opens a folder chooser, and typed paths completed
    // from the file system.
    QAction* browse = m_ui->edSaveFolder->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                    QLineEdit::TrailingPosition);
    browse->setObjectName("browseFolder");
    browse->setToolTip(tr("Choose a folder"));
    connect(browse, &QAction::triggered, this, [this] {
        QFileDialog chooser(this, tr("Save to:"), m_ui->edSaveFolder->text());
        chooser.setObjectName("folderChooser");
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            m_ui->edSaveFolder->setText(QDir::toNativeSeparators(chooser.selectedFiles().first()));
    });
    auto* folders = new QFileSystemModel(this);
    folders->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    auto* completer = new QCompleter(folders, this);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    m_ui->edSaveFolder->setCompleter(completer);
    // The model reads a folder only once asked for it; asking for the typed path's folder lets
    // the completer offer its sub-folders as soon as they are read.
    connect(m_ui->edSaveFolder, &QLineEdit::textEdited, folders,
            [folders](const QString& text) { folders->index(QFileInfo(text).path()); });

    m_ui->edSaveFolder->setText(QString::fromStdString(g_settings.GetSavedDir()));
    m_ui->chkGetVideo->setChecked(g_settings.DelVideoCheck.load() != 0);
    m_ui->btnStop->setEnabled(false);
    m_ui->progress->setRange(0, 100);

    // Only the values 0 and 1 tick a radio button; any other stored value ticks neither and
    // lists the audio qualities.
    const std::int32_t type = g_settings.Type.load();
    if (QAbstractButton* button = m_radioType->button(type))
        button->setChecked(true);
    if (type == 1)
        FillVideoQualities();
    else
        FillAudioQualities();
    m_ui->edUrl->setFocus();
}

void CDownloaderPage::FillVideoQualities() {
    m_ui->chkGetVideo->setEnabled(false);
    m_ui->chkGetVideo->setVisible(false);
    m_ui->cbQuality->clear();
    for (std::string_view text : kVideoQualities)
        m_ui->cbQuality->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    m_ui->cbQuality->setCurrentIndex(kDefaultVideoQuality);
}

void CDownloaderPage::FillAudioQualities() {
    m_ui->chkGetVideo->setEnabled(true);
    m_ui->chkGetVideo->setVisible(true);
    m_ui->cbQuality->clear();
    for (std::string_view text : kAudioQualities)
        m_ui->cbQuality->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    m_ui->cbQuality->setCurrentIndex(kDefaultAudioQuality);
}

void CDownloaderPage::OnTypeMusic() {
    g_settings.Type = 0;
    FillAudioQualities();
}

void CDownloaderPage::OnTypeVideo() {
    g_settings.Type = 1;
    FillVideoQualities();
}

void CDownloaderPage::OnGetVideoAsWell() {
    g_settings.DelVideoCheck = m_ui->chkGetVideo->isChecked() ? 1 : 0;
}

void CDownloaderPage::SetStatusText(const QString& text) {
    // Wrapped onto the lines the status line has; a text that needs more is cut short with an
    // ellipsis, and its whole wording is the tooltip.
    QLabel* line = m_ui->stStatus;
    line->setText(text);
    line->setToolTip(QString());
    const QFontMetrics metrics = line->fontMetrics();
    int room = line->width() * std::max(1, line->height() / metrics.lineSpacing());
    while (line->heightForWidth(line->width()) > line->height() && room > 0) {
        room -= metrics.averageCharWidth() * 4;
        line->setText(metrics.elidedText(text, Qt::ElideRight, room));
        line->setToolTip(text);
    }
    line->repaint();
}

void CDownloaderPage::OnDownloadAndConvert() {
    if (m_queue.Running() >= kMaxJobs || g_nActiveJobs.load() >= kMaxJobs) {
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : window();
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                        QStringLiteral("Reach the Max avaliable threads."), QMessageBox::Ok, owner);
        box.setObjectName("limitBox");
        box.exec();
        return;
    }

    auto job = std::make_unique<DownloadJob>();
    job->url = m_ui->edUrl->text().toStdString();
    job->format = m_ui->cbQuality->currentIndex();
    job->totalBytes = 0;
    job->pageWindow = Host();
    m_nStartSelection = job->format;

    g_settings.SetSavedDir(m_ui->edSaveFolder->text().toStdString());

    if (m_queue.StartNow(job) != JobQueue::Placed::Started)
        return;  // no thread: the page stays as it was
    m_ui->btnStop->setEnabled(true);
    m_ui->progress->setValue(0);
    SetStatusText(QStringLiteral("Starting Analysis. Please wait.."));
}

bool CDownloaderPage::TakeLinks(const QString& text, bool oneFillsTheBox) {
    const LinkList given = ReadLinks(text.toStdString());
    if (!given.refused.empty())
        ShowSkippedLinks(given.refused);
    if (oneFillsTheBox && given.links.size() == 1) {
        m_ui->edUrl->setText(QString::fromStdString(given.links.front()));
        return true;
    }
    StartLinks(given.links);
    return false;
}

void CDownloaderPage::StartLinks(const std::vector<std::string>& links) {
    if (links.empty())
        return;
    // Stored as a start by the button stores it; each job also keeps its own copy, with the
    // kind, so that one that waits runs as it was asked for.
    const std::string folder = m_ui->edSaveFolder->text().toStdString();
    g_settings.SetSavedDir(folder);
    m_nStartSelection = m_ui->cbQuality->currentIndex();
    for (const std::string& link : links)
        Enqueue(link, m_nStartSelection, g_settings.Type.load(), folder);
}

void CDownloaderPage::StartJob(const QString& url, int format, int kind) {
    const std::string folder = m_ui->edSaveFolder->text().toStdString();
    g_settings.SetSavedDir(folder);
    Enqueue(url.toStdString(), format, kind, folder);
}

void CDownloaderPage::Enqueue(const std::string& url, int format, int kind, const std::string& folder) {
    auto job = std::make_unique<DownloadJob>();
    job->id = NextJobId();
    job->url = url;
    job->format = format;
    job->pageWindow = Host();
    job->saveFolder = folder;
    job->type = kind;
    const JobId id = job->id.load();
    // Its row at once, before any word of the job is handled: the links keep their order
    // in the grid, and one whose page cannot be read says so there.
    const JobQueue::Placed placed = m_queue.Add(std::move(job));
    if (placed != JobQueue::Placed::NotStarted)
        emit linkJobAdded(id, QString::fromStdString(url), kind, format, placed == JobQueue::Placed::Waiting);
}

void CDownloaderPage::ShowSkippedLinks(const std::vector<std::string>& refused) {
    // Not modal to the caller: a drop must return before anything is asked of the user.
    auto* box = new QMessageBox(QMessageBox::Information, kCaption, QString::fromStdString(SkippedLinksText(refused)),
                                QMessageBox::Ok, window());
    box->setObjectName("skippedLinks");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CDownloaderPage::OnStopJob() {
    StopJob(CurrentJob());
}

void CDownloaderPage::OnOpenSaveFolder() {
    ShellOpen(ShellVerb::Explore, m_ui->edSaveFolder->text());
}

void CDownloaderPage::OnJobStatus(std::uintptr_t wParam) {
    const std::optional<JobStatus> status = TakeJobStatus(wParam);
    if (!status)
        return;
    const QString text = QString::fromStdString(status->Shown());
    if (status->job == CurrentJob()) {
        // A newly followed job starts from an empty bar, whatever the one before had reached.
        if (status->job != m_barJob) {
            m_barJob = status->job;
            m_ui->progress->setRange(0, 100);
            m_ui->progress->setValue(0);
            // A job from the queue is followed as one started by the button: Stop reaches it.
            if (status->kind != JobStatus::Kind::Last)
                m_ui->btnStop->setEnabled(true);
        }
        SetStatusText(text);
        const bool progress = status->kind == JobStatus::Kind::Progress;
        if (progress && status->transfer && status->transfer->size == 0) {
            m_ui->progress->setRange(0, 0);  // no length, no percentage: a busy bar while it lasts
        } else {
            if (m_ui->progress->maximum() == 0)
                m_ui->progress->setRange(0, 100);
            if (progress && status->percent >= 0) {
                m_ui->progress->setValue(status->percent);
                m_ui->progress->repaint();
            }
        }
    }
    emit jobStatus(*status);
}

void CDownloaderPage::OnJobFinished(std::uintptr_t wParam, std::intptr_t lParam) {
    const std::optional<JobFinish> finish = ReadJobFinish(wParam, lParam);
    if (!finish)
        return;
    emit jobEnded(*finish);
    if (finish->job != CurrentJob())
        return;
    m_ui->btnStop->setEnabled(false);
    m_ui->btnDownload->setEnabled(true);
    m_ui->cbQuality->setCurrentIndex(m_nStartSelection);
    if (m_bClosing)
        return;  // the job's last word stays in view while the window closes
    m_ui->progress->setRange(0, 100);
    m_ui->progress->setValue(0);
    SetStatusText(QStringLiteral("Ready."));
}

void CDownloaderPage::OnJobRowWanted(const QString& title, int slot) {
    emit jobRowWanted(JobOfSlot(slot), title);
}

void CDownloaderPage::customEvent(QEvent* event) {
    const auto message = static_cast<unsigned>(event->type());
    if (message == WM_JOB_STATUS)
        OnJobStatus(static_cast<JobEvent*>(event)->WParam());
    else if (message == WM_JOB_FINISHED)
        OnJobFinished(static_cast<JobEvent*>(event)->WParam(), static_cast<JobEvent*>(event)->LParam());
    else
        QWidget::customEvent(event);
}

void CDownloaderPage::SetClosing(bool closing) {
    m_bClosing = closing;
    setProperty(GuiPrompter::kQuietProperty, closing);
}

bool CDownloaderPage::OnCloseRequest(bool ask) {
    // From here the jobs' outcomes go only to their rows and the status line: the user answers
    // one question, not a box per job.
    SetClosing(true);
    // Waiting jobs first: an ending job would otherwise take one over, and a job that claims
    // its slot clears the stop asked of that slot.
    for (const JobId job : m_queue.RemoveAll())
        emit waitingJobDropped(job);
    for (CWebGrab& grab : g_webGrabPool)
        grab.m_lStop.exchange(1);
    // Gives jobs the moment to notice the stop before the user is asked about them; their
    // status and their (unshown) boxes are handled meanwhile, so that they can end.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kCloseWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(kCloseWaitMs - waited.elapsed()));
    if (g_nActiveJobs.load() != 0 && ask) {
        QMessageBox box(QMessageBox::Question, kCaption,
                        QStringLiteral("It seems that there is active downloading, continue exiting?"),
                        QMessageBox::Yes | QMessageBox::No, window());
        box.setObjectName("closeQuestion");
        if (box.exec() != QMessageBox::Yes) {
            SetClosing(false);
            return false;
        }
    }
    // The program ends now. A converter left running would write on after it, into a ".part"
    // that nobody renames; its job keeps the video instead.
    if (g_nActiveJobs.load() != 0)
        EndConvertersRunningNow();
    return true;
}

void CDownloaderPage::SetQualitySelection(int index) {
    const QSignalBlocker quiet(m_ui->cbQuality);
    m_ui->cbQuality->setCurrentIndex(index);
}
