#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "jobs/transfer_figures.h"

// How melodrift-cli shows its jobs. On a terminal every running job has one live line (title,
// status text, and at the right the stream's size, recent speed, time left and percentage) at
// the bottom, redrawn in place; everything else is printed above it. Elsewhere the changes are
// plain lines, progress thinned to every tenth of the way. Results (the saved files) go to a
// stream of their own.
class JobView final {
public:
    // results: where Result writes; out itself when not given.
    JobView(std::ostream& out, bool live, int width, std::ostream* results = nullptr);
    JobView(const JobView&) = delete;
    JobView& operator=(const JobView&) = delete;

    void AddJob(int job, const std::string& label);
    void SetTitle(int job, const std::string& title);
    // percent -1: no figure to show. transfer: the figures of a download under way; a status
    // without them ends the download's speed and time left, and the size stays.
    void SetStatus(int job, const std::string& text, int percent,
                   const std::optional<TransferFigures>& transfer = std::nullopt);
    // Newer figures of the download under way, as time goes by without a status.
    void UpdateTransfer(int job, const TransferFigures& transfer);
    // Whether the jobs have live lines, redrawn in place.
    bool Live() const { return m_live; }
    // True while the job's line shows a download under way.
    bool Transferring(int job) const;
    // A line that stays, about one job.
    void Print(int job, const std::string& line);
    // A line that stays, about the whole run.
    void Note(const std::string& line);
    // A line of the results, unchanged (a path is given as it is).
    void Result(const std::string& line);
    // The job's live line goes away; its last lines were printed with Print.
    void EndJob(int job);
    // Draws the live lines if they changed and the last drawing is old enough (or force).
    void Refresh(bool force = false);
    // Clears the live lines so that the caller can write a prompt; Refresh draws them again.
    void ClearForInput();

private:
    struct Line {
        std::string label;
        std::string text;
        int percent = -1;
        std::uint64_t size = 0;                   // the stream's length once told; 0: unknown
        std::optional<TransferFigures> transfer;  // while a download is under way
        int printedTenth = -1;                    // plain output: the last tenth of the way printed
        std::string printedText;
        std::chrono::steady_clock::time_point printedAt{};
    };

    std::string Prefix(int job) const;
    std::string LiveText(int job, const Line& line) const;
    static std::string TransferText(const Line& line);
    void EraseLive();
    void DrawLive();

    std::ostream& m_out;
    std::ostream& m_results;
    bool m_live;
    int m_width;
    std::map<int, Line> m_lines;
    int m_drawnLines = 0;
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_drawnAt{};
};
