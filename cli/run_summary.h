#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/exit_status.h"

// How the links of a run ended: what the closing summary says of them and the exit status.
class RunSummary final {
public:
    void Finished() { ++m_finished; }
    void Failed(int line, std::string link, Failure failure, std::string why);

    int ExitStatus() const;
    // "[2] LINK: why", the line of one failure.
    static std::string FailureLine(int line, const std::string& link, const std::string& why);
    // "2 of 3 links finished; 1 failed:" and the line of each failure, in the order given; no
    // line end at the end.
    std::string Text(std::size_t links) const;

private:
    struct Lost {
        int line;
        std::string link;
        Failure failure;
        std::string why;
    };
    std::size_t m_finished = 0;
    std::vector<Lost> m_failed;
};
