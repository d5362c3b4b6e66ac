#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "presenters/job_session.h"
#include "presenters/main_page_presenter.h"

class QButtonGroup;
namespace Ui {
class CDownloaderPage;
}

// The "Main" tab: a view of the Main page presenter, which holds what the page shows and
// decides what a click does; the page draws it and hands it the user's edits and clicks.
class CDownloaderPage final : public QWidget, public MainPageView {
    Q_OBJECT

public:
    explicit CDownloaderPage(JobSession& session, QWidget* parent = nullptr);
    ~CDownloaderPage() override;

    // The host the session's jobs report to.
    JobHost* Host() const { return m_session.Host(); }
    MainPagePresenter& Presenter() { return m_presenter; }

    // Sheet activation: makes the page's content on the first call, then records the tab.
    void OnSetActive();
    bool IsInitialised() const { return m_bInitialised; }

    void OnDownloadAndConvert() { m_presenter.Download(); }
    // See MainPagePresenter::TakeLinks.
    bool TakeLinks(const QString& text, bool oneFillsTheBox) {
        return m_presenter.TakeLinks(text.toStdString(), oneFillsTheBox);
    }
    void OnStopJob() { m_presenter.StopFollowed(); }
    void OnOpenSaveFolder();
    void OnTypeMusic() { m_presenter.ChooseKind(0); }
    void OnTypeVideo() { m_presenter.ChooseKind(1); }

    // The status line: the whole text, or as much as fits with the whole text as tooltip.
    void SetStatusText(const QString& text);

    Ui::CDownloaderPage& Form() { return *m_ui; }

    // While the window closes the jobs' last words stay on the status line, and their boxes
    // stay shut.
    void SetClosing(bool closing);
    bool IsClosing() const { return m_presenter.IsClosing(); }

    // MainPageView
    void Show(const MainPageState& state, unsigned changed) override;
    void Tell(PageMessage message, std::string_view text) override;

signals:
    // "Help" has no handler here: the main window opens the help page.
    void HelpRequested();

private:
    void OnInitDialog();
    // Hands a widget's change to the presenter, unless the page is drawing it.
    template <class Edit>
    void Forward(Edit edit);

    JobSession& m_session;
    SessionPageJobs m_jobs;
    MainPagePresenter m_presenter;
    std::unique_ptr<Ui::CDownloaderPage> m_ui;
    QButtonGroup* m_radioType = nullptr;
    bool m_bInitialised = false;
    bool m_drawing = false;
};
