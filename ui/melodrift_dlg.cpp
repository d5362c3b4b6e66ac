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
#include <QScreen>
#include <QScrollArea>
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
#include "ui/form_anchors.h"
#include "ui/form_fit.h"
#include "ui/gui_prompter.h"
#include "ui/job_end_boxes.h"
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
// The frame that a window manager is assumed to add around the window until it is known.
constexpr QSize kAssumedFrame(8, 32);

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/melodrift/melodrift-%1.png").arg(size), QSize(size, size));
    return icon;
}

// A download page in a frameless scroll area that lets it fill the sheet: where the window is
// smaller than the page, as on a screen too small for it, the page scrolls instead of being cut.
QWidget* InScrollArea(QWidget* page) {
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);  // the page's controls are the tab stops, not the area
    area->setWidget(page);
    // The page's own colours show, not the scroll area's.
    area->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    return area;
}

// The sheet's size when each page is shown whole at the given size.
QSize SheetSizeFor(QTabWidget* sheet, QSize page) {
    std::vector<std::pair<QWidget*, QSize>> held;
    for (int index = 0; index < sheet->count(); ++index) {
        QWidget* holder = sheet->widget(index);
        held.emplace_back(holder, holder->minimumSize());
        holder->setMinimumSize(page);
    }
    const QSize size = sheet->minimumSizeHint();
    for (const auto& [holder, minimum] : held) holder->setMinimumSize(minimum);
    return size;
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
    m_endBoxes = std::make_unique<JobEndBoxes>(&m_pageMain, *m_notifier);
    m_ends = std::make_unique<JobEndPresenter>(*m_endBoxes);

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
    m_session->RemoveListener(*m_ends);
}

void CMelodriftDlg::ConnectPages() {
    m_session->AddListener(m_pageMain.Presenter());
    m_session->AddListener(m_feed);
    // After the row and the status line, which show the end first.
    m_session->AddListener(*m_ends);
    m_session->SetNewJobSource(&m_pageMain.Presenter());
    connect(&m_pageMulti, &MultipleDownPage::openFolderRequested, &m_pageMain,
            &CDownloaderPage::OnOpenSaveFolder);
}

void CMelodriftDlg::showEvent(QShowEvent* event) {
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
    // Once the window is on the screen its frame is known, and it is fitted again with it.
    if (windowHandle() && !m_fittedWithFrame) windowHandle()->installEventFilter(this);
}

void CMelodriftDlg::OnInitDialog() {
    m_bInitialised = true;
    setWindowIcon(m_hIcon);

    m_ui->promoCaption->setText(QString::fromUtf8(kPromotionCaption));
    const QString promo = QString::fromStdString(GetWebAddress(WebAddress::PromotionLink));
    ShowLink(m_ui->linkPromo, promo, QString::fromUtf8(kPromotionText));
    m_ui->linkPromo->adjustSize();

    // The window and both download pages grow together until every caption on them fits: that
    // is the size they are laid out at, and the Main page's controls follow its edges from there.
    const FormStretch stretch = Larger(
        StretchNeeded(this), Larger(StretchNeeded(&m_pageMain), StretchNeeded(&m_pageMulti)));
    StretchForm(this, stretch);
    StretchForm(&m_pageMain, stretch);
    StretchForm(&m_pageMulti, stretch);
    const QSize pageSize = m_pageMain.size();
    m_pageMain.setMinimumSize(pageSize);
    FormAnchors::Follow(&m_pageMain);
    // The placeholder only marks where the sheet goes.
    m_ui->frameSheet->hide();

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName("sheet");
    m_sheet->addTab(InScrollArea(&m_pageMain), tr("Main"));
    m_sheet->addTab(InScrollArea(&m_pageMulti), tr("Multiple Downloading"));
    m_sheet->addTab(&m_pageConverter, tr("Converter"));
    m_sheet->setFocusPolicy(Qt::TabFocus);
    m_sheet->setAccessibleName(tr("Pages"));
    // The About box in plain sight beside the tabs, not only on the background's menu.
    auto* about = new QPushButton(tr("&About..."), m_sheet);
    about->setObjectName("aboutButton");
    about->setAutoDefault(false);  // Enter in the address box starts a download, not this
    connect(about, &QPushButton::clicked, this, [this] { OnSysCommand(kCommandAbout); });
    m_sheet->setCornerWidget(about, Qt::TopRightCorner);
    // The sheet holds a whole page below its tabs, whatever their height at our font.
    m_sheet->resize(SheetSizeFor(m_sheet, pageSize));
    m_sheet->move(m_ui->frameSheet->geometry().topLeft() - QPoint(kSheetOffset, kSheetOffset));
    m_sheet->show();
    resize(size().expandedTo(
        QSize(m_sheet->geometry().right() + 1, m_sheet->geometry().bottom() + 1) + kWindowMargin));
    FormAnchors::Follow(this);
    setMinimumSize(size());
    // Wide enough for every column of the grid when the screen has the room; the screen decides.
    resize(std::max(width(), width() - m_pageMulti.width() + m_pageMulti.GridWidthNeeded()),
           height());
    FitTheScreen();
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

void CMelodriftDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The sheet fills the window below the promotion line.
    if (m_sheet)
        m_sheet->setGeometry(QRect(m_sheet->pos(), QPoint(width() - 1 - kWindowMargin.width(),
                                                          height() - 1 - kWindowMargin.height())));
}

void CMelodriftDlg::FitTheScreen() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // The frame the window manager puts around the window: known once the window is on the
    // screen; before that, a title bar and edges of the usual size are assumed.
    const QSize frame = m_fittedWithFrame ? frameGeometry().size() - size() : kAssumedFrame;
    const QSize most = (room.size() - frame).expandedTo(QSize(1, 1));
    setMinimumSize(minimumSize().boundedTo(most));
    resize(size().boundedTo(most));
    if (!m_fittedWithFrame) return;  // the window opens where the dialog places it, in the room
    QRect placed(frameGeometry().topLeft(), size() + frame);
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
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
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_fittedWithFrame &&
        windowHandle()->isExposed()) {
        m_fittedWithFrame = true;
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this, &CMelodriftDlg::FitTheScreen);
    }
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
    m_ends->SetClosing(true);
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
