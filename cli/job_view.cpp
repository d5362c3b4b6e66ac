#include "cli/job_view.h"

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

JobView::JobView(std::ostream& out, bool live, int width) : m_out(out), m_live(live), m_width(width > 10 ? width : 80) {}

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

void JobView::SetStatus(int job, const std::string& text, int percent) {
    auto found = m_lines.find(job);
    if (found == m_lines.end()) return;
    Line& line = found->second;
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

void JobView::Print(int job, const std::string& line) { Note(Prefix(job) + Printable(line)); }

void JobView::Note(const std::string& line) {
    if (m_live) EraseLive();
    m_out << line << '\n';
    if (m_live) {
        DrawLive();
    } else {
        m_out << std::flush;
    }
}

void JobView::EndJob(int job) {
    m_lines.erase(job);
    m_dirty = true;
    Refresh(true);
}

std::string JobView::LiveText(int job, const Line& line) const {
    std::string text = Prefix(job) + line.label;
    if (!line.text.empty()) text += " | " + line.text;
    std::string figure = line.percent >= 0 ? " " + std::to_string(line.percent) + "%" : "";
    const int room = m_width - 1 - static_cast<int>(figure.size());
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
