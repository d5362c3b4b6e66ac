#include "jobs/download_job.h"

#include <unistd.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/analysis.h"
#include "app/settings.h"
#include "app/trace.h"
#include "jobs/converter.h"
#include "jobs/output_format.h"
#include "jobs/output_names.h"
#include "jobs/resume_note.h"
#include "net/web_grab.h"
#include "platform/file_system.h"
#include "platform/paths.h"

std::array<DownloadJob, kMaxJobs>& g_jobRecords = *new std::array<DownloadJob, kMaxJobs>();
std::atomic<std::int32_t> g_nActiveJobs{0};
std::atomic<std::int32_t> g_nCurrentSlot{0};

namespace {
std::atomic<JobId> g_lastJobId{0};
std::atomic<JobId> g_currentJob{0};
}  // namespace

DownloadJob& DownloadJob::operator=(DownloadJob&& other) noexcept {
    id.store(other.id.load());
    url = std::move(other.url);
    format = other.format;
    quality = other.quality;
    usedKind.store(other.usedKind.load());
    totalBytes.store(other.totalBytes.load());
    pageWindow = other.pageWindow;
    saveFolder = std::move(other.saveFolder);
    type = other.type;
    retries = other.retries;
    return *this;
}

std::unique_ptr<DownloadJob> CopyOfRequest(const DownloadJob& job) {
    auto copy = std::make_unique<DownloadJob>();
    copy->id = job.id.load();
    copy->url = job.url;
    copy->format = job.format;
    copy->pageWindow = job.pageWindow;
    copy->saveFolder = job.saveFolder;
    copy->type = job.type;
    copy->retries = job.retries;
    return copy;
}

namespace {

constexpr const char* kAgent = "Melodrift";
constexpr const char* kCanceled = "Download canceled by user.";
constexpr const char* kDownloadFailed = "Download failed.";

// Finding a free pool object and counting the job in are one step among jobs; a stop by
// job identity takes the same lock, so it never lands on a job that just took the slot over.
std::mutex g_claimLock;

int ClaimSlot(std::unique_ptr<DownloadJob>& job) {
    std::lock_guard<std::mutex> hold(g_claimLock);
    for (int slot = 0; slot < kWebGrabPoolSize; ++slot) {
        CWebGrab& grabber = g_webGrabPool[slot];
        if (grabber.m_lBusy.load() != 0) continue;
        ++g_nActiveJobs;
        const JobId id = job->id.load();
        g_jobRecords[slot] = std::move(*job);
        job.reset();
        grabber.m_nSlot = slot;
        grabber.m_nOwner = id;
        // Every entry the job queues is announced to its own front end, even one it queues
        // before its first transfer; never to the front end of a job the grabber served before.
        grabber.m_hNotifyWnd = g_jobRecords[slot].pageWindow;
        grabber.m_lBusy = 1;
        grabber.m_lStop.exchange(0);
        g_nCurrentSlot = slot;
        g_currentJob = id;
        return slot;
    }
    return -1;
}

void EndJob(int slot) {
    CWebGrab& grabber = g_webGrabPool[slot];
    const DownloadJob& record = g_jobRecords[slot];
    JobHost* window = record.pageWindow;
    // What no window took by now never will: it must not wait in the queue for the next job.
    grabber.ClearStatus();
    // Nor may a header query's answer that no download took hold its connection open.
    grabber.DropHeldTransfer();
    try {
        if (window) {
            window->Post(WM_JOB_FINISHED, static_cast<std::uintptr_t>(slot),
                         static_cast<std::intptr_t>(record.id.load()));
        }
    } catch (...) {
        // The slot must come free even when the window cannot be told.
    }
    grabber.m_lBusy = 0;
    --g_nActiveJobs;
}

std::string MadeUpTitle() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return std::string("YoutubeVideo") + stamp;
}

// A job's last word goes to its row and line, after everything it queued before; then the
// front end hears how the job ended. That call returns once the front end has handled all the
// job sent before it, so the ending steps drop nothing of it. The job asks nothing at its end:
// its slot and its place among the running jobs come free at once, and the front end tells the
// user by the outcome, in whatever way suits where the job came from.
void Conclude(JobHost* window, CWebGrab& grabber, DownloadJobOutcome& outcome,
              std::string_view text) {
    if (text == kCanceled) outcome.end = JobEnd::Canceled;
    outcome.lastWord = text;
    grabber.PostLast(std::string(text), outcome.completed);
    grabber.AnnounceWaiting();
    if (window) window->ReportOutcome(outcome);
}

