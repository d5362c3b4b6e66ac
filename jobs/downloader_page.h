#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "jobs/job_queue.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"

class PageLink;
class QButtonGroup;
namespace Ui {
class CDownloaderPage;
}

// The "Main" tab: starts download-and-convert jobs and follows the one started last. Jobs reach
// it through Host(), which stays valid for the whole run and does nothing once the page is gone.
// What it learns of every job it passes on as signals; it knows no other page.
class CDownloaderPage final : public QWidget {
    Q_OBJECT

public:
    explicit CDownloaderPage(QWidget* parent = nullptr);
    ~CDownloaderPage() override;

    // The page as download jobs see it; hand this to every job the page starts.
    JobHost* Host() const;

    // Sheet activation: makes the page's content on the first call, then records the tab.
    void OnSetActive();
    bool IsInitialised() const { return m_bInitialised; }

    void OnDownloadAndConvert();
    // Links handed over as text (dropped or given in "Add links"): each http or https link
    // starts a job with the page's kind, quality and folder, or waits past the running limit;
    // the rest are named in one message. With oneFillsTheBox a single link goes to the address
    // box instead; true when it did.
    bool TakeLinks(const QString& text, bool oneFillsTheBox);
    // Every job the page starts goes through this queue.
    JobQueue& Queue() { return m_queue; }
    // "Download again": a new job with a row's own address, quality and kind (-1: the setting)
    // into the folder the page names now; past the running limit it waits like a link.
    void StartJob(const QString& url, int format, int kind);
    void OnStopJob();
    void OnOpenSaveFolder();
    void OnTypeMusic();
    void OnTypeVideo();
    void OnGetVideoAsWell();
    void OnJobStatus(std::uintptr_t wParam);
    void OnJobFinished(std::uintptr_t wParam, std::intptr_t lParam);
    // A job on the given slot asks for its row; the row exists once the signal returns.
    void OnJobRowWanted(const QString& title, int slot);
    // The main window's close request; true when closing may go on. Without asking (nobody is
    // there to answer) it always may.
    bool OnCloseRequest(bool ask = true);

    void SetQualitySelection(int index);
    // The status line: the whole text, or as much as fits with the whole text as tooltip.
    void SetStatusText(const QString& text);

    Ui::CDownloaderPage& Form() { return *m_ui; }
    std::int32_t m_nStartSelection = 0;

    // True from the close request on, until the user decides to stay.
    bool IsClosing() const { return m_bClosing; }

signals:
    // "Help" has no handler here: the main window opens the help page.
    void HelpRequested();
    // Every job, not only the one the page follows. Emitted on the window thread; receivers
    // connected directly have done their part when the emit returns.
    void jobRowWanted(JobId job, const QString& title);
    void jobStatus(const JobStatus& status);
    void jobEnded(const JobFinish& finish);
    // A job started for a link, or waiting past the running limit until a running one ends.
    void linkJobAdded(JobId job, const QString& link, int kind, int quality, bool waiting);
    // A waiting job taken out of the queue without running (the window closes).
    void waitingJobDropped(JobId job);
    // A job started here ended so (told before its last word and its box).
    void jobConcluded(const DownloadJobOutcome& outcome);

protected:
    void customEvent(QEvent* event) override;

private:
    void OnInitDialog();
    void FillVideoQualities();
    void FillAudioQualities();
    void StartLinks(const std::vector<std::string>& links);
    // One job into the queue, with its row; kind -1 leaves the kind to the setting.
    void Enqueue(const std::string& url, int format, int kind, const std::string& folder);
    void ShowSkippedLinks(const std::vector<std::string>& refused);

    std::unique_ptr<Ui::CDownloaderPage> m_ui;
    QButtonGroup* m_radioType = nullptr;
    PageLink* m_link = nullptr;  // deliberately never freed: detached jobs may still hold it
    bool m_bInitialised = false;
    JobQueue m_queue;
    JobId m_barJob = 0;  // the job whose figure the bar shows
    // While the window closes the jobs' boxes stay shut (GuiPrompter answers them quietly).
    void SetClosing(bool closing);
    bool m_bClosing = false;
};
