#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job_status.h"

class GridModel;
class JobSession;

// A row of the download list as it is kept from one run to the next.
struct SavedJob {
    enum class State {
        Waiting,     // a link that had no free place yet: it goes back into the queue
        Unfinished,  // stopped, or still at work at the close: "Download again" continues it
        Finished,    // history, until the user removes it
        Failed,      // as Unfinished, but it stays what is left to do and reads as failed
    };
    State state = State::Unfinished;
    std::string url;
    int kind = 0;  // 0 audio, 1 video; -1 unknown
    int quality = 0;
    std::string title;
    std::string status;
    int percent = 0;
    std::optional<std::uint64_t> size;
    std::string file;  // the result file, for a finished row

    bool operator==(const SavedJob&) const = default;
};

// The rows to keep, in the grid's order. waiting: the jobs that waited for a place when the
// close began (by now the close has taken them out of the queue); failed: the jobs whose rows
// had failed by then (a job the close itself stopped comes back as stopped, however it ended).
std::vector<SavedJob> JobsToKeep(const GridModel& grid, const std::set<JobId>& waiting,
                                 const std::set<JobId>& failed);

// The jobs whose rows read as failed now.
std::set<JobId> FailedJobs(const GridModel& grid);

// The list as text, and back; nothing when the text is not such a list.
std::string EncodeJobList(const std::vector<SavedJob>& jobs);
std::optional<std::vector<SavedJob>> DecodeJobList(std::string_view text);

// The list's file, beside the settings file.
std::string JobListLocation();

// Replaces the file whole (a new file renamed over the old one), so that it is never found
// half-written. What went wrong; empty when saved.
std::string SaveJobList(const std::string& path, const std::vector<SavedJob>& jobs);

struct LoadedJobs {
    std::vector<SavedJob> jobs;
    std::string problem;  // empty: read, or there was no list
};
// A file that is no list of ours is moved aside (".bad") so that the next save destroys
// nothing, and the problem says where it went.
LoadedJobs LoadJobList(const std::string& path);

// Puts the kept rows back: waiting links into the queue as links, which start as a waiting
// link would; the others as ended rows.
void RestoreJobs(const std::vector<SavedJob>& jobs, GridModel& grid, JobSession& session);