bool Stopped(CWebGrab& grabber) {
    return grabber.m_lStop.load() == 1;
}

// A finished file takes its final name, or the next free one when another file took that
// meanwhile, which the status line then names. A failure says why on the status line and
// keeps the bytes under the temporary name. The path used, or nothing.
std::optional<std::string> Publish(CWebGrab& grabber, const OutputNames& names,
                                   const std::string& extension, const platform::FileIdentity& made,
                                   std::string* problem = nullptr) {
    std::string errorText;
    const std::optional<std::string> published = names.Publish(extension, made, errorText);
    const std::string reserved = names.Base() + extension;
    if (!published) {
        if (problem) {
            *problem = errorText;
        } else {
            grabber.PostCause(CauseKind::Disk, errorText);
        }
    } else if (!published->ends_with(platform::kPathSeparator + reserved)) {
        grabber.PostStatus("Another file took the name \"" + reserved + "\" meanwhile; saved as " +
                           *published);
    }
    return published;
}

// The server's Content-Type named the container; a body that does not begin as one (an error
// page served as video, an empty reply) is no video, however well the transfer went.
bool ReceivedAStream(CWebGrab& grabber, const std::string& partPath, const std::string& extension) {
    char start[16];
    std::size_t got = 0;
    if (std::FILE* file = platform::OpenForReading(partPath)) {
        got = std::fread(start, 1, sizeof start, file);
        std::fclose(file);
    }
    if (StartsAsStream(std::string_view(start, got), extension)) return true;
    grabber.PostCause(CauseKind::Content, "The server sent no " + extension +
                                              " video; what it sent is kept as " + partPath);
    return false;
}

// The audio file's name is held by its ".part", which the job holds open from the reservation
// on; unless the converter's output took the final name, the part goes when the job ends.
class AudioPart final {
public:
    explicit AudioPart(std::unique_ptr<platform::ChildOutputFile> file) : m_file(std::move(file)) {
        if (m_file) {
            m_path = m_file->Path();
            m_made = m_file->Identity();
        }
    }
    // Only the job's own file goes: what someone put in its place is left as it is.
    ~AudioPart() {
        m_file.reset();  // a held file cannot be removed on every system
        if (!m_path.empty() && platform::NamesTheFile(m_path, m_made)) platform::RemoveFile(m_path);
    }
    AudioPart(const AudioPart&) = delete;
    AudioPart& operator=(const AudioPart&) = delete;

    platform::ChildOutputFile* File() const { return m_file.get(); }
    // It has its final name now; the ".part" name may be another job's by the job's end.
    void Published() { m_path.clear(); }

private:
    std::unique_ptr<platform::ChildOutputFile> m_file;
    std::string m_path;
    platform::FileIdentity m_made;
};

