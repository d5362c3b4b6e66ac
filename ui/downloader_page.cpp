#include "ui/downloader_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "app/settings.h"
#include "jobs/link_list.h"
#include "jobs/quality_lists.h"
#include "ui/gui_prompter.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui_downloader_page.h"

namespace {

const QString kCaption = QStringLiteral("Melodrift");

}  // namespace

CDownloaderPage::CDownloaderPage(JobSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_ui(std::make_unique<Ui::CDownloaderPage>()) {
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

CDownloaderPage::~CDownloaderPage() = default;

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
    if (m_session.Queue().Running() >= kMaxJobs || g_nActiveJobs.load() >= kMaxJobs) {
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : window();
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                        QStringLiteral("Reach the Max avaliable threads."), QMessageBox::Ok, owner);
        box.setObjectName("limitBox");
        box.exec();
        return;
    }

    JobSession::Request request;
    request.url = m_ui->edUrl->text().toStdString();
    request.quality = m_ui->cbQuality->currentIndex();
    m_nStartSelection = request.quality;
    // The kind and folder as the page shows them now are the job's own.
    request.saveFolder = m_ui->edSaveFolder->text().toStdString();
    g_settings.SetSavedDir(request.saveFolder);
    request.kind = g_settings.Type.load();

    if (m_session.StartNow(std::move(request)) != JobQueue::Placed::Started)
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
    // Each has its row at once, before any word of the job is handled: the links keep their
    // order in the grid, and one whose page cannot be read says so there.
    for (const std::string& link : links)
        m_session.Add({link, m_nStartSelection, g_settings.Type.load(), folder});
}

std::string CDownloaderPage::SaveFolder() {
    const std::string folder = m_ui->edSaveFolder->text().toStdString();
    g_settings.SetSavedDir(folder);
    return folder;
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
    m_session.Stop(CurrentJob());
}

void CDownloaderPage::OnOpenSaveFolder() {
    ShellOpen(ShellVerb::Explore, m_ui->edSaveFolder->text());
}

void CDownloaderPage::OnStatus(const JobStatus& status) {
    const QString text = QString::fromStdString(status.Shown());
    if (status.job == CurrentJob()) {
        // A newly followed job starts from an empty bar, whatever the one before had reached.
        if (status.job != m_barJob) {
            m_barJob = status.job;
            m_ui->progress->setRange(0, 100);
            m_ui->progress->setValue(0);
            // A job from the queue is followed as one started by the button: Stop reaches it.
            if (status.kind != JobStatus::Kind::Last)
                m_ui->btnStop->setEnabled(true);
        }
        SetStatusText(text);
        const bool progress = status.kind == JobStatus::Kind::Progress;
        if (progress && status.transfer && status.transfer->size == 0) {
            m_ui->progress->setRange(0, 0);  // no length, no percentage: a busy bar while it lasts
        } else {
            if (m_ui->progress->maximum() == 0)
                m_ui->progress->setRange(0, 100);
            if (progress && status.percent >= 0) {
                m_ui->progress->setValue(status.percent);
                m_ui->progress->repaint();
            }
        }
    }
}

void CDownloaderPage::OnEnded(const JobEnded& ended) {
    if (ended.finish.job != CurrentJob())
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

void CDownloaderPage::SetClosing(bool closing) {
    m_bClosing = closing;
    setProperty(GuiPrompter::kQuietProperty, closing);
}

void CDownloaderPage::OnQualityChosen(JobId, int index) { SetQualitySelection(index); }

void CDownloaderPage::SetQualitySelection(int index) {
    const QSignalBlocker quiet(m_ui->cbQuality);
    m_ui->cbQuality->setCurrentIndex(index);
}
