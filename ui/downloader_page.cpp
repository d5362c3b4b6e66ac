#include "ui/downloader_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "ui/folder_completer.h"
#include "ui/gui_prompter.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui_downloader_page.h"

namespace {

const QString kCaption = QStringLiteral("Melodrift");

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A button inside the right end of a line edit, which keeps it there as the box is resized. A
// line edit's own action buttons take no focus; this one is a tab stop, with the focus drawn
// around it.
class BoxEndButton final : public QToolButton {
public:
    BoxEndButton(QLineEdit* box, QAction* action) : QToolButton(box) {
        setDefaultAction(action);
        setAutoRaise(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        box->installEventFilter(this);
        Place(box);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            Place(static_cast<QLineEdit*>(watched));
        return QToolButton::eventFilter(watched, event);
    }

private:
    void Place(QLineEdit* box) {
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        const int side = std::max(1, box->height() - 2 * frame);
        setGeometry(box->width() - frame - side, frame, side, side);
        box->setTextMargins(0, 0, side, 0);
    }
};

// Sets a box's text only when it differs, so that the cursor stays where the user left it.
void SetText(QLineEdit* box, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    if (box->text() != wanted) box->setText(wanted);
}

}  // namespace

CDownloaderPage::CDownloaderPage(JobSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_jobs(session),
      m_presenter(*this, m_jobs),
      m_ui(std::make_unique<Ui::CDownloaderPage>()) {
    m_ui->setupUi(this);
    m_radioType = new QButtonGroup(this);
    m_radioType->addButton(m_ui->rbMusic, 0);
    m_radioType->addButton(m_ui->rbVideo, 1);

    connect(m_ui->btnDownload, &QPushButton::clicked, this, &CDownloaderPage::OnDownloadAndConvert);
    // Enter in the address box starts, as the button would.
    connect(m_ui->edUrl, &QLineEdit::returnPressed, this, [this] {
        if (m_ui->btnDownload->isEnabled()) OnDownloadAndConvert();
    });
    connect(m_ui->btnStop, &QPushButton::clicked, this, &CDownloaderPage::OnStopJob);
    connect(m_ui->btnOpen, &QPushButton::clicked, this, &CDownloaderPage::OnOpenSaveFolder);
    connect(m_ui->rbMusic, &QAbstractButton::clicked, this, &CDownloaderPage::OnTypeMusic);
    connect(m_ui->rbVideo, &QAbstractButton::clicked, this, &CDownloaderPage::OnTypeVideo);
    connect(m_ui->btnHelp, &QPushButton::clicked, this, &CDownloaderPage::HelpRequested);
    // The user's edits, however made, reach the presenter; the page's own drawing does not.
    connect(m_ui->chkGetVideo, &QAbstractButton::clicked, this,
            [this](bool ticked) { Forward([&] { m_presenter.SetGetVideo(ticked); }); });
    connect(m_ui->edUrl, &QLineEdit::textChanged, this, [this](const QString& text) {
        Forward([&] { m_presenter.SetAddress(text.toStdString()); });
    });
    connect(m_ui->edSaveFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
        Forward([&] { m_presenter.SetSaveFolder(text.toStdString()); });
    });
    connect(m_ui->cbQuality, &QComboBox::currentIndexChanged, this,
            [this](int index) { Forward([&] { m_presenter.PickQuality(index); }); });
    // A link dropped on the address box replaces its text; the window takes the drop.
    m_ui->edUrl->setAcceptDrops(false);
}

CDownloaderPage::~CDownloaderPage() = default;

template <class Edit>
void CDownloaderPage::Forward(Edit edit) {
    if (!m_drawing) edit();
}

void CDownloaderPage::OnSetActive() {
    if (!m_bInitialised) OnInitDialog();
    g_nLastDownloadPage = kTabMain;
}

void CDownloaderPage::OnInitDialog() {
    m_bInitialised = true;
    // The save-folder box: a button inside its right end opens a folder chooser, and typed paths
    // are completed from the file system.
    auto* browse = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), tr("Choose a folder"),
                               m_ui->edSaveFolder);
    browse->setObjectName("browseFolder");
    connect(browse, &QAction::triggered, this, [this] {
        QFileDialog chooser(this, tr("Save to:"), m_ui->edSaveFolder->text());
        chooser.setObjectName("folderChooser");
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            m_ui->edSaveFolder->setText(QDir::toNativeSeparators(chooser.selectedFiles().first()));
    });
    auto* button = new BoxEndButton(m_ui->edSaveFolder, browse);
    button->setObjectName("browseButton");
    button->show();
    // Tab reaches the button right after its box.
    QWidget::setTabOrder(m_ui->edSaveFolder, button);
    auto* completer = new FolderCompleter(m_ui->edSaveFolder);
    completer->setObjectName("folderCompleter");

    m_presenter.Init();
    m_ui->edUrl->setFocus();
}

void CDownloaderPage::Show(const MainPageState& state, unsigned changed) {
    const bool wasDrawing = std::exchange(m_drawing, true);
    if (changed & kPageAddress) SetText(m_ui->edUrl, state.address);
    if (changed & kPageSaveFolder) SetText(m_ui->edSaveFolder, state.saveFolder);
    if (changed & kPageKind) {
        if (QAbstractButton* button = m_radioType->button(state.kindButton))
            button->setChecked(true);
        m_ui->chkGetVideo->setEnabled(state.getVideoShown);
        m_ui->chkGetVideo->setVisible(state.getVideoShown);
        m_ui->cbQuality->clear();
        for (std::string_view entry : state.qualities)
            m_ui->cbQuality->addItem(
                QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
    }
    if (changed & (kPageKind | kPageQuality)) {
        // The format choice's move shows without a selection-change signal.
        const QSignalBlocker quiet(m_ui->cbQuality);
        m_ui->cbQuality->setCurrentIndex(state.quality);
    }
    if (changed & kPageGetVideo) m_ui->chkGetVideo->setChecked(state.getVideo);
    if (changed & kPageStatus) SetStatusText(QString::fromStdString(state.status));
    if (changed & kPageBar) {
        if (state.barBusy) {
            m_ui->progress->setRange(0, 0);  // no length, no percentage
        } else {
            m_ui->progress->setRange(0, 100);
            m_ui->progress->setValue(state.barValue);
            m_ui->progress->repaint();
        }
    }
    if (changed & kPageButtons) {
        m_ui->btnStop->setEnabled(state.stopEnabled);
        m_ui->btnDownload->setEnabled(state.downloadEnabled);
    }
    m_drawing = wasDrawing;
}

void CDownloaderPage::Tell(PageMessage message, std::string_view text) {
    if (message == PageMessage::LimitReached) {
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : window();
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), Text(text),
                        QMessageBox::Ok, owner);
        box.setObjectName("limitBox");
        box.exec();
        return;
    }
    // Not modal to the caller: a drop must return before anything is asked of the user.
    auto* box =
        new QMessageBox(QMessageBox::Information, kCaption, Text(text), QMessageBox::Ok, window());
    box->setObjectName("skippedLinks");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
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

void CDownloaderPage::OnOpenSaveFolder() {
    ShellOpen(ShellVerb::Explore, m_ui->edSaveFolder->text());
}

void CDownloaderPage::SetClosing(bool closing) {
    m_presenter.SetClosing(closing);
    setProperty(GuiPrompter::kQuietProperty, closing);
}
