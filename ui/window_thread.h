#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "presenters/window_thread.h"

// Carries calls from worker threads onto the thread of one window object, and turns them into
// no-ops once that object is gone. Worker threads are detached and may outlive every window, so
// they hold this link (which is never freed while they may use it), never the window itself.
class WindowThreadLink final {
public:
    explicit WindowThreadLink(QObject* target) : m_target(target) {}
    WindowThreadLink(const WindowThreadLink&) = delete;
    WindowThreadLink& operator=(const WindowThreadLink&) = delete;

    // Called by the window's destructor on its own thread: later calls do nothing, and calls
    // waiting for the window return empty once Qt drops their queued work.
    void Detach() {
        std::lock_guard guard(m_lock);
        m_target = nullptr;
    }

    // Posts the event to the window; false (and the event freed) when the window is gone.
    bool PostEvent(QEvent* event) {
        std::lock_guard guard(m_lock);
        if (!m_target) {
            delete event;
            return false;
        }
        QCoreApplication::postEvent(m_target, event);
        return true;
    }

    // Runs work on the window's thread later; false (and work dropped) when the window is gone.
    bool PostWork(std::function<void()> work) {
        std::lock_guard guard(m_lock);
        if (!m_target) return false;
        QMetaObject::invokeMethod(m_target, std::move(work), Qt::QueuedConnection);
        return true;
    }

    // Runs work(target, promise) on the window's thread and waits for the promise's value.
    // The work may keep the promise and fulfil it later (a box answered by the user); if the
    // promise is dropped unfulfilled (the window or the box went away), the result is empty.
    template <class Result, class Work>
    std::optional<Result> Call(Work work) {
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> future = promise->get_future();
        {
            std::unique_lock guard(m_lock);
            if (!m_target) return std::nullopt;
            QObject* target = m_target;
            if (QThread::currentThread() == target->thread()) {
                guard.unlock();
                work(target, std::move(promise));
                while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                return Take(future);
            }
            // Only the queued functor may own the promise, so that Qt dropping it (the window
            // was deleted first) breaks the promise and wakes this thread.
            QMetaObject::invokeMethod(
                target,
                [target, work = std::move(work), promise = std::move(promise)]() mutable {
                    work(target, std::move(promise));
                },
                Qt::QueuedConnection);
        }
        return Take(future);
    }

private:
    template <class Result>
    static std::optional<Result> Take(std::future<Result>& future) {
        try {
            return future.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }

    std::mutex m_lock;
    QObject* m_target;
};

// The window's thread as the core's WindowThread: work runs in the window object's event loop.
class QtWindowThread final : public WindowThread {
public:
    explicit QtWindowThread(std::shared_ptr<WindowThreadLink> link) : m_link(std::move(link)) {}

    bool Post(std::function<void()> work) override { return m_link->PostWork(std::move(work)); }
    bool Call(std::function<void()> work) override {
        return m_link
            ->Call<bool>([work = std::move(work)](QObject*, auto promise) {
                work();
                promise->set_value(true);
            })
            .has_value();
    }

private:
    std::shared_ptr<WindowThreadLink> m_link;
};
