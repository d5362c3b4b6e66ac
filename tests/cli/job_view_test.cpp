// The live line of a download: its status text, and at the right the stream's size, recent
// speed, time left and percentage, all read from the job's row in the grid model.
#include "cli/job_view.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <sstream>
#include <string>

namespace {

struct NoControl final : JobControl {
    bool Stop(JobId) override { return false; }
    bool CancelWaiting(JobId) override { return false; }
    void DownloadAgain(const std::string&, int, int) override {}
    void AddLinks(const std::string&) override {}
};

constexpr JobId kJob = 41;

// One job's row, and a view of it as line 0.
struct OneJob {
    explicit OneJob(std::ostream& out, bool live = true, int width = 160,
                    std::ostream* results = nullptr)
        : view(rows, out, live, width, results) {
        rows.AddLink(kJob, "https://v.test/watch?v=tone", 0, 1, false);
        rows.AddJob(kJob, "Evening Tone.mp4");
        view.Show(0, kJob);
    }
    void Status(const std::string& text, int percent,
                const std::optional<TransferFigures>& transfer = std::nullopt) {
        JobStatus status;
        status.job = kJob;
        status.kind = transfer ? JobStatus::Kind::Progress : JobStatus::Kind::Text;
        status.text = text;
        status.percent = percent;
        status.transfer = transfer;
        rows.ApplyStatus(status);
        view.Update(0);
    }

    NoControl control;
    GridModel rows{control};
    JobView view;
};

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
        // No length, no share of it: the speed alone, as the window's busy bar shows no figure.
        {"unknown length", TransferFigures{0, 1048576, 831795.2, std::nullopt, std::nullopt},
         " | 812.3 KB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        OneJob job(out);
        job.Status(kProgressText, 25, c.figures);
        job.view.Refresh(true);
        const std::string line = LastLine(out);
        EXPECT_EQ(line, "[1] Evening Tone.mp4 | " + kProgressText + c.right);
    }
}

TEST(JobViewLiveLine, FiguresFollowTheClockAndEndWithTheDownload) {
    std::ostringstream out;
    OneJob job(out);
    job.Status(kProgressText, 25, kRunning);
    EXPECT_TRUE(job.rows.Transferring());

    // No byte for a while: the same status, newer figures; once the stall is long enough to
    // name, the line says so as the window's row does.
    const auto stalled = [](std::optional<std::int64_t> seconds) {
        return [seconds](JobId) {
            return std::optional(TransferFigures{4194304, 1048576, 0.0, std::nullopt, seconds});
        };
    };
    job.rows.RefreshTransfers(stalled(std::nullopt));
    job.view.FiguresMoved();
    job.view.Refresh(true);
    EXPECT_TRUE(LastLine(out).ends_with("| 4.0 MB, 0.0 KB/s, -- left 25%")) << LastLine(out);
    job.rows.RefreshTransfers(stalled(7));
    job.view.FiguresMoved();
    job.view.Refresh(true);
    EXPECT_EQ(LastLine(out),
              "[1] Evening Tone.mp4 | Stalled..   nothing has arrived for 0:07 | "
              "4.0 MB, 0.0 KB/s, -- left 25%");

    // Past the download only the size is left to tell; later figures change nothing.
    job.Status("Download completed, Converting audio.. Please wait for a few minutes.", -1);
    EXPECT_FALSE(job.rows.Transferring());
    job.rows.RefreshTransfers([](JobId) { return std::optional(kRunning); });
    job.view.Refresh(true);
    EXPECT_EQ(LastLine(out),
              "[1] Evening Tone.mp4 | Download completed, Converting audio.. Please wait for a few "
              "minutes. | 4.0 MB");
}

// The columns a terminal gives a line, as the C library's own tables count them.
int TerminalColumnsOf(const std::string& line) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    EXPECT_NE(utf8, locale_t{});
    const locale_t before = uselocale(utf8);
    int columns = 0;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < line.size();) {
        wchar_t point = 0;
        const std::size_t length = std::mbrtowc(&point, line.data() + i, line.size() - i, &state);
        if (length == 0 || length > line.size()) break;
        columns += std::max(0, wcwidth(point));
        i += length;
    }
    uselocale(before);
    freelocale(utf8);
    return columns;
}

