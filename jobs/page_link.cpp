#include "jobs/page_link.h"

#include "jobs/downloader_page.h"
#include "jobs/job_event.h"
#include "jobs/multiple_down_page.h"
#include "ui/shell_open.h"

namespace {

CDownloaderPage* Page(QObject* target) { return static_cast<CDownloaderPage*>(target); }

}  // namespace

PageLink::PageLink(CDownloaderPage* page) : m_link(page) {}

void PageLink::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    m_link.PostEvent(new JobEvent(message, wParam, lParam));
}

bool PageLink::AskYesNo(std::string_view text) {
    std::string copy(text);
    auto answer = m_link.Call<bool>([copy](QObject* target, auto promise) {
        Page(target)->OpenQuestion(copy, [promise](bool yes) { promise->set_value(yes); });
    });
    return answer.value_or(false);
}

void PageLink::ShowMessage(std::string_view text) {
    std::string copy(text);
    m_link.Call<bool>([copy](QObject* target, auto promise) {
        Page(target)->OpenMessage(copy, [promise] { promise->set_value(true); });
    });
}

bool PageLink::AskOpenFolder(std::string_view text) { return AskYesNo(text); }

void PageLink::AddJobRow(std::string text, int slot) {
    m_link.Call<bool>([text = std::move(text), slot](QObject* target, auto promise) {
        if (MultipleDownPage* multi = Page(target)->MultiPage())
            multi->AddJobRow(QString::fromStdString(text), slot);
        promise->set_value(true);
    });
}

void PageLink::SetQualitySelection(int index) {
    m_link.Call<bool>([index](QObject* target, auto promise) {
        Page(target)->SetQualitySelection(index);
        promise->set_value(true);
    });
}

void PageLink::OpenFolder(const std::string& folder) {
    m_link.Call<bool>([folder](QObject* target, auto promise) {
        (void)target;
        ShellOpen(ShellVerb::Explore, QString::fromStdString(folder));
        promise->set_value(true);
    });
}
