#pragma once

#include <future>
#include <thread>

#include "cli/event_queue.h"
#include "presenters/window_thread.h"

// The main thread of melodrift-cli as the job session reaches it: work becomes an event of the
// main loop.
class MainThread final : public WindowThread {
public:
    explicit MainThread(EventQueue& queue) : m_queue(queue), m_main(std::this_thread::get_id()) {}

    bool Post(std::function<void()> work) override {
        m_queue.Push(CliEvent{CliEvent::Kind::Call, std::move(work)});
        return true;
    }

    bool Call(std::function<void()> work) override {
        if (std::this_thread::get_id() == m_main) {
            work();
            return true;
        }
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        Post([&] {
            work();
            done.set_value();
        });
        ran.get();
        return true;
    }

private:
    EventQueue& m_queue;
    const std::thread::id m_main;
};
