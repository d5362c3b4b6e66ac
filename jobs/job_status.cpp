/*
 * Turns a job's two window messages into values. A status message's wParam is matched against the
 * addresses of the pool objects, and that object's oldest queued entry is popped and sorted into
 * text, progress or last word. A finish message carries the slot in wParam and the job in lParam.
 * Progress takes the stream length from the slot's record only while that record still belongs to
 * the entry's job.
 */
#include "jobs/job_status.h"

#include "jobs/download_job.h"

namespace {

// The pool object a message names, or null when the value is not one of the pool's.
CWebGrab* PoolGrabber(std::uintptr_t wParam) {
    for (CWebGrab& grabber : g_webGrabPool) {
        // Matching by address rather than by index means any other value gives null, never a
        // pointer outside the pool.
        if (reinterpret_cast<std::uintptr_t>(&grabber) == wParam) return &grabber;
    }
    return nullptr;
}

// The stream length is known only while the record in the slot is still the job's own.
std::uint64_t StreamLength(int slot, JobId job) {
    const DownloadJob& record = g_jobRecords[slot];
    const std::uint64_t total = record.totalBytes.load();
    // A slot already taken by a later job gives 0, which the caller reads as an unknown length.
    return record.id.load() == job ? total : 0;
}

}  // namespace

std::optional<JobStatus> TakeJobStatus(std::uintptr_t wParam) {
    CWebGrab* grabber = PoolGrabber(wParam);
    StatusEntry entry;
    if (!grabber || !grabber->PopStatus(entry)) return std::nullopt;

    JobStatus status;
    // The pointer difference from the pool's start is the slot's index.
    status.slot = static_cast<int>(grabber - g_webGrabPool.data());
    status.job = entry.owner;
    status.text = std::move(entry.text);
    switch (entry.kind) {
        case StatusEntry::kProgress:
            status.kind = JobStatus::Kind::Progress;
            status.received = entry.bytes;
            status.at = entry.at;
            status.streamLength = StreamLength(status.slot, status.job);
            if (status.streamLength != 0)
                status.percent = DownloadPercentage(entry.bytes, status.streamLength);
            break;
        case StatusEntry::kLast:
            status.kind = JobStatus::Kind::Last;
            // Only a byte count of exactly 1 fills the bar; any other count leaves percent at -1.
            if (entry.bytes == 1) status.percent = 100;
            break;
        default:
            status.kind = JobStatus::Kind::Text;
            status.told = entry.cause;
            break;
    }
    return status;
}

std::optional<JobFinish> ReadJobFinish(std::uintptr_t wParam, std::intptr_t lParam) {
    // Slots run from 0 to kMaxJobs - 1, so any larger wParam names no slot.
    if (wParam >= static_cast<std::uintptr_t>(kMaxJobs)) return std::nullopt;
    JobFinish finish;
    finish.slot = static_cast<int>(wParam);
    finish.job = static_cast<JobId>(lParam);
    return finish;
}
