#include "presenters/grid_columns.h"

#include <array>

namespace {

std::string TitleText(const GridRow& row) { return row.title; }
std::string StatusText(const GridRow& row) { return row.status; }

// The usual widest texts: a download's longest progress text, a full percentage, a size just short
// of the next unit, and a forecast near the longest one kept (100 hours).
constexpr std::array kColumns{
    GridColumn{"Video", TitleText, {}},
    GridColumn{"Speed", StatusText, "Downloading..   Read 9999.99 MBytes (99999.9 KB/s)"},
    GridColumn{"Progress", PercentCellText, "100%", CellShape::Bar},
    GridColumn{"Size", SizeCellText, "1023.9 MB"},
    GridColumn{"Time left", TimeLeftCellText, "99:59:59 (1023.9 KB/s)"},
};

static_assert(kColumns[kColumnVideo].heading == "Video" && kColumns[kColumnSpeed].heading == "Speed" &&
              kColumns[kColumnProgress].shape == CellShape::Bar && kColumns[kColumnSize].heading == "Size" &&
              kColumns[kColumnTimeLeft].heading == "Time left");

}  // namespace

std::span<const GridColumn> GridColumns() { return kColumns; }

std::string PercentCellText(const GridRow& row) {
    return row.Busy() ? std::string() : std::to_string(row.percent) + "%";
}

std::string SizeCellText(const GridRow& row) {
    if (!row.streamSize) return {};
    return *row.streamSize == 0 ? "--" : SizeText(*row.streamSize);
}

std::string TimeLeftCellText(const GridRow& row) {
    return row.transfer ? ForecastText(*row.transfer) : std::string();
}

std::string ForecastText(const TransferFigures& figures) {
    std::string text = TimeLeftText(figures.secondsLeft);
    if (figures.bytesPerSecond) text += " (" + SpeedText(*figures.bytesPerSecond) + ")";
    return text;
}
