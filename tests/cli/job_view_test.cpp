// The live line of a download: its status text, and at the right the stream's size, recent
// speed, time left and percentage.
#include "cli/job_view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The job's line as last drawn.
std::string LastLine(const std::ostringstream& out) {
    const std::string text = out.str();
    const std::size_t start = text.rfind("[1] ");
    const std::size_t end = text.find("\x1b[K", start);
    return start == std::string::npos ? std::string() : text.substr(start, end - start);
}

const std::string kProgressText = "Downloading..   Read 1.0 MBytes (300.0 KB/s)";
const TransferFigures kRunning{4194304, 1048576, 831795.2, 4, std::nullopt};

TEST(JobViewLiveLine, ShowsTheDownloadsFiguresBesideItsText) {
    struct Case {
        const char* name;
        TransferFigures figures;
        const char* right;  // after the status text
    };
    const Case cases[] = {
        {"running", kRunning, " | 4.0 MB, 812.3 KB/s, 0:04 left 25%"},
        {"too early for a speed",
         TransferFigures{4194304, 4095, std::nullopt, std::nullopt, std::nullopt},
         " | 4.0 MB, -- left 25%"},
        {"stalled", TransferFigures{4194304, 1048576, 0.0, std::nullopt, std::nullopt},
         " | 4.0 MB, 0.0 KB/s, -- left 25%"},
        {"unknown length", TransferFigures{0, 1048576, 831795.2, std::nullopt, std::nullopt},
         " | 812.3 KB/s 25%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        JobView view(out, true, 160);
        view.AddJob(0, "Evening Tone.mp4");
        view.SetStatus(0, kProgressText, 25, c.figures);
        view.Refresh(true);
        const std::string line = LastLine(out);
        EXPECT_EQ(line, "[1] Evening Tone.mp4 | " + kProgressText + c.right);
    }
}

TEST(JobViewLiveLine, FiguresFollowTheClockAndEndWithTheDownload) {
    std::ostringstream out;
    JobView view(out, true, 160);
    view.AddJob(0, "Evening Tone.mp4");
    view.SetStatus(0, kProgressText, 25, kRunning);
    EXPECT_TRUE(view.Transferring(0));

    // No byte for a while: the same status, newer figures.
    view.UpdateTransfer(0, TransferFigures{4194304, 1048576, 0.0, std::nullopt, std::nullopt});
    view.Refresh(true);
    EXPECT_TRUE(LastLine(out).ends_with("| 4.0 MB, 0.0 KB/s, -- left 25%")) << LastLine(out);

    // Past the download only the size is left to tell; later figures change nothing.
    view.SetStatus(0, "Download completed, Converting audio.. Please wait for a few minutes.", -1);
    EXPECT_FALSE(view.Transferring(0));
    view.UpdateTransfer(0, kRunning);
    view.Refresh(true);
    EXPECT_EQ(LastLine(out),
              "[1] Evening Tone.mp4 | Download completed, Converting audio.. Please wait for a few "
              "minutes. | 4.0 MB");
}

TEST(JobViewLiveLine, NarrowTerminalsKeepOneLinePerJob) {
    for (const int width : {80, 40, 24, 12}) {
        SCOPED_TRACE(width);
        std::ostringstream out;
        JobView view(out, true, width);
        view.AddJob(0, "A title long enough to need cutting on any terminal.mp4");
        view.SetStatus(0, kProgressText, 25, kRunning);
        view.Refresh(true);
        const std::string line = LastLine(out);
        EXPECT_LT(static_cast<int>(line.size()), width) << line;
        EXPECT_TRUE(line.ends_with(" 25%")) << line;
        // The figures are whole or not there at all.
        if (line.find(" left") != std::string::npos) {
            EXPECT_TRUE(line.ends_with(" | 4.0 MB, 812.3 KB/s, 0:04 left 25%"));
        }
    }
}

// A saved file's path goes to the results, whole and unfiltered, while the live lines (on the
// same terminal, as often) make room for it and come back below it.
TEST(JobViewLiveLine, ResultsGoToTheirOwnStreamAndTheLiveLinesStayBelow) {
    std::ostringstream progress;
    std::ostringstream results;
    JobView view(progress, true, 160, &results);
    view.AddJob(0, "Evening Tone.mp4");
    view.SetStatus(0, kProgressText, 25, kRunning);
    view.Refresh(true);
    const std::size_t drawn = progress.str().size();

    const std::string path = "/music/Evening\tTone \xE2\x99\xAB.mp3";
    view.Result(path);
    EXPECT_EQ(results.str(), path + "\n");
    const std::string after = progress.str().substr(drawn);
    EXPECT_TRUE(after.starts_with("\x1b[1F\x1b[J")) << after;
    EXPECT_TRUE(after.ends_with("25%\x1b[K\n")) << after;
}

}  // namespace