// A line that spilled over would wrap, and the redraw would leave rows behind: titles of wide
// characters (two columns each) and of combining marks (none) are cut by their columns.
TEST(JobViewLiveLine, NarrowTerminalsKeepOneLinePerJob) {
    for (const std::string title :
         {"A title long enough to need cutting on any terminal.mp4",
          "\u65e5\u672c\u8a9e\u306e\u30bf\u30a4\u30c8\u30eb\u3068\u97f3\u697d\u306e\u65c5.mp4",
          "Caf\u00e9 \u00dcn\u00efcode \u65e5\u672c \u266b.mp4",
          "\U0001F600\U0001F3B5\U0001F3B6\U0001F3B8 party mix \U0001F389\U0001F389.mp4",
          "Cafe\u0301 e\u0301te\u0301 a\u0300 la re\u0301union de\u0301cide\u0301e.mp4"}) {
        for (const int width : {80, 40, 24, 20, 12}) {
            SCOPED_TRACE(title + " at " + std::to_string(width));
            std::ostringstream out;
            OneJob job(out, true, width);
            job.rows.AddJob(kJob, title);
            job.Status(kProgressText, 25, kRunning);
            job.view.Refresh(true);
            const std::string line = LastLine(out);
            EXPECT_LT(TerminalColumnsOf(line), width) << line;
            EXPECT_TRUE(line.ends_with(" 25%")) << line;
            // The figures are whole or not there at all.
            if (line.find(" left") != std::string::npos) {
                EXPECT_TRUE(line.ends_with(" | 4.0 MB, 812.3 KB/s, 0:04 left 25%"));
            }
        }
    }
}

// A saved file's path goes to the results, whole and unfiltered, while the live lines (on the
// same terminal, as often) make room for it and come back below it.
TEST(JobViewLiveLine, ResultsGoToTheirOwnStreamAndTheLiveLinesStayBelow) {
    std::ostringstream progress;
    std::ostringstream results;
    OneJob job(progress, true, 160, &results);
    job.Status(kProgressText, 25, kRunning);
    job.view.Refresh(true);
    const std::size_t drawn = progress.str().size();

    const std::string path = "/music/Evening\tTone \xE2\x99\xAB.mp3";
    job.view.Result(path);
    EXPECT_EQ(results.str(), path + "\n");
    const std::string after = progress.str().substr(drawn);
    EXPECT_TRUE(after.starts_with("\x1b[1F\x1b[J")) << after;
    EXPECT_TRUE(after.ends_with("25%\x1b[K\n")) << after;
}

// Off a terminal the changes are plain lines: each status text, the job's title once it has one,
// and a download's progress only at each tenth of the way.
TEST(JobViewPlainLines, StatusesTitleAndProgressByTenths) {
    std::ostringstream out;
    NoControl control;
    GridModel rows{control};
    JobView view(rows, out, false, 80);
    rows.AddLink(kJob, "https://v.test/watch?v=tone", 0, 1, false);
    view.Show(0, kJob);
    const auto status = [&](const std::string& text, int percent, bool download) {
        JobStatus news;
        news.job = kJob;
        news.text = text;
        news.percent = percent;
        if (download)
            news.transfer =
                TransferFigures{1000, 10 * std::uint64_t(percent), 5000.0, 1, std::nullopt};
        rows.ApplyStatus(news);
        view.Update(0);
    };
    status("Analyse the video page..  Read 1497 Bytes", -1, false);
    rows.AddJob(kJob, "Evening Tone.flv");
    view.Update(0);
    for (const int percent : {3, 7, 23, 29, 100}) status("Downloading..", percent, true);
    status("Converting...", -1, false);
    EXPECT_EQ(out.str(),
              "[1] Analyse the video page..  Read 1497 Bytes\n"
              "[1] Evening Tone.flv\n"
              "[1] Downloading.. (3%)\n"
              "[1] Downloading.. (23%)\n"
              "[1] Downloading.. (100%)\n"
              "[1] Converting...\n");
}

}  // namespace
