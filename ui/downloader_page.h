#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "presenters/job_session.h"

class QButtonGroup;
namespace Ui {
class CDownloaderPage;
}

// The "Main" tab: starts download-and-convert jobs through the window's job session and follows
// the one started last; it hears of jobs as one of the session's listeners.
class CDownloaderPage final : public QWidget, public SessionListener, public NewJobSource {
    Q_OBJECT

public:
    explicit CDownloaderPage(JobSession& session, QWidget* parent = nullptr);
    ~CDownloaderPage() override;

    // The host the session's jobs report to.
    JobHost* Host() const { return m_session.Host(); }

    // Sheet activation: makes the page's content on the first call, then records the tab.
    void OnSetActive();
    bool IsInitialised() const { return m_bInitialised; }

    void OnDownloadAndConvert();
    // Links handed over as text (dropped or given in "Add links"): each http or https link
    // starts a job with the page's kind, quality and folder, or waits past the running limit;
    // the rest are named in one message. With oneFillsTheBox a single link goes to the address
    // box instead; true when it did.
    bool TakeLinks(const QString& text, bool oneFillsTheBox);
    void OnStopJob();
    void OnOpenSaveFolder();
    void OnTypeMusic();
    void OnTypeVideo();
    void OnGetVideoAsWell();

    void SetQualitySelection(int index);
    // The status line: the whole text, or as much as fits with the whole text as tooltip.
    void SetStatusText(const QString& text);

    Ui::CDownloaderPage& Form() { return *m_ui; }
    std::int32_t m_nStartSelection = 0;

    // While the window closes the jobs' last words stay on the status line, and their boxes
    // stay shut.
    void SetClosing(bool closing);
    bool IsClosing() const { return m_bClosing; }

    // SessionListener
    void OnStatus(const JobStatus& status) override;
    void OnQualityChosen(JobId job, int index) override;
    void OnEnded(const JobEnded& ended) override;

    // NewJobSource: "Download again" saves into the folder the page names now.
    std::string SaveFolder() override;
    void TakeLinks(const std::string& text) override { TakeLinks(QString::fromStdString(text), false); }

signals:
    // "Help" has no handler here: the main window opens the help page.
    void HelpRequested();

private:
    void OnInitDialog();
    void FillVideoQualities();
    void FillAudioQualities();
    void StartLinks(const std::vector<std::string>& links);
    void ShowSkippedLinks(const std::vector<std::string>& refused);

    JobSession& m_session;
    std::unique_ptr<Ui::CDownloaderPage> m_ui;
    QButtonGroup* m_radioType = nullptr;
    bool m_bInitialised = false;
    JobId m_barJob = 0;  // the job whose figure the bar shows
    bool m_bClosing = false;
};
