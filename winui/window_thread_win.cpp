#include "winui/window_thread_win.h"

#include <future>
#include <utility>

void Win32WindowThread::Attach(HWND window) {
    std::lock_guard hold(m_lock);
    m_window = window;
    // Work posted before the window existed is waiting for it.
    if (!m_queue.empty()) PostMessageW(window, kRunWork, 0, 0);
}

void Win32WindowThread::Detach() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard hold(m_lock);
        m_gone = true;
        m_window = nullptr;
        dropped.swap(m_queue);
    }
    // Dropped outside the lock: a call's promise broken here wakes its thread.
}

void Win32WindowThread::RunQueued() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard hold(m_lock);
            if (m_queue.empty()) return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

bool Win32WindowThread::Post(std::function<void()> work) {
    std::lock_guard hold(m_lock);
    if (m_gone) return false;
    const bool wake = m_queue.empty();
    m_queue.push_back(std::move(work));
    // One message wakes the window for everything queued until it runs.
    if (wake && m_window) PostMessageW(m_window, kRunWork, 0, 0);
    return true;
}

bool Win32WindowThread::Call(std::function<void()> work) {
    if (GetCurrentThreadId() == m_thread) {
        {
            std::lock_guard hold(m_lock);
            if (m_gone) return false;
        }
        work();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    // Only the queued work holds the promise, so that dropping it unrun wakes this thread.
    if (!Post([work = std::move(work), done = std::move(done)] {
            work();
            done->set_value();
        }))
        return false;
    try {
        ran.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}
