/*
 * Keeps the download grid's rows from one run to the next as a text file of one line per row.
 * JobsToKeep turns grid rows into SavedJob records, and EncodeJobList writes them after a format
 * header as tab-separated fields with escaped text. SaveJobList writes that text to a uniquely
 * named temporary file and renames it over the list. On the next run LoadJobList reads the file
 * with a size cap, and DecodeJobList rejects the whole list when the header, any row or the final
 * line end is wrong; a rejected file is renamed aside. RestoreJobs then puts waiting rows back
 * into the session's queue and the rest into the grid, while the set FailedJobs returns is what
 * JobsToKeep takes as failed.
 */
#include "presenters/saved_jobs.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "presenters/grid_model.h"
#include "presenters/job_session.h"

namespace {

// The first line names the format, so that a file of anything else is never taken for a list.
constexpr std::string_view kHeader = "Melodrift download list 1\n";
// The fields are state, kind, quality, percent and size, then url, title, status and file, in the
// order EncodeJobList writes and DecodeRow reads them; a row with any other count is rejected.
constexpr std::size_t kFieldCount = 9;
// Far beyond any list of rows; a larger file is no list of ours.
constexpr std::size_t kMaxListSize = 16 << 20;

// Indexed by the value of SavedJob::State, so this order must match the enum's, from Waiting at 0
// to Failed at 3; renaming an entry makes existing files undecodable.
constexpr std::string_view kStateNames[] = {"waiting", "unfinished", "finished", "failed"};

std::string_view StateName(SavedJob::State state) {
    return kStateNames[static_cast<int>(state)];
}

// A linear search that compares exactly; an unknown name, including one in a different case, gives
// nullopt, which rejects the row and so the whole list.
std::optional<SavedJob::State> StateNamed(std::string_view name) {
    for (int state = 0; state < static_cast<int>(std::size(kStateNames)); ++state)
        if (kStateNames[state] == name) return static_cast<SavedJob::State>(state);
    return std::nullopt;
}

// Fields are separated by tabs and rows by line ends; both, and the backslash, are escaped.
void AppendEscaped(std::string& out, std::string_view field) {
    // A literal backslash becomes two, so text that already reads \t in a title comes back as
    // itself rather than as a tab; a title a<tab>b is written as a\tb and can never split the row.
    for (const char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

// Reverses AppendEscaped; a backslash followed by anything but a backslash, t, n or r makes the
// field, and so the row, invalid rather than kept as written.
std::optional<std::string> Unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A backslash at the very end of a field has nothing to escape.
        if (++i == field.size()) return std::nullopt;
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

template <class Number>
std::optional<Number> NumberIn(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Empty parts are kept: "a\t\tb" gives three parts and a trailing separator gives an empty last
// part, so field counts stay exact. The views point into line, which must outlive them.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<SavedJob> DecodeRow(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() != kFieldCount) return std::nullopt;
    SavedJob job;
    const auto state = StateNamed(fields[0]);
    const auto kind = NumberIn<int>(fields[1]);
    const auto quality = NumberIn<int>(fields[2]);
    const auto percent = NumberIn<int>(fields[3]);
    auto url = Unescaped(fields[5]);
    auto title = Unescaped(fields[6]);
    auto status = Unescaped(fields[7]);
    auto file = Unescaped(fields[8]);
    // kind must be -1, 0 or 1 and percent 0 to 100; quality may be any int.
    if (!state || !kind || *kind < -1 || *kind > 1 || !quality || !percent || *percent < 0 ||
        *percent > 100 || !url || !title || !status || !file)
        return std::nullopt;
    // "-" means the size is unknown and leaves job.size empty; anything else must be an unsigned
    // 64-bit number.
    if (fields[4] != "-") {
        const auto size = NumberIn<std::uint64_t>(fields[4]);
        if (!size) return std::nullopt;
        job.size = size;
    }
    // A waiting link without its address could never start.
    if (*state == SavedJob::State::Waiting && url->empty()) return std::nullopt;
    job.state = *state;
    job.kind = *kind;
    job.quality = *quality;
    job.percent = *percent;
    job.url = std::move(*url);
    job.title = std::move(*title);
    job.status = std::move(*status);
    job.file = std::move(*file);
    return job;
}

// Keeps a file that is no list as "<file>.bad" (or .bad.1, ...); empty when it could not be.
std::string MoveAside(const std::string& path) {
    // Tries .bad, then .bad.1 up to .bad.99, skipping names already taken so that earlier bad
    // files survive. The first rename attempted decides the result: a failed rename returns empty
    // without trying the next name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string target =
            path + ".bad" + (attempt > 0 ? "." + std::to_string(attempt) : "");
        if (platform::FileExists(target)) continue;
        std::error_code error;
        std::filesystem::rename(platform::PathFromUtf8(path), platform::PathFromUtf8(target),
                                error);
        return error ? std::string() : target;
    }
    return {};
}

}  // namespace

std::set<JobId> FailedJobs(const GridModel& grid) {
    std::set<JobId> failed;
    for (int index = 0; index < grid.RowCount(); ++index) {
        const GridRow& row = grid.Row(index);
        // Only ended rows count; a row that reads Failed but has not ended is left out.
        if (row.ended && row.state == RowState::Failed) failed.insert(row.job);
    }
    return failed;
}

std::vector<SavedJob> JobsToKeep(const GridModel& grid, const std::set<JobId>& waiting,
                                 const std::set<JobId>& failed) {
    std::vector<SavedJob> jobs;
    for (int index = 0; index < grid.RowCount(); ++index) {
        const GridRow& row = grid.Row(index);
        SavedJob job;
        job.url = row.url;
        job.kind = row.kind;
        // A row with no selected entry (-1) is saved as entry 0.
        job.quality = row.quality < 0 ? 0 : row.quality;
        job.title = row.title;
        job.status = row.status;
        job.percent = row.percent;
        job.size = row.streamSize;
        // Waiting comes first, but only with an address; a waiting row without one falls through
        // to the other states. Its title becomes the link and its status and progress are cleared.
        if (waiting.contains(row.job) && !row.url.empty()) {
            job.state = SavedJob::State::Waiting;
            job.title = row.url;
            job.status.clear();
            job.percent = 0;
        } else if (row.ended && row.completed) {
            job.state = SavedJob::State::Finished;
            job.file = row.file;
        } else if (failed.contains(row.job)) {
            job.state = SavedJob::State::Failed;
        } else {
            job.state = SavedJob::State::Unfinished;
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Example: a Finished row of kind 1, quality 2, 100 percent and unknown size starts
// "finished\t1\t2\t100\t-" and goes on with a tab before each of the four escaped texts, then a
// line end. Numbers need no escaping since they hold no tab or line end.
std::string EncodeJobList(const std::vector<SavedJob>& jobs) {
    std::string out(kHeader);
    for (const SavedJob& job : jobs) {
        out += StateName(job.state);
        for (const int number : {job.kind, job.quality, job.percent})
            out += '\t' + std::to_string(number);
        out += '\t' + (job.size ? std::to_string(*job.size) : std::string("-"));
        for (const std::string* text : {&job.url, &job.title, &job.status, &job.file}) {
            out += '\t';
            AppendEscaped(out, *text);
        }
        out += '\n';
    }
    return out;
}

std::optional<std::vector<SavedJob>> DecodeJobList(std::string_view text) {
    if (!text.starts_with(kHeader)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    // Every row ends with its line end: a file cut short is found out.
    if (!text.empty() && !text.ends_with('\n')) return std::nullopt;
    std::vector<SavedJob> jobs;
    // A header alone is a valid, empty list.
    if (text.empty()) return jobs;
    // Dropping the final line end keeps Split from yielding an empty last row, which would fail
    // the field count.
    text.remove_suffix(1);
    for (const std::string_view line : Split(text, '\n')) {
        std::optional<SavedJob> job = DecodeRow(line);
        // One bad row rejects the whole list, so a partly readable file is never half loaded.
        if (!job) return std::nullopt;
        jobs.push_back(std::move(*job));
    }
    return jobs;
}

std::string JobListLocation() {
#ifdef _WIN32
    // On Windows the list sits under the platform's config directory; elsewhere it goes beside the
    // file that RegistryFileLocation names for the current user.
    return platform::ConfigDirectory() + "\\Brackenfold\\downloads.list";
#else
    const std::filesystem::path settings(
        platform::RegistryFileLocation(platform::RegistryRoot::CurrentUser));
    return (settings.parent_path() / "downloads.list").string();
#endif
}

std::string SaveJobList(const std::string& path, const std::vector<SavedJob>& jobs) {
    const std::filesystem::path target = platform::PathFromUtf8(path);
    std::error_code error;
    // If creating the folder fails, its code stays in error; should the write then fail, that
    // message is the one added to the report.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    // A name of its own, so that two programs saving at once never write into one file.
    const std::filesystem::path temporary = platform::PathFromUtf8(
        path + ".tmp." +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string bytes = EncodeJobList(jobs);
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // fail() after close covers the open, the write and the final flush, so a full disk is
        // caught here.
        written = !out.fail();
    }
    // The rename replaces the old list in one step, so a reader finds either the old file or the
    // new one.
    if (written) std::filesystem::rename(temporary, target, error);
    if (!written || error) {
        std::error_code ignored;
        // On any failure the temporary is removed, so none is left beside the list.
        std::filesystem::remove(temporary, ignored);
        return "cannot save the download list in " + path +
               (error ? ": " + error.message() : std::string());
    }
    return {};
}

LoadedJobs LoadJobList(const std::string& path) {
    LoadedJobs loaded;
    // No file means a first run: an empty list and no problem.
    if (!platform::FileExists(path)) return loaded;
    const std::optional<std::string> text = platform::ReadSmallFile(path, kMaxListSize);
    std::optional<std::vector<SavedJob>> jobs;
    // When ReadSmallFile gives no text, the file is handled like one that does not decode and is
    // moved aside.
    if (text) jobs = DecodeJobList(*text);
    if (jobs) {
        loaded.jobs = std::move(*jobs);
        return loaded;
    }
    const std::string kept = MoveAside(path);
    loaded.problem =
        path + " is not a download list this program reads, so the list starts empty; " +
        (kept.empty() ? "the file was left where it is." : "the file was kept as " + kept + ".");
    return loaded;
}

void RestoreJobs(const std::vector<SavedJob>& jobs, GridModel& grid, JobSession& session) {
    for (const SavedJob& job : jobs) {
        // Waiting rows go through session.Add, so they start or queue as any new link would; their
        // title, status and percent are not used, and no save folder is set on the request.
        if (job.state == SavedJob::State::Waiting) {
            JobSession::Request request;
            request.url = job.url;
            request.kind = job.kind;
            request.quality = job.quality;
            session.Add(std::move(request));
            continue;
        }
        GridRow row;
        row.title = job.title;
        row.status = job.status;
        row.percent = job.percent;
        row.streamSize = job.size;
        row.url = job.url;
        row.kind = job.kind;
        row.quality = job.quality;
        // Unfinished rows keep GridRow's default state with completed false; only Failed sets
        // RowState::Failed.
        row.completed = job.state == SavedJob::State::Finished;
        if (job.state == SavedJob::State::Failed) row.state = RowState::Failed;
        row.file = job.file;
        grid.Restore(std::move(row));
    }
}
