#include "cli/job_view.h"

#include <algorithm>

#include "cli/printable.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kPlainProgressInterval = std::chrono::seconds(1);

// Cuts a UTF-8 text to at most columns code points (each taken as one column).
std::string FitColumns(const std::string& text, int columns) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == columns) return text.substr(0, i);
        ++seen;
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

}  // namespace

JobView::JobView(std::ostream& out, bool live, int width, std::ostream* results)
    : m_out(out),
      m_results(results ? *results : out),
      m_live(live),
      m_width(width > 10 ? width : 80) {}

std::string JobView::Prefix(int job) const {
    return "[" + std::to_string(job + 1) + "] ";
}

void JobView::AddJob(int job, const std::string& label) {
    m_lines[job].label = Printable(label);
    m_dirty = true;
}

void JobView::SetTitle(int job, const std::string& title) {
    auto found = m_lines.find(job);
    if (found == m_lines.end()) return;
    found->second.label = Printable(title);
    m_dirty = true;
    if (!m_live) m_out << Prefix(job) << found->second.label << '\n' << std::flush;
}

void JobView::SetStatus(int job, const std::string& text, int percent,
                        const std::optional<TransferFigures>& transfer) {
    auto found = m_lines.find(job);
    if (found == m_lines.end()) return;
    Line& line = found->second;
    const std::string before = TransferText(line);
    if (transfer) line.size = transfer->size;
    line.transfer = transfer;
    if (TransferText(line) != before) m_dirty = true;
    const std::string shown = Printable(text);
    if (shown == line.text && percent == line.percent) return;
    line.text = shown;
    line.percent = percent;
    m_dirty = true;
    if (m_live) return;

    // Plain lines: every text status, but progress only now and then.
    const auto now = std::chrono::steady_clock::now();
    bool print = true;
    if (percent >= 0) {
        print = percent / 10 != line.printedTenth;
        line.printedTenth = percent / 10;
    } else if (WithoutFigures(shown) == WithoutFigures(line.printedText)) {
        print = now - line.printedAt >= kPlainProgressInterval;
    }
    if (!print) return;
    line.printedAt = now;
    line.printedText = shown;
    m_out << Prefix(job) << shown;
    if (percent >= 0) m_out << " (" << percent << "%)";
    m_out << '\n' << std::flush;
}

void JobView::UpdateTransfer(int job, const TransferFigures& transfer) {
    auto found = m_lines.find(job);
    if (found == m_lines.end() || !found->second.transfer) return;
    Line& line = found->second;
    const std::string before = TransferText(line);
    line.transfer = transfer;
    if (TransferText(line) != before) m_dirty = true;
}

bool JobView::Transferring(int job) const {
    const auto found = m_lines.find(job);
    return found != m_lines.end() && found->second.transfer.has_value();
}

void JobView::Print(int job, const std::string& line) {
    Note(Prefix(job) + Printable(line));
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

void JobView::EndJob(int job) {
    m_lines.erase(job);
    m_dirty = true;
    Refresh(true);
}

// "4.0 MB, 812.3 KB/s, 5 s left" while the download runs; the size alone once it is over.
std::string JobView::TransferText(const Line& line) {
    std::string text = line.size != 0 ? SizeText(line.size) : std::string();
    const auto add = [&text](const std::string& part) {
        text += (text.empty() ? "" : ", ") + part;
    };
    if (line.transfer) {
        if (line.transfer->bytesPerSecond) add(SpeedText(*line.transfer->bytesPerSecond));
        if (line.size != 0) add(TimeLeftText(line.transfer->secondsLeft) + " left");
    }
    return text;
}

std::string JobView::LiveText(int job, const Line& line) const {
    std::string text = Prefix(job) + line.label;
    if (!line.text.empty()) text += " | " + line.text;
    std::string figure = line.percent >= 0 ? " " + std::to_string(line.percent) + "%" : "";
    // The figures stay in view at the right; on a terminal too narrow for them and some of the
    // line, they give way.
    constexpr int kLeastText = 20;
    const std::string transfer = TransferText(line);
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
    for (const auto& [job, line] : m_lines) m_out << LiveText(job, line) << "\x1b[K\n";
    m_drawnLines = static_cast<int>(m_lines.size());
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
