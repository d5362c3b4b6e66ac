#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/host.h"
#include "ui/gui_prompter.h"
#include "ui/window_thread.h"

class CDownloaderPage;

// The single-download page as job threads see it. Every call is carried onto the window thread
// and waits there for its outcome; once the page is gone, posts are dropped, questions answer
// No and the rest do nothing, so a job that outlives the window ends quietly.
class PageLink final : public JobHost {
public:
    explicit PageLink(CDownloaderPage* page);

    void Detach() { m_link->Detach(); }

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool Ask(Question question, std::string_view text) override { return m_prompts.Ask(question, text); }
    void Tell(std::string_view text) override { m_prompts.Tell(text); }
    void Open(Place place, const std::string& target) override { m_prompts.Open(place, target); }
    void AddJobRow(std::string text, int slot) override;
    void SetQualitySelection(int index) override;
    void ReportOutcome(const DownloadJobOutcome& outcome) override;

private:
    std::shared_ptr<WindowThreadLink> m_link;
    GuiPrompter m_prompts;
};
