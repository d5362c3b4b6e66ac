#include "presenters/main_page_presenter.h"

#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/link_list.h"
#include "jobs/quality_lists.h"

namespace {

JobSession::Request RequestOf(PageJobs::NewJob job) {
    JobSession::Request request;
    request.url = std::move(job.url);
    request.quality = job.quality;
    request.kind = job.kind;
    request.saveFolder = std::move(job.saveFolder);
    return request;
}

}  // namespace

bool SessionPageJobs::AtLimit() const {
    return m_session.Queue().Running() >= kMaxJobs || g_nActiveJobs.load() >= kMaxJobs;
}

JobQueue::Placed SessionPageJobs::StartNow(NewJob job) {
    return m_session.StartNow(RequestOf(std::move(job)));
}

JobQueue::Placed SessionPageJobs::Add(NewJob job) {
    return m_session.Add(RequestOf(std::move(job)));
}

JobId SessionPageJobs::Followed() const {
    return CurrentJob();
}

bool SessionPageJobs::Stop(JobId job) {
    return m_session.Stop(job);
}

void MainPagePresenter::Init() {
    m_state.saveFolder = g_settings.GetSavedDir();
    m_state.getVideo = g_settings.DelVideoCheck.load() != 0;
    m_state.stopEnabled = false;
    m_state.barBusy = false;
    m_state.barValue = 0;
    m_state.status = kReady;
    // Only 0 and 1 tick a kind button; any other stored value ticks neither and lists the audio
    // qualities.
    const int type = g_settings.Type.load();
    m_state.kindButton = type == 0 || type == 1 ? type : -1;
    FillQualities(type == 1 ? 1 : 0);
    Changed(kPageAll);
}

void MainPagePresenter::FillQualities(int kind) {
    m_state.kind = kind;
    m_state.getVideoShown = kind != 1;
    if (kind == 1) {
        m_state.qualities = kVideoQualities;
        m_state.quality = kDefaultVideoQuality;
    } else {
        m_state.qualities = kAudioQualities;
        m_state.quality = kDefaultAudioQuality;
    }
}

void MainPagePresenter::SetAddress(const std::string& address) {
    if (address == m_state.address) return;
    m_state.address = address;
    Changed(kPageAddress);
}

void MainPagePresenter::SetSaveFolder(const std::string& folder) {
    if (folder == m_state.saveFolder) return;
    m_state.saveFolder = folder;
    Changed(kPageSaveFolder);
}

void MainPagePresenter::PickQuality(int index) {
    if (index == m_state.quality) return;
    m_state.quality = index;
    Changed(kPageQuality);
}

void MainPagePresenter::ChooseKind(int kind) {
    kind = kind == 1 ? 1 : 0;
    g_settings.Type = kind;
    // The earlier entry is not kept: each kind starts from its own default.
    m_state.kindButton = kind;
    FillQualities(kind);
    unsigned changed = kPageKind | kPageQuality;
    // Until the user names a folder, music goes to the desktop's music folder and video to its
    // videos folder; a folder typed into the box is the user's, whatever the kind.
    if (m_state.saveFolder == g_settings.GetSavedDir() && g_settings.FollowKind(kind)) {
        m_state.saveFolder = g_settings.GetSavedDir();
        changed |= kPageSaveFolder;
    }
    Changed(changed);
}

void MainPagePresenter::SetGetVideo(bool getVideo) {
    g_settings.DelVideoCheck = getVideo ? 1 : 0;
    if (getVideo == m_state.getVideo) return;
    m_state.getVideo = getVideo;
    Changed(kPageGetVideo);
}

void MainPagePresenter::OfferClipboard(const std::string& text, Activation activation) {
    if (activation != Activation::FromElsewhere) return;
    if (!m_state.address.empty() && m_state.address != m_pasted) return;
    const LinkList given = ReadLinks(text);
    if (given.links.size() != 1 || !given.refused.empty()) return;
    m_pasted = given.links.front();
    SetAddress(m_pasted);
}

