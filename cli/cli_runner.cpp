#include "cli/cli_runner.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <unordered_map>

#include "app/settings.h"
#include "app/version.h"
#include "cli/cli_job_host.h"
#include "cli/console.h"
#include "cli/event_queue.h"
#include "cli/job_view.h"
#include "cli/options.h"
#include "cli/update_command.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "jobs/quality_lists.h"
#include "jobs/running_converters.h"
#include "net/web_grab.h"
#include "platform/file_system.h"

namespace {

void StopAllJobs() {
    for (CWebGrab& grabber : g_webGrabPool) grabber.m_lStop.exchange(1);
}

class CliRunner final : public CliFrontEnd {
public:
    CliRunner(const CliOptions& options, EventQueue& queue)
        : m_options(options), m_queue(queue),
          m_view(std::cout, IsLiveTerminal(), TerminalWidth()) {}

    int Run() {
        const int type = g_settings.Type.load() == 1 ? 1 : 0;
        m_quality = m_options.quality.value_or(type == 1 ? kDefaultVideoQuality : kDefaultAudioQuality);
        m_jobs.resize(m_options.urls.size());
        StartWaitingJobs();

        while (m_running > 0) {
            CliEvent event;
            if (m_queue.Pop(event, std::chrono::milliseconds(100))) Handle(event);
            RefreshTransfers();
            m_view.Refresh();
        }
        // Addresses that Ctrl-C kept from starting still get their line.
        for (; m_started < m_jobs.size(); ++m_started) {
            m_view.Print(static_cast<int>(m_started), "Download canceled by user.");
        }
        m_view.Refresh(true);
        if (m_interrupted) return InterruptExitStatus();
        for (const JobState& job : m_jobs) {
            if (!job.completed) return kExitFailed;
        }
        return kExitCompleted;
    }

    bool Ask(int job, std::string_view question) override {
        KeepStopping();
        m_view.Print(job, std::string(question));
        bool yes = false;
        switch (m_options.answer) {
        case CliOptions::Answer::Yes: yes = !m_interrupted; break;
        case CliOptions::Answer::No: break;
        case CliOptions::Answer::Ask: yes = !m_interrupted && InputIsTerminal() && AskTerminal(); break;
        }
        m_view.Print(job, yes ? "Answer: Yes" : "Answer: No");
        return yes;
    }

    void Tell(int job, std::string_view message) override {
        m_view.Print(job, std::string(message));
    }

    void Completed(int job, std::string_view) override {
        m_jobs[job].completed = true;
        m_view.Print(job, "Job completed successfully.");
    }

    void AddRow(int job, const std::string& text, int) override {
        KeepStopping();
        m_view.SetTitle(job, text);
    }

private:
    struct JobState {
        std::unique_ptr<CliJobHost> host;
        std::thread thread;
        JobId id = 0;
        bool finished = false;   // its ending steps ran: later status is not its own
        bool completed = false;
    };

    // Starts the next jobs while there is room. A job whose thread cannot be started (the
    // system is out of threads or memory) waits until a running job ends and gives back what
    // it held; only with nothing running is there nothing to wait for, and it fails.
    void StartWaitingJobs() {
        while (!m_interrupted && m_started < m_jobs.size() && m_running < kMaxJobs) {
            const int index = static_cast<int>(m_started);
            if (!StartJob(index)) {
                if (m_running > 0) return;
                m_view.Print(index, "Cannot start the job.");
            }
            ++m_started;
        }
    }

    bool StartJob(int index) {
        JobState& state = m_jobs[index];
        try {
            state.host = std::make_unique<CliJobHost>(m_queue, *this, index);
            auto job = std::make_unique<DownloadJob>();
            state.id = NextJobId();
            job->id = state.id;
            m_indexOfJob[state.id] = index;
            job->url = m_options.urls[index];
            job->format = m_quality;
            job->pageWindow = state.host.get();
            job->retries = m_options.retries;
            state.thread = std::thread([job = std::move(job), queue = &m_queue, index]() mutable {
                CliEvent ended;
                ended.kind = CliEvent::Kind::JobEnded;
                ended.job = index;
                try {
                    ended.outcome = RunDownloadJob(std::move(job));
                } catch (...) {
                    ended.failed = true;
                }
                queue->Push(std::move(ended));
            });
        } catch (const std::exception&) {
            m_indexOfJob.erase(state.id);
            state.host.reset();
            return false;
        }
        ++m_running;
        m_view.AddJob(index, m_options.urls[index]);
        return true;
    }

    void Handle(CliEvent& event) {
        switch (event.kind) {
        case CliEvent::Kind::Status: ShowStatus(event); break;
        case CliEvent::Kind::Finished:
            if (const auto finish = ReadJobFinish(event.wParam, event.lParam)) {
                if (const int index = IndexOfJob(finish->job); index >= 0) m_jobs[index].finished = true;
            }
            break;
        case CliEvent::Kind::Call: event.call(); break;
        case CliEvent::Kind::Interrupt:
            m_interrupted = true;
            m_view.Note("Stopping every job...");
            break;
        case CliEvent::Kind::JobEnded: JobEnded(event); break;
        }
    }

