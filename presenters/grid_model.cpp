/*
 * Keeps the download grid's rows in a vector in arrival order, with a map from job identity to row
 * index that Append, RemoveRow and Reindex keep in step. Engine events find a row by its job, skip
 * it once it has ended, and tell listeners through Changed; inserts and removals are bracketed by
 * before and after callbacks. Two counters, m_transferring and m_removable, follow the rows with a
 * download under way and the rows "Remove finished rows" takes, so RefreshTransfers and
 * RemoveFinished can stop early. User actions go to JobControl, gated by the Can checks that also
 * fill the menu.
 */
#include "presenters/grid_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace {

bool Removable(const GridRow& row) {
    return row.state == RowState::Finished || row.state == RowState::Stopped;
}

// Both failure ends, and any value the switch does not list, give Failed.
RowState StateOfEnd(JobEnd end) {
    switch (end) {
        case JobEnd::Completed:
            return RowState::Finished;
        case JobEnd::Canceled:
            return RowState::Stopped;
        case JobEnd::Failed:
        case JobEnd::ConversionFailed:
            break;
    }
    return RowState::Failed;
}

const char* const kWaitingText = "Waiting";
const char* const kCanceledText = "Download canceled by user.";

}  // namespace

void GridModel::AddListener(GridListener* listener) {
    // A null or already added listener is ignored, so each listener hears each change once.
    if (listener &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void GridModel::RemoveListener(GridListener* listener) {
    std::erase(m_listeners, listener);
}

int GridModel::RowOf(JobId job) const {
    const auto found = m_rowOfJob.find(job);
    return found == m_rowOfJob.end() ? -1 : found->second;
}

GridRow* GridModel::Find(JobId job) {
    const int row = RowOf(job);
    // The pointer is into the vector, so a later Append or erase can leave it dangling.
    return row < 0 ? nullptr : &m_rows[static_cast<std::size_t>(row)];
}

std::string GridModel::Text(int row, int column) const {
    const std::span<const GridColumn> columns = GridColumns();
    // Out of range gives an empty text instead of throwing, as Row's at() would.
    if (!Valid(row) || column < 0 || column >= static_cast<int>(columns.size())) return {};
    return columns[static_cast<std::size_t>(column)].text(Row(row));
}

// The new row's index is the old count: with 3 rows it is 3. A row with job 0 gets no map entry,
// so Find never reaches it.
int GridModel::Append(GridRow row) {
    const int at = RowCount();
    for (GridListener* listener : m_listeners) listener->OnRowInserting(at);
    if (row.job != 0) m_rowOfJob[row.job] = at;
    m_rows.push_back(std::move(row));
    for (GridListener* listener : m_listeners) listener->OnRowInserted(at);
    return at;
}

// The counters are lowered before the row goes, then later rows move down one: removing row 1 of 4
// makes rows 2 and 3 into 1 and 2, and Reindex updates their map entries. The caller must pass a
// valid row.
void GridModel::RemoveRow(int row) {
    for (GridListener* listener : m_listeners) listener->OnRowRemoving(row);
    GridRow& gone = m_rows[static_cast<std::size_t>(row)];
    if (gone.transfer) --m_transferring;
    if (Removable(gone)) --m_removable;
    m_rowOfJob.erase(gone.job);
    m_rows.erase(m_rows.begin() + row);
    Reindex(row);
    for (GridListener* listener : m_listeners) listener->OnRowRemoved(row);
}

void GridModel::Reindex(int from) {
    for (int row = from; row < RowCount(); ++row)
        if (const JobId job = m_rows[static_cast<std::size_t>(row)].job; job != 0)
            m_rowOfJob[job] = row;
}

void GridModel::Changed(int row) {
    for (GridListener* listener : m_listeners) listener->OnRowChanged(row);
}

// A running row is returned untouched, so its title is not replaced here; a new row is appended
// with the given title.
GridRow* GridModel::OpenRow(JobId job, const std::string& title) {
    if (job == 0) return nullptr;
    if (GridRow* row = Find(job)) return row->ended ? nullptr : row;
    GridRow added;
    added.job = job;
    added.title = title;
    return &m_rows[static_cast<std::size_t>(Append(std::move(added)))];
}

void GridModel::AddJob(JobId job, const std::string& title,
                       const std::optional<JobRequest>& request) {
    GridRow* row = OpenRow(job, title);
    if (!row) return;
    // The job's title replaces whatever the row had, such as its link.
    row->title = title;
    if (request) {
        row->url = request->url;
        row->kind = request->kind;
        row->quality = request->quality;
    }
    Changed(RowOf(job));
}

void GridModel::AddLink(JobId job, const std::string& link, int kind, int quality, bool waiting) {
    // A row that has its job's title already keeps it.
    GridRow* row = OpenRow(job, link);
    if (!row) return;
    // What it was asked for, so that a link whose page cannot be read can be asked for again.
    row->url = link;
    // Any kind other than 1 is stored as audio, so a link's row never keeps -1.
    row->kind = kind == 1 ? 1 : 0;
    row->quality = quality;
    if (waiting) row->status = kWaitingText;
    Changed(RowOf(job));
}

// The counter moves only when figures appear or go: none to figures adds 1, figures to none takes
// 1, figures to figures leaves it. Size and received bytes change only with figures present, so
// they stay after the download ends.
void GridModel::SetTransfer(GridRow& row, const std::optional<TransferFigures>& transfer) {
    if (row.transfer.has_value() != transfer.has_value()) m_transferring += transfer ? 1 : -1;
    row.transfer = transfer;
    if (transfer) {
        row.streamSize = transfer->size;
        row.received = transfer->received;
    }
}

void GridModel::ApplyStatus(const JobStatus& status) {
    GridRow* row = Find(status.job);
    if (!row || row->ended) return;
    row->status = status.Shown();
    SetTransfer(*row, status.transfer);
    // A percent of -1 keeps the last figure.
    if (status.percent != -1) row->percent = status.percent;
    Changed(RowOf(status.job));
}

void GridModel::MarkEnded(GridRow& row, const JobFinish& finish, RowState state) {
    SetTransfer(row, std::nullopt);
    // The count is taken out under the old state and put back under the new, so a row already
    // counted as removable is not counted twice.
    if (Removable(row)) --m_removable;
    row.ended = true;
    row.completed = finish.completed;
    row.state = state;
    if (Removable(row)) ++m_removable;
    if (!finish.files.empty()) {
        row.file = finish.files.front();
        row.title = platform::PathToUtf8(platform::PathFromUtf8(row.file).filename());
    }
}

void GridModel::End(const JobFinish& finish, std::optional<JobEnd> how,
                    const std::string& keptPart) {
    GridRow* row = Find(finish.job);
    if (!row) return;
    // Without how, finish.completed true gives Completed and so Finished; false gives Failed.
    MarkEnded(*row, finish,
              StateOfEnd(how.value_or(finish.completed ? JobEnd::Completed : JobEnd::Failed)));
    // The first saved file, else the kept part, decides the folder.
    const std::string& left = !finish.files.empty() ? finish.files.front() : keptPart;
    if (!left.empty()) {
        // If absolute fails, the given path's own parent is used, which is empty for a bare file
        // name.
        std::error_code error;
        const std::filesystem::path path =
            std::filesystem::absolute(platform::PathFromUtf8(left), error);
        row->folder =
            platform::PathToUtf8((error ? platform::PathFromUtf8(left) : path).parent_path());
    }
    Changed(RowOf(finish.job));
}

void GridModel::CancelWaiting(JobId job) {
    GridRow* row = Find(job);
    if (!row || row->ended) return;
    row->status = kCanceledText;
    // A finish with only its job set: not completed, no files, so title and file stay as they
    // were.
    JobFinish dropped;
    dropped.job = job;
    MarkEnded(*row, dropped, RowState::Stopped);
    Changed(RowOf(job));
}

void GridModel::Restore(GridRow row) {
    // A fresh identity so it never meets a job of this run; it is marked ended so engine words
    // pass it by.
    row.job = NextJobId();
    row.transfer.reset();
    row.ended = true;
    // An unfinished row comes back ready to be downloaded again; a failed one still reads as
    // failed, so that "Remove finished rows" leaves it as it did before the restart.
    if (row.completed)
        row.state = RowState::Finished;
    else if (row.state != RowState::Failed)
        row.state = RowState::Stopped;
    // Counted here because Restore does not go through MarkEnded.
    if (Removable(row)) ++m_removable;
    Append(std::move(row));
}

void GridModel::RefreshTransfers(
    const std::function<std::optional<TransferFigures>(JobId)>& current) {
    // Stops as soon as no row is transferring; an empty answer from current lowers the count
    // through SetTransfer.
    for (int row = 0; row < RowCount() && m_transferring > 0; ++row) {
        GridRow& shown = m_rows[static_cast<std::size_t>(row)];
        if (!shown.transfer) continue;
        SetTransfer(shown, current(shown.job));
        Changed(row);
    }
}

void GridModel::Stop(int row) {
    if (!Valid(row) || Row(row).ended) return;
    const JobId job = Row(row).job;
    // A waiting job never runs: its row stays and says so, as a stopped job's row does.
    if (m_control.CancelWaiting(job))
        CancelWaiting(job);
    else
        m_control.Stop(job);
}

void GridModel::Delete(int row) {
    if (!Valid(row)) return;
    const GridRow& gone = Row(row);
    // The job is stopped or taken out of the queue, then the row goes at once; later words for the
    // job find no row.
    if (!gone.ended && !m_control.CancelWaiting(gone.job)) m_control.Stop(gone.job);
    RemoveRow(row);
}

void GridModel::DownloadAgain(int row) {
    if (!CanDownloadAgain(row)) return;
    const GridRow& again = Row(row);
    m_control.DownloadAgain(again.url, again.kind, again.quality);
}

void GridModel::RemoveFinished() {
    // Walks backwards so removing a row never shifts one not yet visited: rows Finished, Failed,
    // Stopped lose rows 2 and 0 and keep the failed one.
    for (int row = RowCount() - 1; row >= 0 && m_removable > 0; --row)
        if (Removable(Row(row))) RemoveRow(row);
}

bool GridModel::CanOpenFile(int row) const {
    // Looks at the disk on each call; an error counts as no file instead of throwing.
    if (!Valid(row) || !Row(row).ended || Row(row).file.empty()) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(platform::PathFromUtf8(Row(row).file), error);
}

bool GridModel::CanOpenFolder(int row) const {
    if (!Valid(row) || !Row(row).ended) return false;
    std::error_code error;
    return !Row(row).folder.empty() &&
           std::filesystem::is_directory(platform::PathFromUtf8(Row(row).folder), error);
}

bool GridModel::CanCopyAddress(int row) const {
    return Valid(row) && !Row(row).url.empty();
}

bool GridModel::CanDownloadAgain(int row) const {
    if (!Valid(row)) return false;
    const GridRow& shown = Row(row);
    // Needs a known request: an address and a kind of 0 or more.
    return shown.ended && !shown.completed && !shown.url.empty() && shown.kind >= 0;
}

RowMenuState GridModel::Menu(int row) const {
    return {CanStop(row),        CanOpenFile(row),      CanOpenFolder(row),
            CanCopyAddress(row), CanDownloadAgain(row), CanRemoveFinished()};
}

std::optional<std::string> GridModel::FileToOpen(int row) const {
    // Each getter repeats its check, so a value comes only when the action applies.
    if (!CanOpenFile(row)) return std::nullopt;
    return Row(row).file;
}

std::optional<std::string> GridModel::FolderToOpen(int row) const {
    if (!CanOpenFolder(row)) return std::nullopt;
    return Row(row).folder;
}

std::optional<std::string> GridModel::AddressToCopy(int row) const {
    if (!CanCopyAddress(row)) return std::nullopt;
    return Row(row).url;
}
