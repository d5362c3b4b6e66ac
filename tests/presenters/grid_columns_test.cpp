#include "presenters/grid_columns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(GridColumns, HeadingsInOrder) {
    std::vector<std::string> headings;
    for (const GridColumn& column : GridColumns()) headings.emplace_back(column.heading);
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Video", "Speed", "Progress", "Size", "Time left"}));
    // Only the title takes what the others leave; the figure is drawn as a bar.
    for (int column = 0; column < static_cast<int>(GridColumns().size()); ++column) {
        EXPECT_EQ(GridColumns()[column].widest.empty(), column == kColumnVideo) << column;
        EXPECT_EQ(GridColumns()[column].shape == CellShape::Bar, column == kColumnProgress)
            << column;
    }
}

GridRow Transferring(TransferFigures figures, int percent = 0) {
    GridRow row;
    row.title = "Evening Tone.mp4";
    row.status = "Downloading..";
    row.percent = percent;
    row.streamSize = figures.size;
    row.transfer = figures;
    return row;
}

// Every cell of a row in the states it goes through, column by column.
TEST(GridColumns, CellTexts) {
    GridRow fresh;
    fresh.title = "https://video.test/watch?v=a";
    GridRow over = Transferring({4194304, 4194304, 831795.2, 0, std::nullopt}, 100);
    over.transfer.reset();
    over.status = "Job completed successfully.";
    struct Case {
        const char* name;
        GridRow row;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"new row", fresh, {"https://video.test/watch?v=a", "", "0%", "", ""}},
        {"known length",
         Transferring({4194304, 0, 831795.2, 5, std::nullopt}, 12),
         {"Evening Tone.mp4", "Downloading..", "12%", "4.0 MB", "0:05 (812.3 KB/s)"}},
        {"no speed yet",
         Transferring({4194304, 0, std::nullopt, std::nullopt, std::nullopt}),
         {"Evening Tone.mp4", "Downloading..", "0%", "4.0 MB", "--"}},
        {"stalled",
         Transferring({4194304, 9000, 0.0, std::nullopt, std::nullopt}, 1),
         {"Evening Tone.mp4", "Downloading..", "1%", "4.0 MB", "-- (0.0 KB/s)"}},
        {"no length: busy bar",
         Transferring({0, 9000, 831795.2, std::nullopt, std::nullopt}, 0),
         {"Evening Tone.mp4", "Downloading..", "", "--", "-- (812.3 KB/s)"}},
        {"longest forecast",
         Transferring({1073689395, 1073689394, 1048524.0, 359999, std::nullopt}, 99),
         {"Evening Tone.mp4", "Downloading..", "99%", "1023.9 MB", "99:59:59 (1023.9 KB/s)"}},
        {"over: the size stays, the forecast goes",
         over,
         {"Evening Tone.mp4", "Job completed successfully.", "100%", "4.0 MB", ""}},
        {"stalled for a while",
         Transferring({4194304, 9000, 0.0, std::nullopt, 12}, 1),
         {"Evening Tone.mp4", "Stalled..   nothing has arrived for 0:12", "1%", "4.0 MB",
          "-- (0.0 KB/s)"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> cells;
        for (const GridColumn& column : GridColumns()) cells.push_back(column.text(c.row));
        EXPECT_EQ(cells, c.cells) << c.name;
    }
}

// An ended row shows its mark where a running one shows its figure, and a stream without a
// length shows, once over, the bytes it got.
TEST(GridColumns, EndedRows) {
    struct Case {
        RowState state;
        std::uint64_t streamSize;
        std::vector<std::string> cells;  // Progress, Size
    };
    const Case cases[] = {
        {RowState::Finished, 4194304, {"\u2714 Done", "4.0 MB"}},
        {RowState::Failed, 4194304, {"\u2716 Failed", "4.0 MB"}},
        {RowState::Stopped, 4194304, {"\u25A0 Stopped", "4.0 MB"}},
        {RowState::Finished, 0, {"\u2714 Done", "8.8 KB"}},
        {RowState::Stopped, 0, {"\u25A0 Stopped", "8.8 KB"}},
    };
    for (const Case& c : cases) {
        GridRow row = Transferring({c.streamSize, 9000, 0.0, std::nullopt, std::nullopt}, 100);
        row.received = 9000;
        row.transfer.reset();
        row.ended = true;
        row.state = c.state;
        EXPECT_EQ((std::vector<std::string>{PercentCellText(row), SizeCellText(row)}), c.cells)
            << c.cells[0];
    }
    // While it runs, the length is unknown: "--".
    GridRow running = Transferring({0, 9000, 0.0, std::nullopt, std::nullopt});
    running.received = 9000;
    EXPECT_EQ(SizeCellText(running), "--");
}

// Each end's mark keeps 3:1 against the row it stands on, on light, dark, tinted and selected
// rows, and the three ends keep three colours.
TEST(GridColumns, EndMarksStandOutOnEveryRow) {
    const skin::Argb backgrounds[] = {
        skin::MakeArgb(0xff, 0xff, 0xff), skin::MakeArgb(0, 0, 0),
        skin::MakeArgb(0x30, 0x30, 0x30), skin::MakeArgb(0x30, 0x8c, 0xc6),
        skin::MakeArgb(0x2e, 0xa0, 0x43), skin::MakeArgb(0xe0, 0x3c, 0x31),
        skin::MakeArgb(0x80, 0x80, 0x80), skin::MakeArgb(0xf0, 0xf0, 0xf0),
        skin::MakeArgb(0x1e, 0x3a, 0x5f),
    };
    for (const skin::Argb background : backgrounds) {
        std::set<skin::Argb> colours;
        for (const RowState state : {RowState::Finished, RowState::Failed, RowState::Stopped}) {
            const skin::Argb colour = EndMarkColour(state, background);
            EXPECT_GE(skin::ContrastRatio(colour, background), kEndMarkContrast)
                << std::hex << background << " " << static_cast<int>(state);
            colours.insert(colour);
        }
        EXPECT_EQ(colours.size(), 3u) << std::hex << background;
    }
    EXPECT_TRUE(EndMark(RowState::Running).empty());
}

TEST(GridColumns, Forecast) {
    const std::pair<TransferFigures, const char*> cells[] = {
        {TransferFigures{4194304, 0, 831795.2, 5, std::nullopt}, "0:05 (812.3 KB/s)"},
        {TransferFigures{0, 9000, 831795.2, std::nullopt, std::nullopt}, "-- (812.3 KB/s)"},
        {TransferFigures{4194304, 9000, 0.0, std::nullopt, std::nullopt}, "-- (0.0 KB/s)"},
        {TransferFigures{4194304, 0, std::nullopt, std::nullopt, std::nullopt}, "--"},
    };
    for (const auto& [figures, text] : cells) EXPECT_EQ(ForecastText(figures), text);
}

// A column's widest usual text is what its formatter gives at the far end of its range, so a
// view that sizes the column for it cuts none of the usual texts.
TEST(GridColumns, WidestTextsAreFormattersTexts) {
    const GridRow widest =
        Transferring({1073689395, 1073689394, 1048524.0, 359999, std::nullopt}, 100);
    for (const int column : {kColumnProgress, kColumnSize, kColumnTimeLeft})
        EXPECT_EQ(GridColumns()[column].widest, GridColumns()[column].text(widest)) << column;
}

}  // namespace
