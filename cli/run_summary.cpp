/*
 * Records how each link of a run ended and turns the records into the closing summary and the exit
 * status. Failed keeps each failure's line, link, kind and reason. Text sorts a copy of them by
 * line, and ExitStatus passes only their kinds to ExitStatusOf.
 */
#include "cli/run_summary.h"

#include <algorithm>

#include "cli/printable.h"

void RunSummary::Failed(int line, std::string link, Failure failure, std::string why) {
    m_failed.push_back({line, std::move(link), failure, std::move(why)});
}

int RunSummary::ExitStatus() const {
    std::vector<Failure> failures;
    for (const Lost& lost : m_failed) failures.push_back(lost.failure);
    return ExitStatusOf(failures);
}

std::string RunSummary::FailureLine(int line, const std::string& link, const std::string& why) {
    return "[" + std::to_string(line + 1) + "] " + Printable(link) + ": " + Printable(why);
}

std::string RunSummary::Text(std::size_t links) const {
    std::string text = std::to_string(m_finished) + " of " + std::to_string(links) +
                       (links == 1 ? " link" : " links") + " finished";
    if (m_failed.empty()) return text + ".";
    text += "; " + std::to_string(m_failed.size()) + " failed:";
    std::vector<Lost> failed = m_failed;
    // Stable, so two failures of the same line keep the order Failed got them in.
    std::stable_sort(failed.begin(), failed.end(),
                     [](const Lost& a, const Lost& b) { return a.line < b.line; });
    for (const Lost& lost : failed) text += "\n  " + FailureLine(lost.line, lost.link, lost.why);
    return text;
}
