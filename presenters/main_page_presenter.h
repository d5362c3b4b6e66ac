#pragma once

#include <span>
#include <string>
#include <string_view>

#include "jobs/job_queue.h"
#include "jobs/job_status.h"
#include "presenters/job_session.h"

// The "Main" page of a window without its toolkit: what it shows of the job it follows, its
// quality lists and kind, which links it takes, and when it refuses to start a job. A window
// renders the state and forwards the user's edits and clicks; every call is made on the
// window's own thread.

// What the page shows. The view draws it; only the presenter changes it.
struct MainPageState {
    // What the user types and picks, as the page shows it.
    std::string address;
    std::string saveFolder;
    int kindButton = 0;  // the ticked kind button: 0 "MP3/Music", 1 "Video", -1 neither
    int kind = 0;        // the list shown: 0 the audio qualities, 1 the video ones
    std::span<const std::string_view> qualities;
    int quality = -1;           // the selected entry, -1 none
    bool getVideoShown = true;  // "Get video as well" is shown and usable (audio only)
    bool getVideo = false;      // and ticked

    // The job the page follows: the one that claimed a slot last.
    std::string status = "Ready.";
    bool barBusy = false;  // a stream of unknown length: a busy bar; otherwise 0 to 100
    int barValue = 0;
    bool stopEnabled = false;
    bool downloadEnabled = true;
};

// The parts of the page a change touched, so that a view redraws only those.
enum MainPagePart : unsigned {
    kPageAddress = 1u << 0,
    kPageSaveFolder = 1u << 1,
    kPageKind = 1u << 2,  // the kind buttons, the quality list and "Get video as well" shown or not
    kPageQuality = 1u << 3,
    kPageGetVideo = 1u << 4,
    kPageStatus = 1u << 5,
    kPageBar = 1u << 6,
    kPageButtons = 1u << 7,
    kPageAll = (1u << 8) - 1,
};

// The boxes the page itself shows (the jobs' own go through their prompts).
enum class PageMessage {
    LimitReached,  // modal, OK, no icon
    SkippedLinks,  // information; must not hold up the caller (a drop returns first)
};

struct MainPageView {
    // Redraw the parts named in changed (MainPagePart bits) from state.
    virtual void Show(const MainPageState& state, unsigned changed) = 0;
    virtual void Tell(PageMessage message, std::string_view text) = 0;

protected:
    ~MainPageView() = default;
};

// What the page needs of the jobs: the session a window runs them through.
struct PageJobs {
    struct NewJob {
        std::string url;
        int quality = 0;
        int kind = 0;
        std::string saveFolder;

        bool operator==(const NewJob&) const = default;
    };
    // True when no further job may start now.
    virtual bool AtLimit() const = 0;
    // Starts the job at once or not at all.
    virtual JobQueue::Placed StartNow(NewJob job) = 0;
    // A link: starts, or waits past the running limit; it has its row at once.
    virtual JobQueue::Placed Add(NewJob job) = 0;
    // The job that claimed a slot last: the one the page follows.
    virtual JobId Followed() const = 0;
    virtual bool Stop(JobId job) = 0;

protected:
    ~PageJobs() = default;
};

// PageJobs on a window's job session.
class SessionPageJobs final : public PageJobs {
public:
    explicit SessionPageJobs(JobSession& session) : m_session(session) {}

    bool AtLimit() const override;
    JobQueue::Placed StartNow(NewJob job) override;
    JobQueue::Placed Add(NewJob job) override;
    JobId Followed() const override;
    bool Stop(JobId job) override;

private:
    JobSession& m_session;
};

// Listens to the session for the followed job, and is where the session's jobs started
// elsewhere ("Download again", links given to the grid) take their folder and their links.
class MainPagePresenter final : public SessionListener, public NewJobSource {
public:
    MainPagePresenter(MainPageView& view, PageJobs& jobs) : m_view(view), m_jobs(jobs) {}
    MainPagePresenter(const MainPagePresenter&) = delete;
    MainPagePresenter& operator=(const MainPagePresenter&) = delete;

    const MainPageState& State() const { return m_state; }

    // The page as the settings leave it: the kind, its list and default entry, "Get video as
    // well", the save folder; "Ready.".
    void Init();

    // The user's edits. The settings keep the kind and "Get video as well" at once.
    void SetAddress(const std::string& address);
    void SetSaveFolder(const std::string& folder);
    void PickQuality(int index);
    // Refills the list with its default entry; a save folder that is still the default of the
    // other kind becomes the default of this one.
    void ChooseKind(int kind);
    void SetGetVideo(bool getVideo);
    // The clipboard's text when the window is activated. Only a single http or https link is
    // taken, only on activation from another program (the program's own boxes closing give
    // nothing), and only into a box that is empty or still holds what was pasted last: what the
    // user typed is never overwritten.
    enum class Activation { FromElsewhere, FromOwnWindow };
    void OfferClipboard(const std::string& text, Activation activation);

    // "Download and Convert!": one job with the page's address, quality, kind and folder, or
    // the limit's message when no job may start.
    void Download();
    // Links handed over as text (dropped, or given in "Add links"): each http or https link
    // becomes a job with the page's quality, kind and folder, or waits past the limit; the rest
    // are named in one message. With oneFillsTheBox a single link becomes the address instead;
    // true when it did.
    bool TakeLinks(std::string_view text, bool oneFillsTheBox);
    // "Stop": the followed job.
    void StopFollowed();

    // NewJobSource: a job started elsewhere ("Download again") saves to the page's folder, as
    // it stands now; links given elsewhere are taken as dropped on the grid.
    std::string SaveFolder() override;
    void TakeLinks(const std::string& text) override { TakeLinks(text, false); }

    // SessionListener
    void OnStatus(const JobStatus& status) override;
    void OnQualityChosen(JobId job, int index) override;  // the format choice moved the entry
    void OnEnded(const JobEnded& ended) override;

    // While the window closes, the followed job's last word stays on the status line.
    void SetClosing(bool closing) { m_closing = closing; }
    bool IsClosing() const { return m_closing; }

    static constexpr std::string_view kReady = "Ready.";
    static constexpr std::string_view kStarting = "Starting Analysis. Please wait..";
    static constexpr std::string_view kLimitReached = "Reach the Max avaliable threads.";

private:
    void FillQualities(int kind);
    void StoreSaveFolder();
    void Changed(unsigned parts) { m_view.Show(m_state, parts); }

    MainPageView& m_view;
    PageJobs& m_jobs;
    MainPageState m_state;
    int m_startSelection = 0;  // the entry at the latest start, put back when the job ends
    JobId m_barJob = 0;        // the job whose figure the bar shows
    std::string m_pasted;      // the address the clipboard gave last
    bool m_closing = false;
};
