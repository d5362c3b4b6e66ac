/*
 * Passes each session event to the grid model; only a job made from a link gets its row here, and
 * a job that broke off ends as failed whatever its outcome says.
 */
#include "presenters/grid_feed.h"

void GridFeed::OnJobAdded(const JobAdded& added) {
    if (added.fromLink)
        m_rows.AddLink(added.job, added.url, added.kind, added.quality, added.waiting);
}

void GridFeed::OnJobRow(const JobRow& row) {
    m_rows.AddJob(row.job, row.title, row.request);
}

void GridFeed::OnStatus(const JobStatus& status) {
    m_rows.ApplyStatus(status);
}

void GridFeed::OnEnded(const JobEnded& ended) {
    m_rows.End(ended.finish, ended.brokeOff ? JobEnd::Failed : ended.outcome.end,
               ended.outcome.keptPart);
}

void GridFeed::OnWaitingDropped(JobId job) {
    m_rows.CancelWaiting(job);
}
