#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// What other threads hand to the main thread of melodrift-cli.
struct CliEvent {
    enum class Kind {
        Call,       // run call on the main thread (the job session's work, a job's question)
        Interrupt,  // the first Ctrl-C
    };
    Kind kind = Kind::Call;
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
