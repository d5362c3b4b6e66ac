#pragma once

#include <QDialog>
#include <QIcon>

#include <memory>

#include "jobs/downloader_page.h"
#include "presenters/grid_model.h"
#include "ui/converter_dlg.h"
#include "ui/grid_job_control.h"
#include "ui/multiple_down_page.h"

class DesktopNotifier;
class QTabWidget;
class WindowThreadLink;
namespace Ui {
class CMelodriftDlg;
}

// The program's one top-level window: banner, "Skin" and "Update", the promotion line and the
// sheet with the tabs Main, Multiple Downloading and Converter.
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
    CDownloaderPage& MainPage() { return m_pageMain; }
    MultipleDownPage& MultiPage() { return m_pageMulti; }
    CConverterDlg& ConverterPage() { return m_pageConverter; }
    Ui::CMelodriftDlg& Form() { return *m_ui; }
    DesktopNotifier& Notifier() { return *m_notifier; }

public slots:
    // Closing goes through the Main page's close request; No keeps the window open.
    void reject() override;
    // Closes for good without asking, when the system asks the program to end: the jobs stop
    // and keep what they have, as after a close answered with Yes.
    void CloseForGood();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Links dropped anywhere on the window (the save-folder box keeps its own drops).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnInitDialog();
    // The pages meet only here: the Main page's job signals feed the rows, and the rows'
    // requests go back to the Main page.
    void ConnectPages();
    void OnActivate();
    void OnSheetPageChanged(int index);
    void ActivatePage(int index);
    void OnJobConcluded(const DownloadJobOutcome& outcome);

    QIcon m_hIcon;
    std::unique_ptr<Ui::CMelodriftDlg> m_ui;
    QTabWidget* m_sheet = nullptr;
    CDownloaderPage m_pageMain;
    CConverterDlg m_pageConverter;
    // The download rows: the grid model, whose actions the Main page carries out, under its view.
    GridJobControl m_gridControl{m_pageMain};
    GridModel m_rows{m_gridControl};
    MultipleDownPage m_pageMulti{m_rows, CurrentTransfer};
    std::shared_ptr<WindowThreadLink> m_updateLink;  // update checks reach the window through it
    DesktopNotifier* m_notifier = nullptr;
    bool m_closingForGood = false;
    bool m_bInitialised = false;
};
