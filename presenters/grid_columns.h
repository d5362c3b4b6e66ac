#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jobs/job_status.h"
#include "jobs/transfer_figures.h"
#include "presenters/skin_colours.h"

// Where a row's job stands; the three ends each have a mark and a colour of their own.
enum class RowState {
    Running,   // running or waiting
    Finished,  // its files are saved
    Failed,    // it failed, or its conversion did (the video is kept)
    Stopped,   // stopped by the user, or taken out of the queue before it ran
};

// What the download grid knows of one job's row. A row belongs to one job for good.
struct GridRow {
    JobId job = 0;
    std::string title;   // the video's file name; the link itself until the job has a title
    std::string status;  // the job's latest status text
    int percent = 0;     // the download's figure, as the job last gave it
    // The stream's length once a download has shown its figures (0: the server gave none).
    // It stays after the download is over.
    std::optional<std::uint64_t> streamSize;
    // The download's figures while it is under way; empty once it is over or before it began.
    std::optional<TransferFigures> transfer;
    // The bytes the download had when its figures last came; it stays after the download is over.
    std::uint64_t received = 0;

    // What the job was asked to do (known for the jobs of this run).
    std::string url;  // empty: unknown
    int kind = -1;    // 0 audio, 1 video; -1 unknown
    int quality = -1;

    // How it ended: the grid changes an ended row only through its own actions.
    bool ended = false;
    bool completed = false;  // ended with the completion question
    RowState state = RowState::Running;
    std::string file;    // the result file under the name actually used; empty: none
    std::string folder;  // where the result or a kept part is; empty: nothing was left

    // A download under way whose length is unknown: a busy bar, not a percentage.
    bool Busy() const { return transfer && transfer->size == 0; }
};

// How a view draws a column's cells.
enum class CellShape {
    Text,
    Bar,  // the row's percentage as a bar beside its text; a busy bar while Busy()
};

// One column of the grid: everything a view needs to show it. Adding a column is one entry in
// the table (grid_columns.cpp) and the formatter it names.
struct GridColumn {
    std::string_view heading;
    std::string (*text)(const GridRow& row);
    // The widest of the column's usual texts, which a view sizes it for; empty: the column takes
    // the room the others leave.
    std::string_view widest;
    CellShape shape = CellShape::Text;
};

// The columns, left to right.
std::span<const GridColumn> GridColumns();

// Columns that the grid's rules and views name.
inline constexpr int kColumnVideo = 0;
inline constexpr int kColumnSpeed = 1;
inline constexpr int kColumnProgress = 2;
inline constexpr int kColumnSize = 3;
inline constexpr int kColumnTimeLeft = 4;

// The cells' texts, each also a column's formatter.
// The job's latest status; "Stalled.." with how long nothing has come while the download is
// stalled.
std::string StatusCellText(const GridRow& row);
// "30%"; empty under a busy bar; an ended row's mark ("✔ Done") instead of a figure.
std::string PercentCellText(const GridRow& row);
// The stream's size, "--" while its length is unknown, empty before any figures; a stream
// without a length, once over, shows the bytes it got.
std::string SizeCellText(const GridRow& row);
// While the download is under way the time left and, once known, the recent speed it rests on:
// "3:05 (812.3 KB/s)", "-- (0.0 KB/s)"; empty otherwise.
std::string TimeLeftCellText(const GridRow& row);
// The time left with the speed, of any figures.
std::string ForecastText(const TransferFigures& figures);

// An ended row's mark, which stands in its "Progress" cell in place of a bar that would read
// full for a failure; empty for a running row.
std::string_view EndMark(RowState state);
// The colour of an ended row's mark on the given row background: the state's own hue, mixed
// toward black or white as far as it takes to keep 3:1 contrast (WCAG's least for a symbol).
skin::Argb EndMarkColour(RowState state, skin::Argb background);
inline constexpr double kEndMarkContrast = 3.0;

// What the empty grid shows in its middle.
inline constexpr std::string_view kEmptyGridHint = "Drop video links here, or use \"Add links\".";
