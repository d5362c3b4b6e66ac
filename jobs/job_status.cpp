#include "jobs/job_status.h"

#include <array>
#include <mutex>
#include <string_view>

#include "jobs/download_job.h"
#include "jobs/transfer_rate.h"
#include "jobs/job_outcomes.h"
#include "net/web_grab.h"

namespace {

// The pool object a message names, or null when the value is not one of the pool's.
CWebGrab* PoolGrabber(std::uintptr_t wParam) {
    for (CWebGrab& grabber : g_webGrabPool) {
        if (reinterpret_cast<std::uintptr_t>(&grabber) == wParam) return &grabber;
    }
    return nullptr;
}

// The stream length is known only while the record in the slot is still the job's own.
int ProgressPercent(int slot, const StatusEntry& entry) {
    const DownloadJob& record = g_jobRecords[slot];
    const std::uint64_t total = record.totalBytes.load();
    if (record.id.load() != entry.owner || total == 0) return -1;
    return DownloadPercentage(entry.bytes, total);
}

// The texts a job and its grabber show on their way; any other text right before a failure is
// the failure's own account of itself.
bool IsOwnText(std::string_view text) {
    for (std::string_view own : {"Analyse the video page, please wait..",
                                 "Analysis completed successfully. Now start downloading..",
                                 "Download completed, Converting audio.. Please wait for a few minutes.",
                                 "Converting...", "Analyse the video page..  Read"}) {
        if (text.starts_with(own)) return true;
    }
    return false;
}

// The last text taken for each slot, for the cause of a failure that follows it.
std::mutex g_causeLock;
std::array<std::string, kMaxJobs> g_lastText;

void NoteCause(JobStatus& status) {
    std::lock_guard<std::mutex> hold(g_causeLock);
    std::string& last = g_lastText[static_cast<std::size_t>(status.slot)];
    if (status.kind == JobStatus::Kind::Text) {
        last = IsOwnText(status.text) ? std::string() : status.text;
    } else if (status.kind == JobStatus::Kind::Last) {
        if (status.percent != 100 && last != status.text) status.cause = std::move(last);
        last.clear();
    } else {
        last.clear();
    }
}

// The recent speed of each slot's download, fed by the progress entries as they are taken.
struct SlotTransfer {
    JobId job = 0;
    std::uint64_t size = 0;
    TransferRate rate;
};
std::mutex g_transferLock;
std::array<SlotTransfer, kMaxJobs> g_transfers;

TransferFigures FiguresAt(const SlotTransfer& transfer, TransferRate::Clock::time_point now) {
    TransferFigures figures;
    figures.size = transfer.size;
    figures.received = transfer.rate.Received();
    figures.bytesPerSecond = transfer.rate.BytesPerSecond(now);
    figures.secondsLeft = SecondsLeft(figures.received, figures.size, figures.bytesPerSecond);
    return figures;
}

TransferFigures NoteProgress(int slot, const StatusEntry& entry) {
    const DownloadJob& record = g_jobRecords[slot];
    const std::uint64_t total = record.totalBytes.load();
    std::lock_guard<std::mutex> hold(g_transferLock);
    SlotTransfer& transfer = g_transfers[static_cast<std::size_t>(slot)];
    if (transfer.job != entry.owner) {
        transfer = SlotTransfer();
        transfer.job = entry.owner;
    }
    if (record.id.load() == entry.owner) transfer.size = total;
    transfer.rate.Add(entry.bytes, entry.at);
    return FiguresAt(transfer, TransferRate::Clock::now());
}

// After its last word a job has nothing under way.
void ForgetTransfer(int slot, JobId job) {
    std::lock_guard<std::mutex> hold(g_transferLock);
    SlotTransfer& transfer = g_transfers[static_cast<std::size_t>(slot)];
    if (transfer.job == job) transfer = SlotTransfer{};
}

}  // namespace

std::optional<TransferFigures> CurrentTransfer(JobId job) {
    std::lock_guard<std::mutex> hold(g_transferLock);
    for (const SlotTransfer& transfer : g_transfers) {
        if (job != 0 && transfer.job == job) return FiguresAt(transfer, TransferRate::Clock::now());
    }
    return std::nullopt;
}

std::optional<JobStatus> TakeJobStatus(std::uintptr_t wParam) {
    CWebGrab* grabber = PoolGrabber(wParam);
    StatusEntry entry;
    if (!grabber || !grabber->PopStatus(entry)) return std::nullopt;

    JobStatus status;
    status.slot = static_cast<int>(grabber - g_webGrabPool.data());
    status.job = entry.owner;
    status.text = std::move(entry.text);
    switch (entry.kind) {
    case StatusEntry::kProgress:
        status.kind = JobStatus::Kind::Progress;
        status.percent = ProgressPercent(status.slot, entry);
        status.transfer = NoteProgress(status.slot, entry);
        break;
    case StatusEntry::kLast:
        status.kind = JobStatus::Kind::Last;
        ForgetTransfer(status.slot, status.job);
        if (entry.bytes == 1) status.percent = 100;
        break;
    default:
        status.kind = JobStatus::Kind::Text;
        break;
    }
    NoteCause(status);
    return status;
}

std::optional<JobFinish> ReadJobFinish(std::uintptr_t wParam, std::intptr_t lParam) {
    if (wParam >= static_cast<std::uintptr_t>(kMaxJobs)) return std::nullopt;
    JobFinish finish;
    finish.slot = static_cast<int>(wParam);
    finish.job = static_cast<JobId>(lParam);
    if (std::optional<DownloadJobOutcome> outcome = TakeJobOutcome(finish.job)) {
        finish.completed = outcome->completed;
        finish.files = std::move(outcome->files);
    }
    return finish;
}
