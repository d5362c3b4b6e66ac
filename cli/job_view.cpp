#include "cli/job_view.h"

#include <algorithm>

#include "cli/printable.h"
#include "presenters/grid_columns.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kPlainProgressInterval = std::chrono::seconds(1);

// Cuts a UTF-8 text (as Printable leaves it) to what fits in columns terminal columns. A line
// that spilled over would wrap, and the redraw, which moves up one row a line, would leave rows
// behind.
std::string FitColumns(const std::string& text, int columns) {
    int used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        used += TerminalColumns(point);
        if (used > columns) return text.substr(0, i);
        i += length;
    }
    return text;
}

// A running count ("Read 4095 Bytes") differs from the one before only in its figures.
std::string WithoutFigures(const std::string& text) {
    std::string rest;
    for (const char c : text) {
        if ((c < '0' || c > '9') && c != '.') rest += c;
    }
    return rest;
}

// The download's figure while a download of known length is under way; -1 otherwise.
int ShownPercent(const GridRow& row) {
    return row.transfer && !row.Busy() ? row.percent : -1;
}

// "4.0 MB, 812.3 KB/s, 5 s left" while the download runs; the size alone once it is over.
std::string TransferText(const GridRow& row) {
    const std::uint64_t size = row.streamSize.value_or(0);
    std::string text = size != 0 ? SizeText(size) : std::string();
    const auto add = [&text](const std::string& part) {
        text += (text.empty() ? "" : ", ") + part;
    };
    if (row.transfer) {
        if (row.transfer->bytesPerSecond) add(SpeedText(*row.transfer->bytesPerSecond));
        if (size != 0) add(TimeLeftText(row.transfer->secondsLeft) + " left");
    }
    return text;
}

}  // namespace

JobView::JobView(const GridModel& rows, std::ostream& out, bool live, int width,
                 std::ostream* results)
    : m_rows(rows),
      m_out(out),
      m_results(results ? *results : out),
      m_live(live),
      m_width(width > 10 ? width : 80) {}

std::string JobView::Prefix(int line) const {
    return "[" + std::to_string(line + 1) + "] ";
}

const GridRow* JobView::RowOf(const Printed& printed) const {
    const int row = m_rows.RowOf(printed.job);
    return row < 0 ? nullptr : &m_rows.Row(row);
}

void JobView::Show(int line, JobId job) {
    if (m_shown.contains(line)) return;
    Printed& printed = m_shown[line];
    printed.job = job;
    // The line starts as its link; the job's own title, when it has one, is news.
    if (const GridRow* row = RowOf(printed)) printed.title = Printable(row->url);
    m_dirty = true;
    Update(line);
}

void JobView::Update(int line) {
    const auto found = m_shown.find(line);
    if (found == m_shown.end()) return;
    Printed& printed = found->second;
    const GridRow* row = RowOf(printed);
    if (!row) return;
    m_dirty = true;

    const std::string title = Printable(row->title);
    if (title != printed.title) {
        printed.title = title;
        if (!m_live) m_out << Prefix(line) << title << '\n' << std::flush;
    }
    const std::string text = Printable(StatusCellText(*row));
    const int percent = ShownPercent(*row);
    if (text == printed.text && percent == printed.percent) return;
    printed.text = text;
    printed.percent = percent;
    if (m_live || text.empty()) return;

    // Plain lines: every text status, but progress only now and then.
    const auto now = std::chrono::steady_clock::now();
    bool print = true;
    if (percent >= 0) {
        print = percent / 10 != printed.tenth;
        printed.tenth = percent / 10;
    } else if (WithoutFigures(text) == WithoutFigures(printed.thinnedText)) {
        print = now - printed.thinnedAt >= kPlainProgressInterval;
    }
    if (!print) return;
    printed.thinnedAt = now;
    printed.thinnedText = text;
    m_out << Prefix(line) << text;
    if (percent >= 0) m_out << " (" << percent << "%)";
    m_out << '\n' << std::flush;
}

void JobView::Print(int line, const std::string& text) {
    Note(Prefix(line) + Printable(text));
}

void JobView::Note(const std::string& line) {
    if (m_live) EraseLive();
    m_out << line << '\n';
    if (m_live) {
        DrawLive();
    } else {
        m_out << std::flush;
    }
}

void JobView::Result(const std::string& line) {
    // Both may be one terminal: the live lines make room first.
    if (m_live) EraseLive();
    m_out << std::flush;
    m_results << line << '\n' << std::flush;
    if (m_live) DrawLive();
}

void JobView::EndJob(int line) {
    m_shown.erase(line);
    m_dirty = true;
    Refresh(true);
}

std::string JobView::LiveText(int line, const Printed& printed) const {
    const GridRow* row = RowOf(printed);
    if (!row) return Prefix(line) + printed.title;
    const std::string status = Printable(StatusCellText(*row));
    const int percent = ShownPercent(*row);
    std::string text = Prefix(line) + Printable(row->title);
    if (!status.empty()) text += " | " + status;
    std::string figure = percent >= 0 ? " " + std::to_string(percent) + "%" : "";
    // The figures stay in view at the right; on a terminal too narrow for them and some of the
    // line, they give way.
    constexpr int kLeastText = 20;
    const std::string transfer = TransferText(*row);
    if (!transfer.empty() &&
        m_width - 1 - static_cast<int>(figure.size() + transfer.size() + 3) >= kLeastText)
        figure = " | " + transfer + figure;
    const int room = std::max(0, m_width - 1 - static_cast<int>(figure.size()));
    return FitColumns(text, room) + figure;
}

void JobView::EraseLive() {
    if (m_drawnLines > 0) m_out << "\x1b[" << m_drawnLines << "F\x1b[J";
    m_drawnLines = 0;
}

void JobView::DrawLive() {
    for (const auto& [line, printed] : m_shown) m_out << LiveText(line, printed) << "\x1b[K\n";
    m_drawnLines = static_cast<int>(m_shown.size());
    m_out << std::flush;
    m_dirty = false;
    m_drawnAt = std::chrono::steady_clock::now();
}

void JobView::Refresh(bool force) {
    if (!m_live || !m_dirty) return;
    if (!force && std::chrono::steady_clock::now() - m_drawnAt < kRedrawInterval) return;
    EraseLive();
    DrawLive();
}

void JobView::ClearForInput() {
    if (!m_live) return;
    EraseLive();
    m_dirty = true;
    m_out << std::flush;
}