void MainPagePresenter::StoreSaveFolder() {
    g_settings.SetSavedDir(m_state.saveFolder);
}

void MainPagePresenter::Download() {
    if (m_jobs.AtLimit()) {
        m_view.Tell(PageMessage::LimitReached, kLimitReached);
        return;
    }
    m_startSelection = m_state.quality;
    StoreSaveFolder();
    // The kind and folder as the page shows them now are the job's own.
    const JobQueue::Placed placed = m_jobs.StartNow(
        {m_state.address, m_state.quality, g_settings.Type.load(), m_state.saveFolder});
    if (placed != JobQueue::Placed::Started) return;  // no thread: the page stays as it was
    m_state.stopEnabled = true;
    m_state.barValue = 0;
    m_state.status = kStarting;
    Changed(kPageButtons | kPageBar | kPageStatus);
}

bool MainPagePresenter::TakeLinks(std::string_view text, bool oneFillsTheBox) {
    const LinkList given = ReadLinks(text);
    if (!given.refused.empty())
        m_view.Tell(PageMessage::SkippedLinks, SkippedLinksText(given.refused));
    if (oneFillsTheBox && given.links.size() == 1) {
        SetAddress(given.links.front());
        return true;
    }
    if (given.links.empty()) return false;
    // Stored as a start by the button stores it; each job keeps its own copy, with the kind,
    // so that one that waits runs as it was asked for.
    StoreSaveFolder();
    m_startSelection = m_state.quality;
    for (const std::string& link : given.links)
        m_jobs.Add({link, m_state.quality, g_settings.Type.load(), m_state.saveFolder});
    return false;
}

void MainPagePresenter::StopFollowed() {
    m_jobs.Stop(m_jobs.Followed());
}

std::string MainPagePresenter::SaveFolder() {
    StoreSaveFolder();
    return m_state.saveFolder;
}

void MainPagePresenter::OnStatus(const JobStatus& status) {
    if (status.job != m_jobs.Followed()) return;
    unsigned changed = kPageStatus;
    // A newly followed job starts from an empty bar, whatever the one before had reached.
    if (status.job != m_barJob) {
        m_barJob = status.job;
        m_state.barBusy = false;
        m_state.barValue = 0;
        changed |= kPageBar;
        // A job from the queue is followed as one started by the button: Stop reaches it.
        if (status.kind != JobStatus::Kind::Last && !m_state.stopEnabled) {
            m_state.stopEnabled = true;
            changed |= kPageButtons;
        }
    }
    m_state.status = status.Shown();
    const bool progress = status.kind == JobStatus::Kind::Progress;
    if (progress && status.transfer && status.transfer->size == 0) {
        // No length, no percentage: a busy bar while it lasts, with no figure to come back to.
        changed |= m_state.barBusy ? 0u : kPageBar;
        m_state.barBusy = true;
        m_state.barValue = 0;
    } else {
        if (m_state.barBusy) {
            m_state.barBusy = false;
            changed |= kPageBar;
        }
        if (progress && status.percent >= 0) {
            m_state.barValue = status.percent;
            changed |= kPageBar;
        }
    }
    Changed(changed);
}

void MainPagePresenter::OnQualityChosen(JobId /*job*/, int index) {
    PickQuality(index);
}

void MainPagePresenter::OnEnded(const JobEnded& ended) {
    if (ended.finish.job != m_jobs.Followed()) return;
    m_state.stopEnabled = false;
    m_state.downloadEnabled = true;
    m_state.quality = m_startSelection;
    unsigned changed = kPageButtons | kPageQuality;
    if (!m_closing) {
        m_state.barBusy = false;
        m_state.barValue = 0;
        m_state.status = kReady;
        changed |= kPageBar | kPageStatus;
    }
    Changed(changed);
}
