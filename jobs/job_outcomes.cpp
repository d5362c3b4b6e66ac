#include "jobs/job_outcomes.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// Far more than can end between two turns of any front end's loop.
constexpr std::size_t kKeptOutcomes = 4 * kMaxJobs;

std::mutex g_outcomesLock;
std::deque<DownloadJobOutcome>& Outcomes() {
    // Never destroyed: a job may still end while the process exits.
    static auto* outcomes = new std::deque<DownloadJobOutcome>();
    return *outcomes;
}

}  // namespace

void NoteJobOutcome(const DownloadJobOutcome& outcome) {
    if (outcome.slot < 0 || outcome.job == 0) return;
    std::lock_guard<std::mutex> hold(g_outcomesLock);
    std::deque<DownloadJobOutcome>& outcomes = Outcomes();
    outcomes.push_back(outcome);
    if (outcomes.size() > kKeptOutcomes) outcomes.pop_front();
}

std::optional<DownloadJobOutcome> TakeJobOutcome(JobId job) {
    std::lock_guard<std::mutex> hold(g_outcomesLock);
    std::deque<DownloadJobOutcome>& outcomes = Outcomes();
    const auto found = std::find_if(outcomes.begin(), outcomes.end(),
                                    [job](const DownloadJobOutcome& outcome) { return outcome.job == job; });
    if (found == outcomes.end()) return std::nullopt;
    DownloadJobOutcome outcome = std::move(*found);
    outcomes.erase(found);
    return outcome;
}
