#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include "presenters/grid_model.h"

// How melodrift-cli shows its jobs: a view of the grid model's rows, as the window's grid is. On
// a terminal every shown job has one live line (title, status text, and at the right the
// stream's size, recent speed, time left and percentage) at the bottom, redrawn in place;
// everything else is printed above it. Elsewhere the changes are plain lines, progress thinned
// to every tenth of the way. Results (the saved files) go to a stream of their own. The rows
// hold what is known of the jobs; the view keeps only what it has drawn and printed.
class JobView final {
public:
    // results: where Result writes; out itself when not given.
    JobView(const GridModel& rows, std::ostream& out, bool live, int width,
            std::ostream* results = nullptr);
    JobView(const JobView&) = delete;
    JobView& operator=(const JobView&) = delete;

    // Lines are numbered by the links' order. The job's line is shown from now on (a waiting
    // job's once it is under way), and says what the job's row holds.
    void Show(int line, JobId job);
    // The line's row has news: a plain line for a new title or status (progress thinned), or a
    // redraw.
    void Update(int line);
    // The figures of the downloads under way moved on with the clock: the live lines redraw.
    void FiguresMoved() { m_dirty = true; }
    // Whether the jobs have live lines, redrawn in place.
    bool Live() const { return m_live; }
    // A line that stays, about one line's job.
    void Print(int line, const std::string& text);
    // A line that stays, about the whole run.
    void Note(const std::string& line);
    // A line of the results, unchanged (a path is given as it is).
    void Result(const std::string& line);
    // The live line goes away; its last lines were printed with Print.
    void EndJob(int line);
    // Draws the live lines if they changed and the last drawing is old enough (or force).
    void Refresh(bool force = false);
    // Clears the live lines so that the caller can write a prompt; Refresh draws them again.
    void ClearForInput();

private:
    // What was last printed of a shown row (plain output) or seen of it (live lines).
    struct Printed {
        JobId job = 0;
        std::string title;
        std::string text;
        int percent = -1;
        int tenth = -1;  // plain output: the last tenth of the way printed
        std::string thinnedText;
        std::chrono::steady_clock::time_point thinnedAt{};
    };

    std::string Prefix(int line) const;
    // The job's row; nullptr when the grid has none.
    const GridRow* RowOf(const Printed& printed) const;
    std::string LiveText(int line, const Printed& printed) const;
    void EraseLive();
    void DrawLive();

    const GridModel& m_rows;
    std::ostream& m_out;
    std::ostream& m_results;
    bool m_live;
    int m_width;
    std::map<int, Printed> m_shown;
    int m_drawnLines = 0;
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_drawnAt{};
};