// The steps between claiming a slot and ending the job.
void RunClaimedJob(int slot, const std::string& saveFolder, DownloadJobOutcome& outcome) {
    DownloadJob& record = g_jobRecords[slot];
    CWebGrab& grabber = g_webGrabPool[slot];
    JobHost* window = record.pageWindow;

    std::string mediaAddress;
    std::string extension;
    std::string title;
    std::int32_t format = record.format;
    std::uint64_t length = 0;
    const int analysis = AnalyseVideoPage(record.url, format, window, grabber, mediaAddress,
                                          extension, title, length, record.type, record.retries);
    if (analysis == kAnalyseNoStream) {
        Conclude(window, grabber, outcome,
                 Stopped(grabber) ? kCanceled
                                  : "Cannot download the video at this time, please try later.");
        return;
    }
    if (analysis != kAnalyseNoTitle) outcome.title = title;
    // A stop asked for while the page was analysed ends the job here: no file is touched.
    if (Stopped(grabber)) {
        Conclude(window, grabber, outcome, kCanceled);
        return;
    }
    record.format = format;
    record.totalBytes = length;

    if (analysis == kAnalyseNoTitle) title = MadeUpTitle();
    const std::string tagTitle = title;
    MakeFileNameSafe(title);
    if (NamesNothing(title)) title = MadeUpTitle();  // it would name a hidden file, or none

    if (!CreateSaveDirectory(saveFolder)) {
        grabber.PostCause(CauseKind::Disk, "Cannot create the folder " + saveFolder);
        Conclude(window, grabber, outcome, "Can not create the saving directory.");
        return;
    }
    // Every kind but video counts as audio; the row reads back what this job went by.
    record.usedKind = (record.type >= 0 ? record.type : g_settings.Type.load()) == 1 ? 1 : 0;
    const bool audioKind = record.usedKind.load() != 1;
    const OutputFormat output = OutputFormatFor(format);
    std::string errorText;
    // A part that an earlier job of this video and quality left is continued, not passed by.
    const ResumeNote identity{record.url, format, length, {}};
    std::optional<OutputNames> names = OutputNames::Reserve(
        saveFolder, title, extension, audioKind ? std::string(output.extension) : std::string(),
        errorText, &identity);
    if (!names) {
        grabber.PostCause(CauseKind::Disk, errorText);
        Conclude(window, grabber, outcome, kDownloadFailed);
        return;
    }
    AudioPart audioPart(names->TakeAudioFile());
    if (window) window->AddJobRow(names->VideoName(), slot);

    std::unique_ptr<platform::OutputFile> videoFile = names->TakeVideoFile();
    DownloadResume resume;
    resume.retries = record.retries;
    if (const auto& earlier = names->Continued()) {
        resume.length = earlier->length;
        resume.lastModified = earlier->lastModified;
        resume.entityTag = earlier->entityTag;
    }
    const bool downloaded =
        grabber.DownloadToFile(window, mediaAddress, *videoFile, kAgent, &resume);
    // Whoever can write to the folder may have put something else in the part's place: then
    // nothing there is the job's to remove, describe or publish.
    const bool partIsOurs = platform::NamesTheFile(names->VideoPartPath(), videoFile->Identity());
    if (!partIsOurs)
        grabber.PostCause(CauseKind::Disk,
                          std::string(platform::kReplacedFileText) + ": " + names->VideoPartPath());
    if (!downloaded || Stopped(grabber)) {
        // What arrived stays as ".part"; a part that got nothing only holds the name. The bytes
        // that count are those on disk: a full disk refuses some that the file had taken in.
        const std::uint64_t held = videoFile->SizeOnDisk().value_or(0);
        if (partIsOurs && held == 0) {
            platform::RemoveFile(names->VideoPartPath());
        } else if (partIsOurs) {
            // What the bytes came with, so that a later job of this video can continue them; bytes
            // that nothing vouches for get no note, and no later job takes them for its own.
            outcome.keptPartNoted = WriteResumeNote(
                names->VideoPartPath(),
                {record.url, format, resume.length, resume.lastModified, held, resume.entityTag});
            outcome.keptPart = names->VideoPartPath();
        }
        // A stop before the server answered ends the transfer before it opened: canceled too.
        Conclude(window, grabber, outcome, Stopped(grabber) ? kCanceled : kDownloadFailed);
        return;
    }
    if (!partIsOurs) {
        Conclude(window, grabber, outcome, kDownloadFailed);
        return;
    }
    // An empty answer (a 204, or a 200 with nothing in it) leaves nothing worth a part.
    if (videoFile->SizeOnDisk().value_or(0) == 0) {
        platform::RemoveFile(names->VideoPartPath());
        grabber.PostCause(CauseKind::Content,
                          "The server sent an empty answer instead of the stream");
        Conclude(window, grabber, outcome, kDownloadFailed);
        return;
    }
    // Kept without a note: a later job must not continue what is no part of the stream.
    std::optional<std::string> published;
    if (ReceivedAStream(grabber, names->VideoPartPath(), extension)) {
        published = Publish(grabber, *names, extension, videoFile->Identity());
    }
    if (!published) {
        Conclude(window, grabber, outcome, kDownloadFailed);
        return;
    }
    const std::string videoPath = *published;

    if (audioKind) {
        std::string audioPath;
        // The converter writes the ".part" that has held the audio's name since the reservation.
        ConversionResult conversion = RunConverter(
            {videoPath, names->AudioPartPath(), output, tagTitle, saveFolder, audioPart.File()},
            [&grabber] { grabber.PostStatus("Converting..."); });
        if (conversion.succeeded) {
            // The converter is done with it: no longer held, it can be published.
            audioPart.File()->LetGo();
            if (const auto audio = Publish(grabber, *names, std::string(output.extension),
                                           audioPart.File()->Identity(), &conversion.problem)) {
                audioPath = *audio;
                audioPart.Published();
            } else {
                conversion.succeeded = false;
            }
        }
        // A conversion that did not happen must not cost the user the video as well.
        if (!conversion.succeeded) {
            grabber.PostCause(CauseKind::Conversion, conversion.problem);
            outcome.files.push_back(videoPath);
            outcome.end = JobEnd::ConversionFailed;
            Conclude(window, grabber, outcome,
                     "Converting the audio failed. The video is kept at " + videoPath);
            return;
        }
        outcome.files.push_back(audioPath);
        if (g_settings.DelVideoCheck.load() == 0) {
            platform::RemoveFile(videoPath);
        } else {
            outcome.files.push_back(videoPath);
        }
    } else {
        outcome.files.push_back(videoPath);
    }

    outcome.completed = true;
    outcome.end = JobEnd::Completed;
    Conclude(window, grabber, outcome, "Job completed successfully.");
}

}  // namespace

