#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "jobs/download_job.h"

// What the job threads hand to the main thread of melodrift-cli.
struct CliEvent {
    enum class Kind {
        Status,     // message 1184: take one status entry (TakeJobStatus)
        Finished,   // message 1185: the job's ending steps ran (ReadJobFinish)
        JobEnded,   // the job's thread is done; outcome holds what it left
        Call,       // run call on the main thread (a blocking request of a job)
        Interrupt,  // the first Ctrl-C
    };
    Kind kind = Kind::Call;
    int job = -1;  // the job whose window posted or asked; a status may turn out another's
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    DownloadJobOutcome outcome;
    bool failed = false;  // JobEnded: the job broke off with an exception
    std::function<void()> call;
};

class EventQueue final {
public:
    void Push(CliEvent event) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_events.push_back(std::move(event));
        }
        m_ready.notify_one();
    }

    // The oldest event, waiting at most timeout; false when none came.
    bool Pop(CliEvent& event, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_ready.wait_for(hold, timeout, [this] { return !m_events.empty(); })) return false;
        event = std::move(m_events.front());
        m_events.pop_front();
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<CliEvent> m_events;
};
