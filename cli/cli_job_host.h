#pragma once

#include <future>
#include <string>
#include <string_view>

#include "app/host.h"
#include "cli/event_queue.h"

// What the main thread does for a job; each call runs there.
class CliFrontEnd {
public:
    virtual bool Ask(int job, std::string_view question) = 0;
    virtual void Tell(int job, std::string_view message) = 0;
    virtual void Completed(int job, std::string_view text) = 0;
    virtual void AddRow(int job, const std::string& text, int slot) = 0;

protected:
    ~CliFrontEnd() = default;
};

// The window of one job: posts become events, blocking calls run on the main thread while the
// job's thread waits for them.
class CliJobHost final : public JobHost {
public:
    CliJobHost(EventQueue& queue, CliFrontEnd& frontEnd, int job) : m_queue(queue), m_frontEnd(frontEnd), m_job(job) {}

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        CliEvent event;
        event.job = m_job;
        event.wParam = wParam;
        event.lParam = lParam;
        if (message == WM_JOB_STATUS) {
            event.kind = CliEvent::Kind::Status;
        } else if (message == WM_JOB_FINISHED) {
            event.kind = CliEvent::Kind::Finished;
        } else {
            return;
        }
        m_queue.Push(std::move(event));
    }

    // The command line never opens a folder, so the completion question is only reported.
    bool Ask(Question question, std::string_view text) override {
        if (question == Question::Completion) {
            OnMain<bool>([&] { m_frontEnd.Completed(m_job, text); return true; });
            return false;
        }
        return OnMain<bool>([&] { return m_frontEnd.Ask(m_job, text); });
    }
    void Tell(std::string_view text) override {
        OnMain<bool>([&] { m_frontEnd.Tell(m_job, text); return true; });
    }
    void AddJobRow(std::string text, int slot) override {
        OnMain<bool>([&] { m_frontEnd.AddRow(m_job, text, slot); return true; });
    }
    void SetQualitySelection(int) override {}
    void Open(Place, const std::string&) override {}

private:
    template <typename Result, typename Work>
    Result OnMain(Work work) {
        std::promise<Result> done;
        std::future<Result> result = done.get_future();
        CliEvent event;
        event.kind = CliEvent::Kind::Call;
        event.job = m_job;
        event.call = [&] { done.set_value(work()); };
        m_queue.Push(std::move(event));
        return result.get();
    }

    EventQueue& m_queue;
    CliFrontEnd& m_frontEnd;
    int m_job;
};
