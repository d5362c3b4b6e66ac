#include "cli/cli_runner.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "app/settings.h"
#include "app/trace.h"
#include "app/version.h"
#include "cli/console.h"
#include "cli/event_queue.h"
#include "cli/job_view.h"
#include "cli/main_thread.h"
#include "cli/options.h"
#include "cli/run_summary.h"
#include "cli/update_command.h"
#include "jobs/download_job.h"
#include "jobs/quality_lists.h"
#include "jobs/running_converters.h"
#include "net/rate_limit.h"
#include "platform/file_system.h"
#include "presenters/grid_feed.h"
#include "presenters/grid_model.h"
#include "presenters/job_session.h"

namespace {

// What a stopped job gets, at a forced exit, to put away the part it holds.
constexpr std::chrono::milliseconds kLongestPutAway{2000};

constexpr const char* kBrokeOff = "Cannot download the video at this time, please try later.";

// melodrift-cli's front end over the job session: one line per address, numbered in the order
// given; the session runs the jobs (the running limit and the queue are its own), and the grid
// model holds the jobs' rows, as it does for the window. Progress, questions and errors go to
// standard error; standard output gets the saved files' paths.
class CliRunner final : public SessionListener, public JobPrompts {
public:
    // outputPath: the name the one link's result takes; empty: the name the job gave it.
    CliRunner(const CliOptions& options, std::string outputPath, EventQueue& queue,
              JobSession& session)
        : m_options(options),
          m_outputPath(std::move(outputPath)),
          m_queue(queue),
          m_session(session),
          m_rows(session),
          m_feed(m_rows),
          m_view(m_rows, std::cerr, IsLiveTerminal() && !Quiet(), TerminalWidth(), &std::cout) {
        // The rows learn of a job first; this runner's lines then read them.
        m_session.AddListener(m_feed);
        m_session.AddListener(*this);
    }
    ~CliRunner() {
        m_session.RemoveListener(*this);
        m_session.RemoveListener(m_feed);
    }
    CliRunner(const CliRunner&) = delete;
    CliRunner& operator=(const CliRunner&) = delete;