    void ShowStatus(const CliEvent& event) {
        KeepStopping();
        // One entry per message, whoever it turns out to belong to: a message posted for one
        // job may carry the entry of the next job on its slot.
        const std::optional<JobStatus> status = TakeJobStatus(event.wParam);
        if (!status) return;
        const int owner = IndexOfJob(status->job);
        // A job's last word is printed by its message; after its end nothing of it is shown.
        if (owner < 0 || m_jobs[owner].finished || status->kind == JobStatus::Kind::Last) return;
        m_view.SetStatus(owner, status->text, status->percent, status->transfer);
    }

    // A download that stalls sends no status: its speed and time left move on with the clock.
    void RefreshTransfers() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_transfersAt < std::chrono::seconds(1)) return;
        m_transfersAt = now;
        for (std::size_t index = 0; index < m_started; ++index) {
            const int line = static_cast<int>(index);
            if (m_jobs[index].finished || !m_view.Transferring(line)) continue;
            if (const auto transfer = CurrentTransfer(m_jobs[index].id)) m_view.UpdateTransfer(line, *transfer);
        }
    }

    int IndexOfJob(JobId job) const {
        const auto found = m_indexOfJob.find(job);
        return found == m_indexOfJob.end() ? -1 : found->second;
    }

    void JobEnded(const CliEvent& event) {
        JobState& state = m_jobs[event.job];
        state.finished = true;
        --m_running;
        // The thread is past its last step: joining it now gives its stack back at once, so a
        // long batch holds no more than the jobs that run.
        state.thread.join();
        state.host.reset();
        m_indexOfJob.erase(state.id);
        if (event.failed) {
            m_view.Print(event.job, "Cannot download the video at this time, please try later.");
        } else if (event.outcome.slot < 0) {
            m_view.Print(event.job, "No free download slot; the job did not run.");
        }
        for (const std::string& file : event.outcome.files) m_view.Print(event.job, "File: " + file);
        // Left on disk on purpose: the user is told where, and whether running the link again
        // continues it (only a part with a note is continued).
        if (!event.outcome.keptPart.empty() && event.outcome.keptPartNoted) {
            m_view.Print(event.job, "Kept for a later run of the link: " + event.outcome.keptPart);
        } else if (!event.outcome.keptPart.empty()) {
            m_view.Print(event.job, "Kept what arrived: " + event.outcome.keptPart +
                                        " (a later run of the link downloads the video anew)");
        }
        m_view.EndJob(event.job);
        StartWaitingJobs();
    }

    // A job that claims its grabber after Ctrl-C clears the grabber's stop flag; set it again
    // whenever a job shows up.
    void KeepStopping() {
        if (m_interrupted) StopAllJobs();
    }

    // Asks on the terminal; a Ctrl-C or the end of input counts as No.
    bool AskTerminal() {
        m_view.ClearForInput();
        std::cout << "Answer y or n [y/N]: " << std::flush;
        std::string answer;
        const bool answered = ReadAnswerLine(answer);
        if (!answered) std::cout << '\n';
        return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    }

    const CliOptions& m_options;
    EventQueue& m_queue;
    JobView m_view;
    std::vector<JobState> m_jobs;
    std::unordered_map<JobId, int> m_indexOfJob;
    std::size_t m_started = 0;
    int m_running = 0;
    int m_quality = kDefaultAudioQuality;
    bool m_interrupted = false;
    std::chrono::steady_clock::time_point m_transfersAt{};
};

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    PrepareConsole();
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.ok) {
        std::cerr << "melodrift-cli: " << parsed.error << " (see --help)\n";
        return kExitUsage;
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        std::cout << HelpText();
        return kExitCompleted;
    }
    if (options.version) {
        std::cout << "Melodrift " << melodrift::kVersionText << '\n';
        return kExitCompleted;
    }
    if (options.checkUpdate) return RunUpdateCheckCommand(std::cout);

    // The CLI never saves the settings; a file it cannot read is told, and the defaults serve.
    if (const std::string problem = LoadSettings(); !problem.empty())
        std::cerr << "melodrift-cli: " << problem << '\n';
    if (options.type) g_settings.Type = *options.type;
    if (options.keepVideo) g_settings.DelVideoCheck = *options.keepVideo;
    // The converter works inside the save folder, so a relative folder is anchored here.
    g_settings.SetSavedDir(platform::AbsolutePath(options.saveTo.value_or(g_settings.GetSavedDir())));

    // The Ctrl-C watch holds these until the process ends, so they are never destroyed. The
    // runner has joined every job's thread when Run returns.
    auto* queue = new EventQueue();
    StartInterruptWatch(
        [queue] {
            StopAllJobs();
            try {
                CliEvent event;
                event.kind = CliEvent::Kind::Interrupt;
                queue->Push(std::move(event));
            } catch (...) {
                // The jobs stop all the same; the run ends when they have.
            }
        },
        // Converters live in process groups of their own and would go on writing.
        [] { EndRunningConverters(); }, kExitInterrupted);
    CliRunner runner(options, *queue);
    const int status = runner.Run();
    std::cout << std::flush;
    return status;
}