DownloadJobOutcome RunDownloadJob(std::unique_ptr<DownloadJob> job) {
    DownloadJobOutcome outcome;
    if (!job) return outcome;
    const std::string saveFolder =
        job->saveFolder.empty() ? g_settings.GetSavedDir() : job->saveFolder;
    if (job->id.load() == 0) job->id = NextJobId();
    if (job->quality < 0) job->quality = job->format;
    outcome.job = job->id.load();
    outcome.address = job->url;
    const TraceJob tracing(outcome.job);
    outcome.saveFolder = saveFolder;
    const int slot = ClaimSlot(job);
    if (slot < 0) return outcome;
    outcome.slot = slot;
    try {
        RunClaimedJob(slot, saveFolder, outcome);
    } catch (...) {
        // Out of memory or the like: this job fails, the others and the process go on.
        outcome.completed = false;
        outcome.end = JobEnd::Failed;
        try {
            Conclude(g_jobRecords[slot].pageWindow, g_webGrabPool[slot], outcome,
                     "Cannot download the video at this time, please try later.");
        } catch (...) {
        }
    }
    EndJob(slot);
    return outcome;
}

void DownloadJobThread(std::unique_ptr<DownloadJob> job) {
    try {
        RunDownloadJob(std::move(job));
    } catch (...) {
        // Nothing raised on a job's thread may end the program.
    }
}

bool StartDownloadJob(std::unique_ptr<DownloadJob> job) {
    try {
        std::thread(DownloadJobThread, std::move(job)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

JobId NextJobId() {
    return ++g_lastJobId;
}

JobId CurrentJob() {
    return g_currentJob.load();
}

JobId JobOfSlot(int slot) {
    if (slot < 0 || slot >= kMaxJobs || g_webGrabPool[slot].m_lBusy.load() == 0) return 0;
    return g_jobRecords[slot].id.load();
}

std::optional<JobRequest> RequestOfJob(JobId job) {
    std::lock_guard<std::mutex> hold(g_claimLock);
    for (int slot = 0; slot < kMaxJobs; ++slot) {
        if (job != 0 && JobOfSlot(slot) == job) {
            const DownloadJob& record = g_jobRecords[slot];
            return JobRequest{record.url, record.usedKind.load(), record.quality};
        }
    }
    return std::nullopt;
}

void StopAllJobs() {
    for (CWebGrab& grabber : g_webGrabPool) grabber.m_lStop.exchange(1);
}

bool StopJob(JobId job) {
    std::lock_guard<std::mutex> hold(g_claimLock);
    for (int slot = 0; slot < kMaxJobs; ++slot) {
        if (job != 0 && JobOfSlot(slot) == job) {
            g_webGrabPool[slot].m_lStop.exchange(1);
            return true;
        }
    }
    return false;
}

bool WaitForJobsToEnd(std::chrono::milliseconds longest) {
    const auto end = std::chrono::steady_clock::now() + longest;
    while (g_nActiveJobs.load() > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::int32_t DownloadPercentage(std::uint64_t bytes, std::uint64_t totalBytes) {
    // A stream that named no length shows 0 until it ends; a server that sends more than it
    // announced shows a full bar rather than a number the bar cannot hold.
    if (totalBytes == 0) return 0;
    const double percent = static_cast<double>(bytes) * 100.0 / static_cast<double>(totalBytes);
    return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}