    int Run(const JobSession::Request& asked) {
        for (std::size_t index = 0; index < m_options.urls.size(); ++index) {
            JobSession::Request request = asked;
            request.url = m_options.urls[index];
            m_adding = static_cast<int>(index);
            // No thread could be made, and no running job would take it over.
            if (m_session.Add(std::move(request), false) == JobQueue::Placed::NotStarted) {
                if (!Quiet()) m_view.Print(m_adding, "Cannot start the job.");
                Fail(m_adding, Failure::Other, "Cannot start the job.");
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
        // What the jobs traced last may still be on its way.
        for (CliEvent event; m_queue.Pop(event, std::chrono::milliseconds(0));) Handle(event);
        m_view.Refresh(true);
        if (m_options.urls.size() > 1 && !Quiet())
            m_view.Note(m_summary.Text(m_options.urls.size()));
        if (m_interrupted) return InterruptExitStatus();
        return m_summary.ExitStatus();
    }

    // A line of the engine's account of its work (--verbose), on the main thread. It comes by
    // a way of its own, so it may come after the job's end: it still names its job.
    void Traced(JobId job, const std::string& line) {
        const auto given = m_lineGiven.find(job);
        if (given != m_lineGiven.end()) {
            m_view.Print(given->second, line);
        } else {
            m_view.Note(line);
        }
    }

    // JobPrompts: on the job's thread; the lines are written on the main thread.
    bool Ask(JobId job, Question /*question*/, std::string_view text) override {
        bool yes = false;
        OnMain([&] {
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
    // A failure's last word; a quiet run says why at the job's end instead.
    void Tell(JobId job, std::string_view text) override {
        OnMain([&] {
            if (!Quiet()) m_view.Print(LineOf(job), std::string(text));
        });
    }
    void Open(JobId, Place, const std::string&) override {}

private:
    // SessionListener
    void OnJobAdded(const JobAdded& added) override {
        m_lineOfJob[added.job] = m_adding;
        m_lineGiven[added.job] = m_adding;
        // Every address has its row from the start, as a link's has in the window.
        if (!added.fromLink)
            m_rows.AddLink(added.job, added.url, added.kind, added.quality, added.waiting);
    }

    void OnJobRow(const JobRow& row) override {
        if (Quiet()) return;
        ShowStarted(row.job);
        m_view.Update(LineOf(row.job));
    }

    void OnStatus(const JobStatus& status) override {
        // A job's last word is printed at its end; after its end nothing of it is shown.
        if (Quiet() || status.kind == JobStatus::Kind::Last || LineOf(status.job) < 0) return;
        ShowStarted(status.job);
        // What went wrong (a retry included) stays in view, not only for as long as the live
        // line shows it.
        if (status.told != CauseKind::None && m_view.Live()) {
            m_view.Print(LineOf(status.job), status.text);
            return;
        }
        m_view.Update(LineOf(status.job));
    }

    void OnEnded(const JobEnded& ended) override {
        const int line = LineOf(ended.finish.job);
        if (line < 0) return;
        const DownloadJobOutcome& outcome = ended.outcome;
        // The job's last word: it asks nothing at its end, so its word comes with the end.
        const std::string word = ended.brokeOff ? std::string(kBrokeOff) : outcome.lastWord;
        if (!Quiet() && !word.empty()) m_view.Print(line, word);
        if (outcome.completed) {
            Completed(line, outcome.files);
        } else if (ended.brokeOff) {
            Fail(line, Failure::Other, kBrokeOff);
        } else {
            Fail(line, FailureOf(ended.cause.kind, outcome.end),
                 ended.cause.text.empty() ? outcome.lastWord : ended.cause.text);
        }
        // Left on disk on purpose: the user is told where, and whether running the link again
        // continues it (only a part with a note is continued).
        if (!outcome.keptPart.empty() && outcome.keptPartNoted) {
            m_view.Print(line, "Kept for a later run of the link: " + outcome.keptPart);
        } else if (!outcome.keptPart.empty()) {
            m_view.Print(line, "Kept what arrived: " + outcome.keptPart +
                                   " (a later run of the link downloads the video anew)");
        }
        m_view.EndJob(line);
        m_lineOfJob.erase(ended.finish.job);
    }

    // Addresses that Ctrl-C kept from starting still get their line.
    void OnWaitingDropped(JobId job) override {
        if (!Quiet()) m_view.Print(LineOf(job), "Download canceled by user.");
        Fail(LineOf(job), Failure::Stopped, "Download canceled by user.");
        m_lineOfJob.erase(job);
    }

    // The saved files go to standard output; the result of the one link named with -o takes
    // that name first, unless something holds it by now.
    void Completed(int line, std::vector<std::string> files) {
        if (!m_outputPath.empty() && !files.empty()) {
            const platform::FileOutcome renamed = platform::RenameNoReplace(files[0], m_outputPath);
            if (!renamed) {
                const std::string why =
                    "Cannot name the file " + m_outputPath + ": " +
                    (renamed.nameTaken ? std::string("something else holds the name now")
                                       : renamed.errorText) +
                    "; it is kept as " + files[0];
                if (!Quiet()) m_view.Print(line, why);
                Fail(line, Failure::Disk, why);
                return;
            }
            files[0] = m_outputPath;
        }
        m_summary.Finished();
        for (const std::string& file : files) m_view.Result(file);
    }

    void Fail(int line, Failure failure, std::string why) {
        const std::string& link = m_options.urls[static_cast<std::size_t>(line)];
        if (Quiet() && failure != Failure::Stopped)
            m_view.Note(RunSummary::FailureLine(line, link, why));
        m_summary.Failed(line, link, failure, std::move(why));
    }

    bool Quiet() const { return m_options.talk == CliOptions::Talk::Quiet; }

    // A waiting job's line shows once the job is under way.
    void ShowStarted(JobId job) {
        const int line = LineOf(job);
        if (line >= 0) m_view.Show(line, job);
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
        if (!m_rows.Transferring()) return;
        m_rows.RefreshTransfers([this](JobId job) { return m_session.Transfer(job); });
        m_view.FiguresMoved();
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
        std::cerr << "Answer y or n [y/N]: " << std::flush;
        std::string answer;
        const bool answered = ReadAnswerLine(answer);
        if (!answered) std::cerr << '\n';
        return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    }

    const CliOptions& m_options;
    const std::string m_outputPath;
    EventQueue& m_queue;
    JobSession& m_session;
    GridModel m_rows;
    GridFeed m_feed;
    JobView m_view;
    std::map<JobId, int> m_lineOfJob;  // the address's place among those given, until its end
    std::map<JobId, int> m_lineGiven;  // the same, for good
    int m_adding = -1;
    RunSummary m_summary;
    bool m_interrupted = false;
    std::chrono::steady_clock::time_point m_transfersAt{};
};

// The runner lives until every job has ended; the session's jobs never ask past that.
std::shared_ptr<JobPrompts> Borrowed(CliRunner& runner) {
    return std::shared_ptr<JobPrompts>(std::shared_ptr<void>(), &runner);
}

// A usage error: one line on standard error.
int UsageError(const std::string& error) {
    std::cerr << "melodrift-cli: " << error << " (see --help)\n";
    return kExitUsage;
}

// The text of an -i file, "-" being standard input; nothing with why when it cannot be read.
std::optional<std::string> ReadInputFile(const std::string& name, std::string& why) {
    std::ostringstream text;
    if (name == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    if (platform::IsFolder(name)) {
        why = "it is a folder";
        return std::nullopt;
    }
    // Not platform::OpenForReading: a pipe (a shell's <(...)) is a good list too.
    std::ifstream in(platform::PathFromUtf8(name), std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    text << in.rdbuf();
    if (in.bad()) {
        why = "a read failed";
        return std::nullopt;
    }
    return text.str();
}

// The folder the files go to: the one given, made absolute here since the converter works
// inside it; else the current folder.
std::string SaveFolder(const CliOptions& options) {
    if (!options.folder.empty()) return platform::AbsolutePath(options.folder);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? platform::AbsolutePath(".") : platform::PathToUtf8(current);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    PrepareConsole();
    ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.ok) return UsageError(parsed.error);
    CliOptions& options = parsed.options;
    if (options.help) {
        std::cout << HelpText();
        return kExitCompleted;
    }
    if (options.version) {
        std::cout << "Melodrift " << melodrift::kVersionText << '\n';
        return kExitCompleted;
    }
    if (options.checkUpdate) return RunUpdateCheckCommand(std::cout, std::cerr);

    for (const std::string& file : options.inputFiles) {
        std::string why;
        const std::optional<std::string> text = ReadInputFile(file, why);
        if (!text) return UsageError("cannot read the input file " + file + ": " + why);
        for (std::string& link : LinksOfList(*text)) options.urls.push_back(std::move(link));
    }
    if (options.urls.empty()) return UsageError("no video address given (the input holds none)");
    if (!options.output.empty() && options.urls.size() > 1) {
        return UsageError("-o names the file of one link, but the input holds " +
                          std::to_string(options.urls.size()) +
                          " (-d chooses the folder of several)");
    }

    // The command line's own defaults, never the window's saved choices: the same command does
    // the same whatever the window last saved, and the settings are neither read nor written.
    JobSession::Request request;
    request.kind = options.kind;
    request.quality =
        options.quality.value_or(request.kind == 1 ? kDefaultVideoQuality : kDefaultAudioQuality);
    request.saveFolder = SaveFolder(options);
    request.retries = options.retries;
    g_settings.DelVideoCheck = options.keepVideo ? 1 : 0;
    std::string outputPath;
    if (!options.output.empty()) {
        std::filesystem::path named = platform::PathFromUtf8(options.output);
        if (named.is_relative()) named = platform::PathFromUtf8(request.saveFolder) / named;
        outputPath = platform::AbsolutePath(platform::PathToUtf8(named));
        if (!named.has_filename() || platform::IsFolder(outputPath))
            return UsageError("-o names a file, and " + options.output + " is a folder");
        // A file of that name is the user's: it is not replaced, and the download not begun.
        if (platform::FileExists(outputPath)) {
            std::cerr << "melodrift-cli: " << outputPath
                      << " exists; it is left alone (remove it, or name another file)\n";
            return kExitDisk;
        }
        request.saveFolder = platform::PathToUtf8(platform::PathFromUtf8(outputPath).parent_path());
    }
    SetDownloadRateLimit(options.limitRate);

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
    CliRunner runner(options, outputPath, *queue, session);
    session.SetPrompts(Borrowed(runner));
    // Traced on the jobs' threads, printed on the main one in order with what the jobs post.
    if (options.talk == CliOptions::Talk::Verbose) {
        SetTraceSink([queue, &runner](JobId job, const std::string& line) {
            queue->Push(
                CliEvent{CliEvent::Kind::Call, [&runner, job, line] { runner.Traced(job, line); }});
        });
    }
    const int status = runner.Run(request);
    SetTraceSink({});
    std::cout << std::flush;
    return status;
}
