#include "cli/cli_runner.h"

#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "app/settings.h"
#include "app/version.h"
#include "cli/console.h"
#include "cli/event_queue.h"
#include "cli/job_view.h"
#include "cli/main_thread.h"
#include "cli/options.h"
#include "cli/update_command.h"
#include "jobs/download_job.h"
#include "jobs/quality_lists.h"
#include "jobs/running_converters.h"
#include "platform/file_system.h"
#include "presenters/job_session.h"

namespace {

// What a stopped job gets, at a forced exit, to put away the part it holds.
constexpr std::chrono::milliseconds kLongestPutAway{2000};

// melodrift-cli's front end over the job session: one line per address, numbered in the order
// given; the session runs the jobs (the running limit and the queue are its own).
class CliRunner final : public SessionListener, public JobPrompts {
public:
    CliRunner(const CliOptions& options, EventQueue& queue, JobSession& session)
        : m_options(options),
          m_queue(queue),
          m_session(session),
          m_view(std::cout, IsLiveTerminal(), TerminalWidth()) {
        m_session.AddListener(*this);
    }
    ~CliRunner() { m_session.RemoveListener(*this); }
    CliRunner(const CliRunner&) = delete;
    CliRunner& operator=(const CliRunner&) = delete;

    int Run(const JobSession::Request& asked) {
        for (std::size_t index = 0; index < m_options.urls.size(); ++index) {
            JobSession::Request request = asked;
            request.url = m_options.urls[index];
            m_adding = static_cast<int>(index);
            // No thread could be made, and no running job would take it over.
            if (m_session.Add(std::move(request), false) == JobQueue::Placed::NotStarted) {
                m_view.Print(m_adding, "Cannot start the job.");
                m_failed = true;
            }
        }
        // Until every job has ended and its thread is done with it: nothing of a job runs on
        // while the process ends.
        while (m_session.Unfinished() > 0 || m_session.Running() > 0) {
            CliEvent event;
            if (m_queue.Pop(event, std::chrono::milliseconds(m_session.Unfinished() > 0 ? 100 : 5)))
                Handle(event);
            RefreshTransfers();
            m_view.Refresh();
        }
        m_session.JoinThreads();
        m_view.Refresh(true);
        if (m_interrupted) return InterruptExitStatus();
        return m_failed ? kExitFailed : kExitCompleted;
    }

    // JobPrompts: on the job's thread; the lines are written on the main thread.
    bool Ask(JobId job, Question question, std::string_view text) override {
        bool yes = false;
        OnMain([&] {
            // The command line never opens a folder, so the completion question is only reported.
            if (question == Question::Completion) {
                m_view.Print(LineOf(job), "Job completed successfully.");
                return;
            }
            m_view.Print(LineOf(job), std::string(text));
            switch (m_options.answer) {
                case CliOptions::Answer::Yes:
                    yes = !m_interrupted;
                    break;
                case CliOptions::Answer::No:
                    break;
                case CliOptions::Answer::Ask:
                    yes = !m_interrupted && InputIsTerminal() && AskTerminal();
                    break;
            }
            m_view.Print(LineOf(job), yes ? "Answer: Yes" : "Answer: No");
        });
        return yes;
    }
    void Tell(JobId job, std::string_view text) override {
        OnMain([&] { m_view.Print(LineOf(job), std::string(text)); });
    }
    void Open(JobId, Place, const std::string&) override {}

private:
    // SessionListener
    void OnJobAdded(const JobAdded& added) override { m_lineOfJob[added.job] = m_adding; }

    void OnJobRow(const JobRow& row) override {
        ShowStarted(row.job);
        m_view.SetTitle(LineOf(row.job), row.title);
    }

    void OnStatus(const JobStatus& status) override {
        // A job's last word is printed by its message box; after its end nothing of it is shown.
        if (status.kind == JobStatus::Kind::Last || LineOf(status.job) < 0) return;
        ShowStarted(status.job);
        m_view.SetStatus(LineOf(status.job), status.text, status.percent, status.transfer);
    }

