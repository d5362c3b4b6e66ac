#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/host.h"
#include "jobs/download_job.h"
#include "net/web_grab.h"
#include "tests/support/temp_folder.h"

namespace jobtest {

// The page as a job sees it: posted messages are handled on a window thread of its own (one
// status entry per 1184, as the real pages do), and the blocking calls are answered at once.
class TestWindow final : public JobHost {
public:
    TestWindow();
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool AskYesNo(std::string_view text) override;
    void ShowMessage(std::string_view text) override;
    bool AskOpenFolder(std::string_view text) override;
    void AddJobRow(std::string text, int slot) override;
    void SetQualitySelection(int index) override;
    void OpenFolder(const std::string& folder) override;

    // Runs on the window thread for every status entry taken.
    void OnStatus(std::function<void(CWebGrab&, const StatusEntry&)> handler);
    // Waits until count finish messages have been handled; false after the time-out.
    bool WaitForFinished(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(60));

    std::vector<std::string> Messages() const;
    std::vector<std::string> CompletionQuestions() const;
    std::vector<std::pair<std::string, int>> Rows() const;
    std::vector<int> FinishedSlots() const;
    std::vector<std::string> StatusTexts() const;
    std::vector<std::string> OpenedFolders() const;

    std::atomic<bool> answerYes{false};
    std::atomic<bool> openFolder{false};

private:
    void WindowLoop();

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::pair<unsigned, std::uintptr_t>> m_posted;
    bool m_closing = false;
    std::function<void(CWebGrab&, const StatusEntry&)> m_onStatus;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_completion;
    std::vector<std::pair<std::string, int>> m_rows;
    std::vector<int> m_finished;
    std::vector<std::string> m_statusTexts;
    std::vector<std::string> m_opened;
    std::thread m_thread;
};

// A job for the watch page at url in the given format, reporting to window.
std::unique_ptr<DownloadJob> MakeJob(const std::string& url, int format, JobHost* window);

// Writes an executable shell script (a stand-in converter) and returns its path.
std::string WriteScript(const std::filesystem::path& path, const std::string& body);

// "codec_name,bit_rate" of the first audio stream as ffprobe reports it; empty on failure.
struct AudioProbe {
    std::string codec;
    std::string container;
    long bitRate = 0;
};
AudioProbe ProbeAudio(const std::filesystem::path& file);

}  // namespace jobtest
