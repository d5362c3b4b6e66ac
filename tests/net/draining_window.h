#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/host.h"
#include "net/web_grab.h"

// A window as the desktop page behaves: posted messages wait in its own message queue, and its
// own thread takes one status entry per 1184 message with PopStatus. It records what it took
// and how many messages were on their way at most.
class DrainingWindow final : public NotifyTarget {
public:
    // onEntry runs on the window's thread for every entry taken.
    template <class OnEntry>
    explicit DrainingWindow(OnEntry onEntry) : onEntry_(std::move(onEntry)) {
        thread_ = std::thread([this] { Run(); });
    }
    DrainingWindow() : DrainingWindow([](CWebGrab&, const StatusEntry&) {}) {}
    ~DrainingWindow() {
        {
            std::lock_guard lock(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    DrainingWindow(const DrainingWindow&) = delete;
    DrainingWindow& operator=(const DrainingWindow&) = delete;

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t) override {
        {
            std::lock_guard lock(lock_);
            messages_.push_back({message, wParam});
            ++posted_;
            maxWaiting_ = std::max(maxWaiting_, messages_.size());
        }
        wake_.notify_all();
    }

    // Waits until every message posted so far has been handled.
    void WaitIdle() {
        std::unique_lock lock(lock_);
        idle_.wait(lock, [this] { return messages_.empty() && !handling_; });
    }

    std::vector<StatusEntry> Entries() {
        std::lock_guard lock(lock_);
        return entries_;
    }
    std::size_t Posted() {
        std::lock_guard lock(lock_);
        return posted_;
    }
    // The most messages at once that were posted and not yet taken by the window's thread.
    std::size_t MaxWaiting() {
        std::lock_guard lock(lock_);
        return maxWaiting_;
    }

private:
    struct Message {
        unsigned id;
        std::uintptr_t wParam;
    };

    void Run() {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return closing_ || !messages_.empty(); });
            if (messages_.empty()) return;
            const Message message = messages_.front();
            messages_.pop_front();
            handling_ = true;
            lock.unlock();
            if (message.id == WM_JOB_STATUS) {
                auto& grab = *reinterpret_cast<CWebGrab*>(message.wParam);
                StatusEntry entry;
                if (grab.PopStatus(entry)) {
                    onEntry_(grab, entry);
                    std::lock_guard guard(lock_);
                    entries_.push_back(std::move(entry));
                }
            }
            lock.lock();
            handling_ = false;
            if (messages_.empty()) idle_.notify_all();
        }
    }

    std::function<void(CWebGrab&, const StatusEntry&)> onEntry_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Message> messages_;
    std::vector<StatusEntry> entries_;
    std::size_t posted_ = 0;
    std::size_t maxWaiting_ = 0;
    bool handling_ = false;
    bool closing_ = false;
    std::thread thread_;
};
