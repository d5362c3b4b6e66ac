#include "ui/melodrift_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <iostream>
#include <utility>

#include "app/settings.h"
#include "app/web_addresses.h"
#include "jobs/download_job.h"
#include "presenters/saved_jobs.h"
#include "presenters/window_close.h"
#include "ui/about_dlg.h"
#include "ui/desktop_notifier.h"
#include "ui/form_fit.h"
#include "ui/gui_prompter.h"
#include "ui/link_drop.h"
#include "ui/link_label.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui/skin_setup.h"
#include "ui/skin_style.h"
#include "ui/theme_dialog.h"
#include "ui/window_thread.h"
#include "ui_downloader_page.h"
#include "ui_melodrift_dlg.h"
#include "update/update_thread.h"

std::int32_t g_nLastDownloadPage = kTabMain;

static void InitWindowResources() {
    Q_INIT_RESOURCE(melodrift);
}

namespace {

const char* const kAboutMenuText = "&About Melodrift...";
const char* const kPromotionCaption = "More from the makers of Melodrift:";
const char* const kPromotionText = "Brackenfold - small programs for music lovers";
// The sheet's top-left corner lies this far left of and above the placeholder's.
constexpr int kSheetOffset = 7;
// The room the window leaves right of and below the sheet.
constexpr QSize kWindowMargin(7, 4);

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/melodrift/melodrift-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

CMelodriftDlg::CMelodriftDlg(QWidget* parent)
    : QDialog(parent),
      m_ui((InitWindowResources(), std::make_unique<Ui::CMelodriftDlg>())),
      m_jobLink(std::make_shared<WindowThreadLink>(this)),
      // The page is made right after; nothing reaches it through the link before.
      m_boxLink(std::make_shared<WindowThreadLink>(&m_pageMain)),
      m_session(std::make_unique<JobSession>(
          std::make_shared<QtWindowThread>(m_jobLink),
          std::make_shared<PrompterJobPrompts>(
              std::make_shared<GuiPrompter>(m_boxLink, GuiPrompter::JobBoxes())))),
      m_pageMain(*m_session) {
    m_hIcon = ProgramIcon();
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_updateLink = std::make_shared<WindowThreadLink>(this);
    setAcceptDrops(true);
    m_notifier = new DesktopNotifier(m_hIcon, this);

    ConnectPages();
    connect(&m_pageMain, &CDownloaderPage::HelpRequested, this, &CMelodriftDlg::OnHelp);
    connect(m_ui->btnSkin, &QPushButton::clicked, this, &CMelodriftDlg::OnSkin);
    connect(m_ui->btnUpdate, &QPushButton::clicked, this, &CMelodriftDlg::OnUpdate);
    m_ui->banner->setCursor(Qt::PointingHandCursor);
    m_ui->banner->installEventFilter(this);
    connect(m_ui->linkPromo, &QLabel::linkActivated, this,
            [](const QString& address) { ShellOpen(ShellVerb::Open, address); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &CMelodriftDlg::OnFocusWindowChanged);
}

CMelodriftDlg::~CMelodriftDlg() {
    m_updateLink->Detach();
    m_jobLink->Detach();
    m_boxLink->Detach();
    m_session->RemoveListener(m_pageMain.Presenter());
    m_session->RemoveListener(m_feed);
    m_session->RemoveListener(*this);
}

void CMelodriftDlg::ConnectPages() {
    m_session->AddListener(m_pageMain.Presenter());
    m_session->AddListener(m_feed);
    m_session->AddListener(*this);
    m_session->SetNewJobSource(&m_pageMain.Presenter());
    connect(&m_pageMulti, &MultipleDownPage::openFolderRequested, &m_pageMain,
            &CDownloaderPage::OnOpenSaveFolder);
}

void CMelodriftDlg::showEvent(QShowEvent* event) {
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CMelodriftDlg::OnInitDialog() {
    m_bInitialised = true;
    setWindowIcon(m_hIcon);

    m_ui->promoCaption->setText(QString::fromUtf8(kPromotionCaption));
    const QString promo = QString::fromStdString(GetWebAddress(WebAddress::PromotionLink));
    ShowLink(m_ui->linkPromo, promo, QString::fromUtf8(kPromotionText));
    m_ui->linkPromo->adjustSize();

    // The window and both download pages grow together until every caption on them fits.
    FormStretch stretch = Larger(StretchNeeded(this),
                                 Larger(StretchNeeded(&m_pageMain), StretchNeeded(&m_pageMulti)));
    stretch.x = std::max(stretch.x,
                         static_cast<double>(m_pageMulti.GridWidthNeeded()) / m_pageMulti.width());
    StretchForm(this, stretch);
    for (QWidget* page :
         {static_cast<QWidget*>(&m_pageMain), static_cast<QWidget*>(&m_pageMulti)}) {
        StretchForm(page, stretch);
        page->setMinimumSize(page->size());
    }
    m_pageConverter.setMinimumSize(m_pageMain.size());

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName("sheet");
    m_sheet->addTab(&m_pageMain, tr("Main"));
    m_sheet->addTab(&m_pageMulti, tr("Multiple Downloading"));
    m_sheet->addTab(&m_pageConverter, tr("Converter"));
    m_sheet->setFocusPolicy(Qt::TabFocus);
    // The About box in plain sight beside the tabs, not only on the background's menu.
    auto* about = new QPushButton(tr("About..."), m_sheet);
    about->setObjectName("aboutButton");
    about->setAutoDefault(false);  // Enter in the address box starts a download, not this
    connect(about, &QPushButton::clicked, this, [this] { OnSysCommand(kCommandAbout); });
    m_sheet->setCornerWidget(about, Qt::TopRightCorner);
    // The sheet holds a whole page below its tabs, whatever their height at our font.
    m_sheet->resize(m_sheet->minimumSizeHint());
    m_sheet->move(m_ui->frameSheet->geometry().topLeft() - QPoint(kSheetOffset, kSheetOffset));
    m_sheet->show();
    resize(size().expandedTo(
        QSize(m_sheet->geometry().right() + 1, m_sheet->geometry().bottom() + 1) + kWindowMargin));
    // Each tab in its own colour from the skin's list, on the plain rounded tab shape.
    QTabBar* tabs = m_sheet->tabBar();
    SkinStyle::SetAutoTabColours(tabs, true);
    m_sheet->setTabPosition(QTabWidget::North);
    m_sheet->setTabShape(QTabWidget::Rounded);
    tabs->updateGeometry();
    m_sheet->updateGeometry();
    m_sheet->update();
    connect(m_sheet, &QTabWidget::currentChanged, this, &CMelodriftDlg::OnSheetPageChanged);

    // Every page but the last once, then Main: both download pages exist from the start and the
    // Converter tab (which would open a web page) is left alone.
    for (int index = 0; index <= m_sheet->count() - 2; ++index) ActivatePage(index);
    ActivatePage(kTabMain);

    ApplySkinAtStartup();
    if (g_settings.UpdateCheck.load() != 0)
        StartUpdateCheck(std::make_shared<GuiPrompter>(m_updateLink, GuiPrompter::UpdateBoxes()),
                         false, kSilentCheckDelay);
    if (!m_givenLinks.isEmpty()) TakeDroppedLinks(std::exchange(m_givenLinks, QString()));
}

void CMelodriftDlg::ActivatePage(int index) {
    if (m_sheet->currentIndex() == index)
        OnSheetPageChanged(index);
    else
        m_sheet->setCurrentIndex(index);
}

void CMelodriftDlg::OnSheetPageChanged(int index) {
    switch (index) {
        case kTabMain:
            m_pageMain.OnSetActive();
            break;
        case kTabMulti:
            m_pageMulti.OnSetActive();
            break;
        case kTabConverter:
            m_pageConverter.OnSetActive(m_sheet);
            break;
        default:
            break;
    }
}

void CMelodriftDlg::OnConcluded(const DownloadJobOutcome& outcome) {
    // The user who is looking at the window sees the row and the status line; the one who
    // is elsewhere hears of it from the desktop. Jobs stopped by closing the window say nothing.
    if (isActiveWindow() || m_session->IsClosing()) return;
    m_notifier->Show(DesktopNotifier::MessageFor(outcome));
}

void CMelodriftDlg::OnSysCommand(int command) {
    if ((command & 0xFFF0) == kCommandAbout) {
        CAboutDlg about;
        about.exec();
    }
}

void CMelodriftDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Stands in for the system menu, which this platform does not let a program extend.
    QMenu menu(this);
    menu.setObjectName("systemMenu");
    menu.addAction(tr("Mi&nimize"), this, &QWidget::showMinimized);
    menu.addAction(tr("&Close"), this, &QWidget::close);
    menu.addSeparator();
    QAction* updateCheck = menu.addAction(tr("Check for &updates at start"));
    updateCheck->setObjectName("updateCheckAction");
    updateCheck->setCheckable(true);
    updateCheck->setChecked(g_settings.UpdateCheck.load() != 0);
    connect(updateCheck, &QAction::toggled, this,
            [](bool checked) { g_settings.UpdateCheck = checked ? 1 : 0; });
    menu.addSeparator();
    menu.addAction(QString::fromUtf8(kAboutMenuText), this,
                   [this] { OnSysCommand(kCommandAbout); });
    menu.exec(event->globalPos());
}

namespace {

void AcceptLinkDrag(QDragMoveEvent* event) {
    if (!DroppedLinksText(event->mimeData()).isEmpty() &&
        LinkDropAction(*event) != Qt::IgnoreAction) {
        event->setDropAction(LinkDropAction(*event));
        event->accept();
    }
}

}  // namespace

void CMelodriftDlg::dragEnterEvent(QDragEnterEvent* event) {
    AcceptLinkDrag(event);
}

void CMelodriftDlg::dragMoveEvent(QDragMoveEvent* event) {
    AcceptLinkDrag(event);
}

void CMelodriftDlg::dropEvent(QDropEvent* event) {
    const QString text = DroppedLinksText(event->mimeData());
    const Qt::DropAction action = LinkDropAction(*event);
    if (text.isEmpty() || action == Qt::IgnoreAction || !m_sheet) return;
    event->setDropAction(action);
    event->accept();
    TakeDroppedLinks(text);
}

void CMelodriftDlg::TakeDroppedLinks(const QString& text) {
    // On the grid's page every link is a download; elsewhere a single one is put into the
    // address box, where the user sees it before starting it.
    const bool onGrid = m_sheet->currentIndex() == kTabMulti;
    if (m_pageMain.TakeLinks(text, !onGrid)) m_sheet->setCurrentIndex(kTabMain);
}

void CMelodriftDlg::GiveLinks(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    if (m_sheet) {
        TakeDroppedLinks(text);
        return;
    }
    if (!m_givenLinks.isEmpty()) m_givenLinks += QLatin1Char('\n');
    m_givenLinks += text;
}

void CMelodriftDlg::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void CMelodriftDlg::OnHelp() {
    ShellOpen(ShellVerb::Open, QString::fromStdString(GetWebAddress(WebAddress::HelpPage)));
}

void CMelodriftDlg::OnBannerClicked() {
    ShellOpen(ShellVerb::Open, QString::fromStdString(GetWebAddress(WebAddress::HomePage)));
}

void CMelodriftDlg::OnUpdate() {
    StartUpdateCheck(std::make_shared<GuiPrompter>(m_updateLink, GuiPrompter::UpdateBoxes()), true);
}

void CMelodriftDlg::OnSkin() {
    ThemeDialog theme;
    theme.exec();
}

bool CMelodriftDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->banner && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnBannerClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CMelodriftDlg::OnFocusWindowChanged(QWindow* focused) {
    // Focus that comes from another of the program's windows (a box just closed) had a window
    // before; focus that comes from another program had none.
    const bool fromOwnWindow = !m_lastFocusWindow.isNull();
    m_lastFocusWindow = focused;
    if (focused && focused == windowHandle())
        OnActivate(fromOwnWindow ? MainPagePresenter::Activation::FromOwnWindow
                                 : MainPagePresenter::Activation::FromElsewhere);
}

void CMelodriftDlg::OnActivate(MainPagePresenter::Activation activation) {
    // The presenter decides whether the clipboard's text is a link worth offering; a clipboard
    // without text (empty, or only a picture) offers nothing.
    if (!m_pageMain.IsInitialised()) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return;
    m_pageMain.Presenter().OfferClipboard(data->text().toStdString(), activation);
}

bool CMelodriftDlg::OnCloseRequest(bool ask) {
    // The user is asked before anything stops: a No leaves every job as it was.
    WindowClose close(*m_session, m_rows);
    if (const std::string question = ask ? close.Question() : std::string(); !question.empty()) {
        QMessageBox box(QMessageBox::Question,
                        QString::fromUtf8(kPromptCaption.data(), kPromptCaption.size()),
                        QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName("closeQuestion");
        if (box.exec() != QMessageBox::Yes) return false;
    }
    // From here the jobs' outcomes go only to their rows and the status line.
    m_pageMain.SetClosing(true);
    if (const std::string problem = close.Finish(m_listFile); !problem.empty())
        std::cerr << "Melodrift: " << problem << '\n';
    return true;
}

void CMelodriftDlg::RestoreList() {
    m_listFile = JobListLocation();
    LoadedJobs loaded = LoadJobList(m_listFile);
    RestoreJobs(loaded.jobs, m_rows, *m_session);
    if (loaded.problem.empty()) return;
    std::cerr << "Melodrift: " << loaded.problem << '\n';
    // Told once the window is up, over it.
    QTimer::singleShot(0, this, [this, text = QString::fromStdString(loaded.problem)] {
        QMessageBox box(QMessageBox::Warning,
                        QString::fromUtf8(kPromptCaption.data(), kPromptCaption.size()),
                        text.left(1).toUpper() + text.mid(1), QMessageBox::Ok, this);
        box.setObjectName("listMessage");
        box.exec();
    });
}

void CMelodriftDlg::reject() {
    if (m_closingForGood || !OnCloseRequest()) return;
    QDialog::reject();
}

void CMelodriftDlg::CloseForGood() {
    if (m_closingForGood) return;
    m_closingForGood = true;
    OnCloseRequest(false);
    QDialog::reject();
}
