/*
 * Words the question a window asks before closing while jobs still run or wait, and carries out
 * the close. Question() derives the two counts from the session. Finish() takes its snapshots of
 * the waiting and failed jobs first, then stops the session with BeginClose, WaitToClose and
 * FinishClose in that order, and finally saves the rows worth keeping.
 */
#include "presenters/window_close.h"

#include <set>

#include "presenters/grid_model.h"
#include "presenters/job_session.h"
#include "presenters/saved_jobs.h"

namespace {

// The noun is singular only for exactly one, so 0 gives "0 downloads".
std::string Downloads(int count) {
    return std::to_string(count) + (count == 1 ? " download" : " downloads");
}

}  // namespace

std::string CloseQuestionText(int running, int waiting) {
    // Counts at or below zero are treated as none; (2, 1) gives "2 downloads are running and 1 is
    // waiting. Stop them and exit?" followed by the closing sentence.
    if (running <= 0 && waiting <= 0) return {};
    std::string counts;
    if (running > 0 && waiting > 0)
        counts = Downloads(running) + (running == 1 ? " is" : " are") + " running and " +
                 std::to_string(waiting) + (waiting == 1 ? " is" : " are") + " waiting.";
    else if (running > 0)
        counts = Downloads(running) + (running == 1 ? " is running." : " are running.");
    else
        counts = Downloads(waiting) + (waiting == 1 ? " is waiting." : " are waiting.");
    const bool one = running + waiting == 1;
    return counts + (one ? " Stop it and exit?" : " Stop them and exit?") +
           " What was downloaded is kept, and the list comes back at the next start.";
}

std::string WindowClose::Question() const {
    const int waiting = static_cast<int>(m_session.WaitingJobs().size());
    // Running is the unfinished jobs less the waiting ones, so Unfinished() must count waiting
    // jobs too; 5 unfinished with 2 waiting reads as 3 running.
    const int running = static_cast<int>(m_session.Unfinished()) - waiting;
    return CloseQuestionText(running, waiting);
}

std::string WindowClose::Finish(const std::string& listFile, std::chrono::milliseconds limit) {
    // Which jobs waited must be known before the close takes them out of the queue.
    const std::vector<JobId> waitingJobs = m_session.WaitingJobs();
    const std::set<JobId> waiting(waitingJobs.begin(), waitingJobs.end());
    // The failed rows are also read from the grid before the session is stopped, so both sets
    // describe the jobs as they stood when the close began.
    const std::set<JobId> failed = FailedJobs(m_grid);
    m_session.BeginClose();
    m_session.WaitToClose(limit);
    m_session.FinishClose();
    // An empty path skips the save and reports no error.
    if (listFile.empty()) return {};
    return SaveJobList(listFile, JobsToKeep(m_grid, waiting, failed));
}
