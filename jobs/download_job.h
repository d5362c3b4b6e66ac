#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"
#include "jobs/job_status.h"
#include "net/retry_policy.h"
#include "net/web_grab.h"

// What the page hands to a job's thread.
struct DownloadJob {
    std::atomic<JobId> id{0};                  // given when the job runs, unless set before
    std::string url;                           // the address box, as typed
    std::int32_t format = 0;                   // quality index in; ladder level after the analysis
    std::int32_t quality = -1;                 // the quality index asked for (-1: format as given)
    std::atomic<std::uint64_t> totalBytes{0};  // stream length, 0 when unknown
    JobHost* pageWindow = nullptr;
    // The save folder and download kind the job was asked for with; empty and -1: the settings
    // as they are when the job runs. A job that waits to start keeps what the page showed.
    std::string saveFolder;
    std::int32_t type = -1;
    int retries = kDefaultRetries;  // passing breaks of each request tried again
    // The kind the job went by (0 audio, 1 video), from before its row is added; -1 until then.
    std::atomic<std::int32_t> usedKind{-1};

    // Moves a record into its slot's entry. totalBytes is stored whole because a window may be
    // reading the entry at that moment.
    DownloadJob& operator=(DownloadJob&& other) noexcept;
};

// A new record asking for the same job: identity, address, quality, window, folder and kind.
std::unique_ptr<DownloadJob> CopyOfRequest(const DownloadJob& job);

// One job per pool object at a time.
inline constexpr int kMaxJobs = kWebGrabPoolSize;

// One entry per pool object; a job moves its record into the entry of its slot, where it stays
// until a later job claims that slot. Windows read totalBytes there by slot. The table is never
// destroyed, so a job still running while the process ends does not write into freed memory.
extern std::array<DownloadJob, kMaxJobs>& g_jobRecords;
extern std::atomic<std::int32_t> g_nActiveJobs;   // jobs holding a slot
extern std::atomic<std::int32_t> g_nCurrentSlot;  // the slot claimed last

// A new job identity; every call gives a larger one.
JobId NextJobId();
// The job that claimed a slot last (0 before any).
JobId CurrentJob();
// The job that holds the slot now, 0 when none does.
JobId JobOfSlot(int slot);
// What a running job was asked to do; empty when the job holds no slot.
struct JobRequest {
    std::string url;
    std::int32_t kind = 0;
    std::int32_t quality = 0;
};
std::optional<JobRequest> RequestOfJob(JobId job);
// Asks the job to stop if it still holds its slot; a later job on that slot is left alone.
// False when the job has ended.
bool StopJob(JobId job);
// Asks every job that holds a slot now to stop. A job that claims a slot later clears the stop;
// whoever wants every job stopped asks again when one shows up.
void StopAllJobs();
// Waits until no job holds a slot, for at most `longest`; true when none does. For a process
// about to end after stopping its jobs (and its converters): each job then keeps what it holds,
// its part written out and noted, before the process goes.
bool WaitForJobsToEnd(std::chrono::milliseconds longest);

// How a job ended.
enum class JobEnd {
    Completed,         // the result files are saved
    Failed,            // nothing new was saved
    Canceled,          // stopped by the user
    ConversionFailed,  // the video is kept, the audio could not be made
};

// What a finished job leaves behind, for front ends that report on it afterwards.
struct DownloadJobOutcome {
    JobId job = 0;
    int slot = -1;                   // -1: no pool object was free, nothing was done
    bool completed = false;          // completed: the front end may offer its folder
    std::vector<std::string> files;  // the result files: the audio, and the video when it stays
    std::string keptPart;            // a failed or stopped download's ".part", kept on disk
    bool keptPartNoted = false;      // keptPart has a note: a later run of the link continues it
    JobEnd end = JobEnd::Failed;
    std::string address;     // as the job was given it
    std::string title;       // the video's title, empty when the analysis found none
    std::string lastWord;    // what the job said last ("Download failed.")
    std::string saveFolder;  // the folder the job saved to, as it was given
};

// The whole job, on the calling thread; the caller gives up the record.
DownloadJobOutcome RunDownloadJob(std::unique_ptr<DownloadJob> job);
// The job's thread procedure; the thread owns the record.
void DownloadJobThread(std::unique_ptr<DownloadJob> job);
// Starts DownloadJobThread on a detached thread. False when no thread could be started; the
// record is then released.
bool StartDownloadJob(std::unique_ptr<DownloadJob> job);
// The percentage of bytes of a stream of totalBytes; 0 when the length is unknown.
std::int32_t DownloadPercentage(std::uint64_t bytes, std::uint64_t totalBytes);
// True when, at the end, path names a folder: one that was there or that this call made.
bool CreateSaveDirectory(const std::string& path);
