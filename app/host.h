#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/prompter.h"

// The seams between the engine and a front end (the desktop window, the command line, a test).
// The engine calls these from job threads; every call that shows something blocks until the
// front end's own thread has done it.

// Messages posted by the engine.
inline constexpr unsigned WM_JOB_STATUS = 1184;    // wParam: the posting CWebGrab's address
inline constexpr unsigned WM_JOB_FINISHED = 1185;  // wParam: the slot of the job that ended

// A window that receives posted messages. Post never blocks and never runs the handler inline.
struct NotifyTarget {
    virtual void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

protected:
    ~NotifyTarget() = default;
};

struct DownloadJobOutcome;

// The single-download page as a job and the format choice see it: the prompts, and the page's
// own services.
struct JobHost : NotifyTarget, Prompter {
    virtual void AddJobRow(std::string text, int slot) = 0;  // returns once the row exists
    virtual void SetQualitySelection(int index) = 0;         // no selection-change signal
    // How the job ended, told after its last word and before its ending steps; returns once
    // the front end has handled everything the job sent before. A front end that reports
    // outcomes its own way ignores it.
    virtual void ReportOutcome(const DownloadJobOutcome& /*outcome*/) {}

protected:
    ~JobHost() = default;
};