    void OnEnded(const JobEnded& ended) override {
        const int line = LineOf(ended.finish.job);
        if (line < 0) return;
        if (ended.brokeOff)
            m_view.Print(line, "Cannot download the video at this time, please try later.");
        if (!ended.outcome.completed) m_failed = true;
        for (const std::string& file : ended.outcome.files) m_view.Print(line, "File: " + file);
        // Left on disk on purpose: the user is told where, and whether running the link again
        // continues it (only a part with a note is continued).
        if (!ended.outcome.keptPart.empty() && ended.outcome.keptPartNoted) {
            m_view.Print(line, "Kept for a later run of the link: " + ended.outcome.keptPart);
        } else if (!ended.outcome.keptPart.empty()) {
            m_view.Print(line, "Kept what arrived: " + ended.outcome.keptPart +
                                   " (a later run of the link downloads the video anew)");
        }
        m_view.EndJob(line);
        m_lineOfJob.erase(ended.finish.job);
    }

    // Addresses that Ctrl-C kept from starting still get their line.
    void OnWaitingDropped(JobId job) override {
        m_view.Print(LineOf(job), "Download canceled by user.");
        m_failed = true;
        m_lineOfJob.erase(job);
    }

    // A waiting job's line shows once the job is under way.
    void ShowStarted(JobId job) {
        const int line = LineOf(job);
        if (line < 0 || !m_shown.insert(line).second) return;
        m_view.AddJob(line, m_options.urls[static_cast<std::size_t>(line)]);
    }

    void Handle(CliEvent& event) {
        switch (event.kind) {
            case CliEvent::Kind::Call:
                event.call();
                break;
            case CliEvent::Kind::Interrupt:
                m_interrupted = true;
                m_view.Note("Stopping every job...");
                m_session.StopAll();
                break;
        }
    }

    // A download that stalls sends no status: its speed and time left move on with the clock.
    void RefreshTransfers() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_transfersAt < std::chrono::seconds(1)) return;
        m_transfersAt = now;
        for (const auto& [job, line] : m_lineOfJob) {
            if (!m_view.Transferring(line)) continue;
            if (const auto transfer = m_session.Transfer(job))
                m_view.UpdateTransfer(line, *transfer);
        }
    }

    int LineOf(JobId job) const {
        const auto found = m_lineOfJob.find(job);
        return found == m_lineOfJob.end() ? -1 : found->second;
    }

    template <typename Work>
    void OnMain(Work work) {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        m_queue.Push(CliEvent{CliEvent::Kind::Call, [&] {
                                  work();
                                  done.set_value();
                              }});
        ran.get();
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
    JobSession& m_session;
    JobView m_view;
    std::map<JobId, int> m_lineOfJob;  // the address's place among those given
    std::set<int> m_shown;
    int m_adding = -1;
    bool m_failed = false;
    bool m_interrupted = false;
    std::chrono::steady_clock::time_point m_transfersAt{};
};

// The runner lives until every job has ended; the session's jobs never ask past that.
std::shared_ptr<JobPrompts> Borrowed(CliRunner& runner) {
    return std::shared_ptr<JobPrompts>(std::shared_ptr<void>(), &runner);
}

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
    if (options.keepVideo) g_settings.DelVideoCheck = *options.keepVideo;
    // The kind and the folder are each job's own. The converter works inside the save folder,
    // so a relative folder is anchored here.
    JobSession::Request request;
    request.kind = options.type.value_or(g_settings.Type.load()) == 1 ? 1 : 0;
    request.quality =
        options.quality.value_or(request.kind == 1 ? kDefaultVideoQuality : kDefaultAudioQuality);
    request.saveFolder = platform::AbsolutePath(options.saveTo.value_or(g_settings.GetSavedDir()));
    request.retries = options.retries;

    // The Ctrl-C watch holds the queue until the process ends, so it is never destroyed. Every
    // job has ended when Run returns; what is left of their threads touches neither.
    auto* queue = new EventQueue();
    StartInterruptWatch(
        [queue] {
            StopAllJobs();  // at once; the main thread also takes the waiting jobs out
            try {
                CliEvent event;
                event.kind = CliEvent::Kind::Interrupt;
                queue->Push(std::move(event));
            } catch (...) {
                // The jobs stop all the same; the run ends when they have.
            }
        },
        // Converters live in process groups of their own and would go on writing. The stopped
        // downloads end within a moment, and keep what arrived (written out, with its note).
        [] {
            EndRunningConverters();
            WaitForJobsToEnd(kLongestPutAway);
        },
        kExitInterrupted);
    JobSession session(std::make_shared<MainThread>(*queue), nullptr);
    CliRunner runner(options, *queue, session);
    session.SetPrompts(Borrowed(runner));
    const int status = runner.Run(request);
    std::cout << std::flush;
    return status;
}
