#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QWindow>
#include <memory>

#include "presenters/grid_feed.h"
#include "presenters/grid_model.h"
#include "presenters/job_end_report.h"
#include "presenters/job_session.h"
#include "ui/converter_dlg.h"
#include "ui/downloader_page.h"
#include "ui/multiple_down_page.h"

class DesktopNotifier;
class JobEndBoxes;
class QTabWidget;
class WindowThreadLink;
namespace Ui {
class CMelodriftDlg;
}

// The program's one top-level window: banner, "Skin" and "Update", the promotion line and the
// sheet with the tabs Main, Multiple Downloading and Converter. It owns the job session that
// both download pages follow.
class CMelodriftDlg final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCommandAbout = 0x10;

    explicit CMelodriftDlg(QWidget* parent = nullptr);
    ~CMelodriftDlg() override;

    // Runs the window's system command (kCommandAbout shows the about box).
    void OnSysCommand(int command);
    void OnHelp();
    void OnUpdate();
    void OnBannerClicked();
    void OnSkin();

    bool IsInitialised() const { return m_bInitialised; }
    QTabWidget* Sheet() const { return m_sheet; }
    JobSession& Session() { return *m_session; }
    CDownloaderPage& MainPage() { return m_pageMain; }
    MultipleDownPage& MultiPage() { return m_pageMulti; }
    CConverterDlg& ConverterPage() { return m_pageConverter; }
    Ui::CMelodriftDlg& Form() { return *m_ui; }
    DesktopNotifier& Notifier() { return *m_notifier; }

    // The close request: while jobs run or wait the user is asked first (unless ask is false:
    // nobody is there to answer); then every job stops, the close takes as long as they take,
    // and the list is kept for the next start (once RestoreList named its file). True when
    // closing may go on.
    bool OnCloseRequest(bool ask = true);
    // The list of the last run back in the grid, and kept again at the close. The program's
    // start calls it; a window without it keeps no list.
    void RestoreList();
    // Links given from outside (the command line, a later start of the program), taken as
    // links dropped onto the window are; those given before the window is up wait for it.
    void GiveLinks(const QString& text);
    // Before the user's eyes again: a later start of the program wants the window seen.
    void BringToFront();

public slots:
    // Closing goes through the close request; No keeps the window open.
    void reject() override;
    // Closes for good without asking, when the system asks the program to end: the jobs stop
    // and keep what they have, as after a close answered with Yes.
    void CloseForGood();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Links dropped anywhere on the window (the save-folder box keeps its own drops).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnInitDialog();
    // The pages meet only here: the session's jobs feed the rows, and the rows' requests go
    // to the session and the Main page.
    void ConnectPages();
    void OnFocusWindowChanged(QWindow* focused);
    void OnActivate(MainPagePresenter::Activation activation);
    void OnSheetPageChanged(int index);
    void ActivatePage(int index);
    void TakeDroppedLinks(const QString& text);
    // Makes the window no larger than the screen it is on, frame included, and moves it onto
    // that screen once it is shown.
    void FitTheScreen();

    QIcon m_hIcon;
    std::unique_ptr<Ui::CMelodriftDlg> m_ui;
    // The session reaches the window's thread through the first link; the jobs' boxes open over
    // the Main page through the second.
    std::shared_ptr<WindowThreadLink> m_jobLink;
    std::shared_ptr<WindowThreadLink> m_boxLink;
    std::unique_ptr<JobSession> m_session;
    QTabWidget* m_sheet = nullptr;
    CDownloaderPage m_pageMain;
    CConverterDlg m_pageConverter;
    // The download rows: the grid model, whose actions the session carries out, under its view.
    GridModel m_rows{*m_session};
    GridFeed m_feed{m_rows};  // the session's jobs feed the rows
    MultipleDownPage m_pageMulti{m_rows, [this](JobId job) { return m_session->Transfer(job); }};
    std::shared_ptr<WindowThreadLink> m_updateLink;  // update checks reach the window through it
    DesktopNotifier* m_notifier = nullptr;
    // A job's end: its box, or the desktop's word of it.
    std::unique_ptr<JobEndBoxes> m_endBoxes;
    std::unique_ptr<JobEndPresenter> m_ends;
    QPointer<QWindow> m_lastFocusWindow;  // the program's window that had focus last, if any
    std::string m_listFile;               // where the list is kept; empty: nowhere
    QString m_givenLinks;                 // links given before the window was up
    bool m_closingForGood = false;
    bool m_fittedWithFrame = false;
    bool m_bInitialised = false;
};
