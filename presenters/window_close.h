#pragma once

#include <chrono>
#include <string>

class GridModel;
class JobSession;

// The most a close waits for jobs that do not stop (one held by a hung server, say); normally
// they stop within moments, and the close takes only that long.
inline constexpr std::chrono::milliseconds kCloseWaitLimit(10000);

// The question a close asks before anything stops; empty when nothing runs or waits.
std::string CloseQuestionText(int running, int waiting);

// Closing a window that runs jobs: ask first, with the numbers, and only then stop them. The
// list of rows is kept for the next start. A front end asks Question(); when it is empty or
// answered Yes, it calls Finish(); on No it does nothing, and no job has been touched.
class WindowClose final {
public:
    WindowClose(JobSession& session, const GridModel& grid) : m_session(session), m_grid(grid) {}

    std::string Question() const;
    // Stops every job, waits as long as they take (at most limit), keeps the list in listFile
    // (none: an empty path). What went wrong saving the list; empty when saved.
    std::string Finish(const std::string& listFile,
                       std::chrono::milliseconds limit = kCloseWaitLimit);

private:
    JobSession& m_session;
    const GridModel& m_grid;
};
