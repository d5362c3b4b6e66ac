/*
 * Defines the download grid's columns as a fixed table. Each entry pairs a heading with the
 * function that renders a GridRow's cell and a sample of that column's widest usual text, and the
 * file also supplies those cell functions. Rows that are no longer running show an end mark in
 * place of a percentage. EndMarkColour picks a colour for that mark that stays legible against the
 * row's background.
 */
#include "presenters/grid_columns.h"

#include <array>

namespace {

// Serves as the Video column's cell function; that entry carries no sample text.
std::string TitleText(const GridRow& row) {
    return row.title;
}

// The usual widest texts: a download's longest progress text, a full percentage, a size just short
// of the next unit, and a forecast near the longest one kept (100 hours).
constexpr std::array kColumns{
    GridColumn{"Video", TitleText, {}},
    GridColumn{"Speed", StatusCellText, "Downloading..   Read 9999.99 MBytes (99999.9 KB/s)"},
    GridColumn{"Progress", PercentCellText, "100%", CellShape::Bar},
    GridColumn{"Size", SizeCellText, "1023.9 MB"},
    GridColumn{"Time left", TimeLeftCellText, "99:59:59 (1023.9 KB/s)"},
};

// The table's order must match the kColumn index constants, and this check ties the two together
// at compile time.
static_assert(kColumns[kColumnVideo].heading == "Video" &&
              kColumns[kColumnSpeed].heading == "Speed" &&
              kColumns[kColumnProgress].shape == CellShape::Bar &&
              kColumns[kColumnSize].heading == "Size" &&
              kColumns[kColumnTimeLeft].heading == "Time left");

}  // namespace

std::span<const GridColumn> GridColumns() {
    // The span views a static array, so it stays valid for the whole run of the program.
    return kColumns;
}

std::string StatusCellText(const GridRow& row) {
    // A nonzero stalledSeconds replaces the status text with how long nothing has arrived.
    if (row.transfer && row.transfer->stalledSeconds)
        return "Stalled..   nothing has arrived for " + TimeLeftText(row.transfer->stalledSeconds);
    return row.status;
}

std::string PercentCellText(const GridRow& row) {
    if (row.state != RowState::Running) return std::string(EndMark(row.state));
    // While the row is busy, the cell shows no percentage.
    return row.Busy() ? std::string() : std::to_string(row.percent) + "%";
}

std::string SizeCellText(const GridRow& row) {
    if (!row.streamSize) return {};
    if (*row.streamSize != 0) return SizeText(*row.streamSize);
    // A stream size of zero is never shown. Once the row has ended with bytes received, their
    // count appears instead; otherwise the cell shows "--".
    return row.ended && row.received > 0 ? SizeText(row.received) : "--";
}

std::string TimeLeftCellText(const GridRow& row) {
    return row.transfer ? ForecastText(*row.transfer) : std::string();
}

std::string ForecastText(const TransferFigures& figures) {
    std::string text = TimeLeftText(figures.secondsLeft);
    if (figures.bytesPerSecond) text += " (" + SpeedText(*figures.bytesPerSecond) + ")";
    return text;
}

std::string_view EndMark(RowState state) {
    switch (state) {
        case RowState::Finished:
            return "\u2714 Done";
        case RowState::Failed:
            return "\u2716 Failed";
        case RowState::Stopped:
            return "\u25A0 Stopped";
        case RowState::Running:
            break;
    }
    // A running row has no end mark and gets an empty view.
    return {};
}

skin::Argb EndMarkColour(RowState state, skin::Argb background) {
    // Green, red and amber, as ends are usually told apart; black or white, whichever stands
    // out more, is what each is pulled toward on a background too close to it.
    skin::Argb own = skin::MakeArgb(0x80, 0x80, 0x80);
    switch (state) {
        case RowState::Finished:
            own = skin::MakeArgb(0x2e, 0xa0, 0x43);
            break;
        case RowState::Failed:
            own = skin::MakeArgb(0xe0, 0x3c, 0x31);
            break;
        case RowState::Stopped:
            own = skin::MakeArgb(0xd9, 0x8e, 0x04);
            break;
        case RowState::Running:
            break;
    }
    const skin::Argb black = skin::MakeArgb(0, 0, 0);
    const skin::Argb white = skin::MakeArgb(0xff, 0xff, 0xff);
    // Black wins ties, since it is chosen whenever its contrast is at least that of white.
    const skin::Argb fallback =
        skin::ContrastRatio(background, black) >= skin::ContrastRatio(background, white) ? black
                                                                                         : white;
    // The background goes to Legible as a one-element list.
    const skin::Argb backgrounds[] = {background};
    return skin::Legible(own, fallback, backgrounds, kEndMarkContrast);
}
