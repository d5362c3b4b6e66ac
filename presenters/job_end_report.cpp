/*
 * Decides how a job's end is told: nothing while the program is closing, a desktop notification
 * when the user is elsewhere, and a message box for a job not made from a link. BoxFor picks the
 * box's kind and text from the outcome; JobEndPresenter asks the view whether the user is here,
 * then notifies and shows the box as TellingFor decides.
 */
#include "presenters/job_end_report.h"

#include "jobs/download_job.h"
#include "platform/file_system.h"

namespace {

constexpr std::string_view kCompletionQuestion = "Job completed successfully. Open the directory?";
constexpr std::string_view kAnalysisFailed =
    "Cannot download the video at this time, please try later.";

std::string FileName(const std::string& path) {
    return platform::PathToUtf8(platform::PathFromUtf8(path).filename());
}

// The job as the user knows it: what it saved, else its title, else the link it was given.
std::string JobName(const DownloadJobOutcome& outcome) {
    // A saved file's name comes first, then the title, then the address, each on one line; empty
    // when all are empty.
    if (!outcome.files.empty()) return FileName(outcome.files.front());
    std::string name = OneLine(outcome.title);
    if (name.empty()) name = OneLine(outcome.address);
    return name;
}

JobEndBox BoxFor(const JobEnded& ended) {
    const DownloadJobOutcome& outcome = ended.outcome;
    JobEndBox box;
    box.job = JobName(outcome);
    // A broken-off job gets the fixed text whatever outcome.end says.
    if (ended.brokeOff) {
        box.kind = JobEndBox::Kind::Failure;
        box.text = kAnalysisFailed;
        return box;
    }
    switch (outcome.end) {
        case JobEnd::Completed:
            box.kind = JobEndBox::Kind::Completion;
            box.text = kCompletionQuestion;
            box.folder = outcome.saveFolder;
            break;
        case JobEnd::Canceled:
            box.kind = JobEndBox::Kind::Notice;
            box.text = outcome.lastWord;
            break;
        case JobEnd::Failed:
        case JobEnd::ConversionFailed:
            box.kind = JobEndBox::Kind::Failure;
            // The cause comes first as its own sentence, followed by the job's last word.
            box.text = WithCause(ended.cause.text, outcome.lastWord);
            break;
    }
    return box;
}

}  // namespace

JobEndTelling TellingFor(const JobEnded& ended, bool userHere, bool closing) {
    JobEndTelling telling;
    if (closing) return telling;
    telling.notify = !userHere;
    // A job made from a link gets no box, only the notification.
    if (!ended.fromLink) telling.box = BoxFor(ended);
    return telling;
}

void JobEndPresenter::OnEnded(const JobEnded& ended) {
    const bool userHere = m_view.UserIsHere();
    const JobEndTelling telling = TellingFor(ended, userHere, m_closing);
    if (telling.notify) m_view.Notify(NoticeFor(ended.outcome, ended.cause.text));
    if (telling.box.kind != JobEndBox::Kind::None) m_view.ShowBox(telling.box, userHere);
}
