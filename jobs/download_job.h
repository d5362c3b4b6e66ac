#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/host.h"

// What the page hands to a job's thread.
struct DownloadJob {
    std::string url;                        // the address box, as typed
    std::int32_t format = 0;                // quality index in; ladder level after the analysis
    std::atomic<std::uint64_t> totalBytes{0};  // stream length, 0 when unknown
    JobHost* pageWindow = nullptr;
};

inline constexpr int kMaxJobs = 30;

// One entry per pool object; a job moves its record into the entry of its slot, where it stays
// until a later job claims that slot. Windows read totalBytes there by slot.
extern std::array<DownloadJob, kMaxJobs> g_jobRecords;
extern std::atomic<std::int32_t> g_nActiveJobs;
extern std::atomic<std::int32_t> g_nCurrentSlot;

// The job's thread procedure; the thread owns the record.
void DownloadJobThread(std::unique_ptr<DownloadJob> job);
// Starts DownloadJobThread on a detached thread.
void StartDownloadJob(std::unique_ptr<DownloadJob> job);
bool CreateSaveDirectory(const std::string& path);
