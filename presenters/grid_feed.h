#pragma once

#include "presenters/grid_model.h"
#include "presenters/job_session.h"

// The download grid fed from a job session, the same for every window: a link's row is made when
// the link is given, so that the links keep their order and one whose page cannot be read says
// so there; a job started by the button gets its row when it names its file. A job waits for its
// row, so what it was asked for is still its own.
class GridFeed final : public SessionListener {
public:
    explicit GridFeed(GridModel& rows) : m_rows(rows) {}

    void OnJobAdded(const JobAdded& added) override;
    void OnJobRow(const JobRow& row) override;
    void OnStatus(const JobStatus& status) override;
    void OnEnded(const JobEnded& ended) override;
    void OnWaitingDropped(JobId job) override;

private:
    GridModel& m_rows;
};
